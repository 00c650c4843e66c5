// The /proc text parsers on arbitrary bytes: never a crash, and what they accept reads back
// the same when written in the kernel's own format.
#include "core/process_services.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string canonicalStat(const corvane::ProcStat& s)
{
    return "1 (x) " + std::string(1, s.state) + " " + std::to_string(s.parentPid) + " 0 0 0 -1 "
        + std::to_string(s.flags) + " 0 0 0 0 " + std::to_string(s.userTicks) + " " + std::to_string(s.systemTicks)
        + " 0 0 20 0 1 0 " + std::to_string(s.startTime) + " 0 0";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto stat = corvane::parseProcStat(text)) {
        if (stat->parentPid < 0 || stat->state == ' ' || stat->state == '\n' || stat->state == '\t')
            std::abort();
        const auto again = corvane::parseProcStat(canonicalStat(*stat));
        if (!again || again->state != stat->state || again->parentPid != stat->parentPid || again->flags != stat->flags
            || again->userTicks != stat->userTicks || again->systemTicks != stat->systemTicks
            || again->startTime != stat->startTime)
            std::abort();
    }

    (void)corvane::parseStatmAnonymousPages(text);
    (void)corvane::parseStatusSwapKiB(text);
    (void)corvane::parseStatusUids(text);
    (void)corvane::parseSwapsHasDevice(text);

    // Lossy decoding yields valid UTF-8, which decodes to itself.
    const std::string decoded = corvane::decodeUtf8Lossy(text);
    if (corvane::decodeUtf8Lossy(decoded) != decoded)
        std::abort();
    return 0;
}
