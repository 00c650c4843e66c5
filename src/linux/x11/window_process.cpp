#include "linux/x11/window_process.h"

#include <algorithm>
#include <cctype>

namespace corvane {

namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string_view firstLabel(std::string_view name)
{
    return name.substr(0, name.find('.'));
}

} // namespace

bool isLocalMachine(std::string_view clientMachine, std::string_view localHost)
{
    if (clientMachine.empty() || localHost.empty()) {
        return false;
    }
    if (equalIgnoringCase(clientMachine, localHost)) {
        return true;
    }
    const bool oneUnqualified
        = clientMachine.find('.') == std::string_view::npos || localHost.find('.') == std::string_view::npos;
    return oneUnqualified && equalIgnoringCase(firstLabel(clientMachine), firstLabel(localHost));
}

pid_t windowProcess(pid_t resourcePid, std::optional<std::uint32_t> netWmPid, std::string_view clientMachine,
    std::string_view localHost)
{
    if (resourcePid > 0) {
        return resourcePid;
    }
    constexpr std::uint32_t maxPid = 1U << 22; // PID_MAX_LIMIT
    if (!netWmPid || *netWmPid == 0 || *netWmPid > maxPid || !isLocalMachine(clientMachine, localHost)) {
        return 0;
    }
    return static_cast<pid_t>(*netWmPid);
}

} // namespace corvane
