#include "linux/updates/release_feed.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

Version v(std::string_view text)
{
    auto version = Version::parse(text);
    EXPECT_TRUE(version.has_value()) << text;
    return version.value_or(Version {});
}

TEST(Version, OrdersNumericallyWithPreReleasesBelowTheirRelease)
{
    // Each is below the next.
    const std::vector<std::string_view> ascending {
        "0.9",
        "1.2.0-alpha",
        "1.2.0-beta1",
        "1.2.0-beta2",
        "1.2.0-beta10",
        "1.2.0-rc.1",
        "1.2.0",
        "1.2.1",
        "1.9.0",
        "1.10.0",
        "2",
        "10.0.0",
    };
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        EXPECT_LT(v(ascending[i]), v(ascending[i + 1])) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_GT(v(ascending[i + 1]), v(ascending[i])) << ascending[i + 1] << " > " << ascending[i];
    }
    EXPECT_EQ(v("1.2"), v("1.2.0"));
    EXPECT_EQ(v("v1.2.0"), v("1.2.0"));
    EXPECT_EQ(v("1.2.0+build.7"), v("1.2.0"));
    EXPECT_EQ(v("1.02.0"), v("1.2.0"));
    EXPECT_EQ(v("1.2.0-beta1").toString(), "1.2.0-beta1");
}

TEST(Version, RefusesWhatIsNoVersion)
{
    for (const std::string_view text : { "", "v", "1.", ".1", "1..2", "1.2.x", "one", "1.2.0-", "1.2.0-be ta",
             "1.2.0-<b>", "99999999999.0", "-1.0", " 1.0" }) {
        EXPECT_FALSE(Version::parse(text).has_value()) << '"' << text << '"';
    }
}

QByteArray feedOf(const QByteArray& releases)
{
    return "{\"releases\": [" + releases + "]}";
}

const QByteArray r120
    = R"({"version": "1.2.0", "date": "2026-11-30", "note": "Faster.", "page": "https://example.org/1.2.0"})";
const QByteArray r110
    = R"({"version": "1.1.0", "date": "2026-10-01", "note": "", "page": "https://example.org/1.1.0"})";
const QByteArray r130beta
    = R"({"version": "1.3.0-beta1", "date": "2026-12-10", "note": "Try it.", "page": "https://example.org/b"})";

TEST(ReleaseFeed, ReadsUsableReleasesAndLeavesOutBrokenOnes)
{
    const auto parsed = parseReleaseFeed(feedOf(r120 + ","
        + R"({"version": "1.4.0", "date": "2026-12-01", "note": "x", "page": "http://example.org/plain"},)"
        + R"({"version": "1.5.0", "date": "2026-12-01", "note": "x"},)"
        + R"({"version": "1.6.0", "date": "someday", "note": "x", "page": "https://example.org"},)"
        + R"({"version": "banana", "date": "2026-12-01", "note": "x", "page": "https://example.org"},)"
        + R"({"version": 17, "date": "2026-12-01", "note": "x", "page": "https://example.org"},)"
        + R"("just a string",)" + r110));
    ASSERT_TRUE(std::holds_alternative<std::vector<Release>>(parsed));
    const auto& releases = std::get<std::vector<Release>>(parsed);
    ASSERT_EQ(releases.size(), 2U) << "an http page, a missing page, a bad date or version: left out";
    EXPECT_EQ(releases[0].version, v("1.2.0"));
    EXPECT_EQ(releases[0].date, QStringLiteral("2026-11-30"));
    EXPECT_EQ(releases[0].note, QStringLiteral("Faster."));
    EXPECT_EQ(releases[0].page, QUrl(QStringLiteral("https://example.org/1.2.0")));

    const auto empty = parseReleaseFeed(feedOf(""));
    ASSERT_TRUE(std::holds_alternative<std::vector<Release>>(empty)) << "no release yet is a valid feed";
}

TEST(ReleaseFeed, RefusesMalformedFeeds)
{
    const std::vector<QByteArray> malformed {
        "",
        "not json",
        "{\"releases\": [",
        "[]",
        "{}",
        "{\"releases\": {}}",
        "{\"releases\": [1, 2]}",
        feedOf(R"x({"version": "1.2.0", "date": "2026-11-30", "note": "x", "page": "javascript:alert(1)"})x"),
        feedOf(R"({"version": "1.2.0", "date": "2026-11-30", "note": "x", "page": "file:///etc/passwd"})"),
        "{\"releases\": []} trailing",
        "\xff\xfe{\"releases\": []}",
    };
    for (const QByteArray& bytes : malformed) {
        const auto parsed = parseReleaseFeed(bytes);
        ASSERT_TRUE(std::holds_alternative<FeedParseError>(parsed)) << bytes.toStdString();
        EXPECT_FALSE(std::get<FeedParseError>(parsed).detail.isEmpty());
    }
}

TEST(ReleaseFeed, JudgesTheNewestReleaseAgainstTheRunningVersion)
{
    using Kind = UpdateVerdict::Kind;
    const auto releases = std::get<std::vector<Release>>(parseReleaseFeed(feedOf(r110 + "," + r120 + "," + r130beta)));
    struct Case {
        const char* current;
        Kind kind;
        const char* release; // the release the verdict names, or "" for none
    };
    const std::vector<Case> cases {
        { "1.0.0", Kind::updateAvailable, "1.2.0" }, // older: the newest release, not the beta
        { "1.1.0", Kind::updateAvailable, "1.2.0" },
        { "1.2.0", Kind::upToDate, "1.2.0" },
        { "1.2", Kind::upToDate, "1.2.0" },
        { "1.2.0-beta3", Kind::updateAvailable, "1.3.0-beta1" }, // a tester is offered pre-releases
        { "1.3.0-beta1", Kind::upToDate, "1.3.0-beta1" },
        { "1.3.0-dev", Kind::developmentBuild, "1.3.0-beta1" }, // tags compare by code: dev > beta1
        { "1.2.5", Kind::developmentBuild, "1.2.0" }, // newer than any release: never "update" down
        { "2.0.0", Kind::developmentBuild, "1.2.0" },
        { "1.4.0-dev", Kind::developmentBuild, "1.3.0-beta1" },
    };
    for (const Case& c : cases) {
        const UpdateVerdict verdict = judgeReleases(releases, v(c.current));
        EXPECT_EQ(verdict.kind, c.kind) << c.current;
        ASSERT_TRUE(verdict.release.has_value()) << c.current;
        EXPECT_EQ(verdict.release->version.toString(), c.release) << c.current;
    }

    const UpdateVerdict none = judgeReleases({}, v("1.0.0"));
    EXPECT_EQ(none.kind, Kind::upToDate);
    EXPECT_FALSE(none.release.has_value());
    const auto betaOnly = std::get<std::vector<Release>>(parseReleaseFeed(feedOf(r130beta)));
    EXPECT_EQ(judgeReleases(betaOnly, v("1.2.0")).kind, Kind::upToDate) << "a release user is not offered a beta";
}

} // namespace
} // namespace corvane
