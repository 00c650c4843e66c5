// Feeds arbitrary bytes to the release-feed parser, as a server could, and checks that every
// release it accepts is usable and that versions order consistently.
#include "linux/updates/release_feed.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace corvane;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto version = Version::parse(text)) {
        // What is printed parses back to the same version.
        const auto again = Version::parse(version->toString());
        check(again.has_value() && *again == *version);
    }

    const auto parsed = parseReleaseFeed(QByteArrayView(text.data(), static_cast<qsizetype>(size)));
    const auto* releases = std::get_if<std::vector<Release>>(&parsed);
    if (releases == nullptr) {
        check(!std::get<FeedParseError>(parsed).detail.isEmpty());
        return 0;
    }
    for (const Release& release : *releases) {
        check(release.page.scheme() == QLatin1String("https") && !release.page.host().isEmpty());
        for (const Release& other : *releases) {
            // Antisymmetric, and equal exactly when neither is below the other.
            check((release.version < other.version) == (other.version > release.version));
            check((release.version == other.version)
                == !(release.version < other.version || other.version < release.version));
        }
    }
    for (const char* current : { "0.1.0", "1.2.0", "1.2.0-beta1", "99.0" }) {
        const Version running = *Version::parse(current);
        const UpdateVerdict verdict = judgeReleases(*releases, running);
        switch (verdict.kind) {
        case UpdateVerdict::Kind::updateAvailable: check(verdict.release && running < verdict.release->version); break;
        case UpdateVerdict::Kind::developmentBuild: check(verdict.release && verdict.release->version < running); break;
        case UpdateVerdict::Kind::upToDate: check(!verdict.release || verdict.release->version == running); break;
        }
    }
    return 0;
}
