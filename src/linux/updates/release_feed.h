#pragma once

#include <QByteArrayView>
#include <QString>
#include <QUrl>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvane {

// A release version: numeric parts, then an optional pre-release tag ("1.2.0-beta1"). Parts
// compare numerically with missing ones as 0 (1.2 == 1.2.0); a pre-release sorts below its
// release; tags compare by runs of digits (numerically) and of other characters (by code).
struct Version {
    std::vector<std::uint32_t> parts;
    std::string preRelease;

    // "1.2.0", "v1.2.0", "1.2.0-rc.1", "1.2.0+build5" (build data is ignored). Absent for
    // anything else.
    static std::optional<Version> parse(std::string_view text);
    [[nodiscard]] std::string toString() const;
    [[nodiscard]] bool isPreRelease() const { return !preRelease.empty(); }

    friend std::strong_ordering operator<=>(const Version& a, const Version& b);
    friend bool operator==(const Version& a, const Version& b) { return (a <=> b) == 0; }
};

// One entry of the release feed.
struct Release {
    Version version;
    QString date; // YYYY-MM-DD
    QString note;
    QUrl page; // the download page, always https
};

struct FeedParseError {
    QString detail; // what is wrong, in words for the user
};

// The feed: {"releases": [{"version", "date", "note", "page"}, ...]}, at most a few dozen
// kilobytes. A release that lacks a field or whose page is not https is left out, so an older
// program still reads a feed that grew; a feed with entries of which none is usable is an error.
std::variant<std::vector<Release>, FeedParseError> parseReleaseFeed(QByteArrayView bytes);

// What the feed means for the running version.
struct UpdateVerdict {
    enum class Kind {
        upToDate, // the newest release is this version (or there is none)
        updateAvailable, // `release` is newer
        developmentBuild, // this version is newer than every release, `release` the newest
    };
    Kind kind = Kind::upToDate;
    std::optional<Release> release;
};

// Pre-releases are offered only to someone who runs a pre-release.
UpdateVerdict judgeReleases(const std::vector<Release>& releases, const Version& current);

} // namespace corvane
