#include "linux/updates/release_feed.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>
#include <charconv>

namespace corvane {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isTagCharacter(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-';
}

// The next run of digits or of other characters of a pre-release tag.
std::string_view nextRun(std::string_view& tag)
{
    const bool digits = isDigit(tag.front());
    std::size_t length = 1;
    while (length < tag.size() && isDigit(tag[length]) == digits) {
        ++length;
    }
    const std::string_view run = tag.substr(0, length);
    tag.remove_prefix(length);
    return run;
}

std::strong_ordering compareDigitRuns(std::string_view a, std::string_view b)
{
    const auto stripZeros = [](std::string_view run) {
        while (run.size() > 1 && run.front() == '0') {
            run.remove_prefix(1);
        }
        return run;
    };
    a = stripZeros(a);
    b = stripZeros(b);
    if (a.size() != b.size()) {
        return a.size() <=> b.size();
    }
    return a.compare(b) <=> 0;
}

std::strong_ordering compareTags(std::string_view a, std::string_view b)
{
    while (!a.empty() && !b.empty()) {
        const bool aDigits = isDigit(a.front());
        const bool bDigits = isDigit(b.front());
        if (aDigits != bDigits) {
            return aDigits ? std::strong_ordering::less : std::strong_ordering::greater;
        }
        const std::string_view runA = nextRun(a);
        const std::string_view runB = nextRun(b);
        const auto order = aDigits ? compareDigitRuns(runA, runB) : runA.compare(runB) <=> 0;
        if (order != 0) {
            return order;
        }
    }
    return a.size() <=> b.size();
}

std::optional<Release> releaseFromJson(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    const QJsonValue version = object.value(QLatin1String("version"));
    const QJsonValue date = object.value(QLatin1String("date"));
    const QJsonValue note = object.value(QLatin1String("note"));
    const QJsonValue page = object.value(QLatin1String("page"));
    if (!version.isString() || !date.isString() || !note.isString() || !page.isString()) {
        return std::nullopt;
    }
    auto parsed = Version::parse(version.toString().toStdString());
    const QUrl url(page.toString(), QUrl::StrictMode);
    if (!parsed || !QDate::fromString(date.toString(), Qt::ISODate).isValid() || !url.isValid()
        || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        return std::nullopt;
    }
    return Release { std::move(*parsed), date.toString(), note.toString().trimmed(), url };
}

} // namespace

std::optional<Version> Version::parse(std::string_view text)
{
    if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) {
        text.remove_prefix(1);
    }
    if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
        text = text.substr(0, plus);
    }
    Version version;
    if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
        version.preRelease = std::string(text.substr(dash + 1));
        text = text.substr(0, dash);
        if (version.preRelease.empty()
            || !std::all_of(version.preRelease.begin(), version.preRelease.end(), isTagCharacter)) {
            return std::nullopt;
        }
    }
    while (true) {
        const std::size_t dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        std::uint32_t number = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), number);
        if (part.empty() || error != std::errc {} || end != part.data() + part.size()) {
            return std::nullopt;
        }
        version.parts.push_back(number);
        if (dot == std::string_view::npos) {
            break;
        }
        text.remove_prefix(dot + 1);
    }
    return version;
}

std::string Version::toString() const
{
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            text += '.';
        }
        text += std::to_string(parts[i]);
    }
    if (!preRelease.empty()) {
        text += '-';
        text += preRelease;
    }
    return text;
}

std::strong_ordering operator<=>(const Version& a, const Version& b)
{
    const std::size_t count = std::max(a.parts.size(), b.parts.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t partA = i < a.parts.size() ? a.parts[i] : 0;
        const std::uint32_t partB = i < b.parts.size() ? b.parts[i] : 0;
        if (partA != partB) {
            return partA <=> partB;
        }
    }
    // The release itself sorts above each of its pre-releases.
    if (a.preRelease.empty() || b.preRelease.empty()) {
        return a.preRelease.empty() <=> b.preRelease.empty();
    }
    return compareTags(a.preRelease, b.preRelease);
}

std::variant<std::vector<Release>, FeedParseError> parseReleaseFeed(QByteArrayView bytes)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError) {
        return FeedParseError {
            QStringLiteral("it is not valid JSON (%1 at byte %2)").arg(error.errorString()).arg(error.offset)
        };
    }
    if (!document.isObject()) {
        return FeedParseError { QStringLiteral("it is not a JSON object") };
    }
    const QJsonValue list = document.object().value(QLatin1String("releases"));
    if (!list.isArray()) {
        return FeedParseError { QStringLiteral("it has no list of releases") };
    }
    std::vector<Release> releases;
    for (const QJsonValue& entry : list.toArray()) {
        if (auto release = releaseFromJson(entry)) {
            releases.push_back(std::move(*release));
        }
    }
    if (releases.empty() && !list.toArray().isEmpty()) {
        return FeedParseError { QStringLiteral(
            "none of its releases has a version, a date, a note and an https page") };
    }
    return releases;
}

UpdateVerdict judgeReleases(const std::vector<Release>& releases, const Version& current)
{
    const Release* newest = nullptr;
    for (const Release& release : releases) {
        if (release.version.isPreRelease() && !current.isPreRelease()) {
            continue;
        }
        if (newest == nullptr || newest->version < release.version) {
            newest = &release;
        }
    }
    if (newest == nullptr || newest->version == current) {
        return { UpdateVerdict::Kind::upToDate, newest ? std::optional<Release>(*newest) : std::nullopt };
    }
    if (current < newest->version) {
        return { UpdateVerdict::Kind::updateAvailable, *newest };
    }
    return { UpdateVerdict::Kind::developmentBuild, *newest };
}

} // namespace corvane
