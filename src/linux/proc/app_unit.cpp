#include "linux/proc/app_unit.h"

#include "core/file_descriptor.h"

#include <charconv>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace corvane {

namespace {

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::vector<std::string_view> splitOn(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) {
            return parts;
        }
        start = at + 1;
    }
}

std::optional<pid_t> parsePid(std::string_view text)
{
    pid_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc {} || end != text.data() + text.size() || value < 1) {
        return std::nullopt;
    }
    return value;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// snap.<snap>.<app>-<uuid>.scope or snap.<snap>.<app>.service; the desktop id is <snap>_<app>.
std::optional<AppUnit> parseSnapUnit(std::string_view unitName, std::string_view stem)
{
    std::string_view rest = stem.substr(5);
    if (endsWith(unitName, ".scope")) {
        const std::size_t dash = rest.find('-');
        if (dash == std::string_view::npos) {
            return std::nullopt;
        }
        rest = rest.substr(0, dash);
    }
    const std::size_t dot = rest.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 >= rest.size()) {
        return std::nullopt;
    }
    AppUnit unit;
    unit.unitName = std::string(unitName);
    unit.desktopId = unescapeUnitName(rest.substr(0, dot)) + "_" + unescapeUnitName(rest.substr(dot + 1));
    unit.launcher = "snap";
    unit.isSnap = true;
    return unit;
}

} // namespace

std::string unescapeUnitName(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            const int high = hexValue(text[i + 2]);
            const int low = hexValue(text[i + 3]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 3;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::optional<AppUnit> parseAppUnit(std::string_view unitName)
{
    const bool isScope = endsWith(unitName, ".scope");
    const bool isService = endsWith(unitName, ".service");
    if (!isScope && !isService) {
        return std::nullopt;
    }
    std::string_view stem = unitName.substr(0, unitName.size() - (isScope ? 6 : 8));
    if (stem.starts_with("snap.")) {
        return parseSnapUnit(unitName, stem);
    }
    if (!stem.starts_with("app-")) {
        return std::nullopt;
    }
    if (isService) {
        // The instance part after '@' is the random (or "autostart") suffix.
        stem = stem.substr(0, stem.find('@'));
    }
    const std::vector<std::string_view> parts = splitOn(stem, '-');
    // parts[0] == "app". Scopes always end in a random part; services only had one after '@'.
    const std::size_t trailing = isScope ? 1 : 0;
    if (parts.size() < 2 + trailing) {
        return std::nullopt;
    }
    const std::size_t named = parts.size() - 1 - trailing; // launcher and id pieces
    AppUnit unit;
    unit.unitName = std::string(unitName);
    std::string_view idPiece;
    if (named == 1) {
        idPiece = parts[1];
    } else {
        unit.launcher = unescapeUnitName(parts[1]);
        // A launcher that did not escape the dashes of its id leaves more pieces: keep them all.
        const char* first = parts[2].data();
        const std::string_view last = parts[parts.size() - 1 - trailing];
        idPiece = std::string_view(first, static_cast<std::size_t>(last.data() + last.size() - first));
    }
    unit.desktopId = unescapeUnitName(idPiece);
    if (unit.desktopId.empty()) {
        return std::nullopt;
    }
    if (isScope && (unit.launcher == "gnome" || unit.launcher == "flatpak")) {
        unit.launchedPid = parsePid(parts.back());
    }
    unit.isFlatpak = unit.launcher == "flatpak";
    return unit;
}

std::string systemdCgroupPath(std::string_view text)
{
    std::string_view unified;
    std::string_view named;
    for (const std::string_view line : splitOn(text, '\n')) {
        if (line.starts_with("0::")) {
            unified = line.substr(3);
        }
        const std::size_t marker = line.find(":name=systemd:");
        if (marker != std::string_view::npos) {
            named = line.substr(marker + 14);
        }
    }
    // A hybrid setup leaves the unified hierarchy at "/": the named one then holds the unit.
    if ((unified.empty() || unified == "/") && !named.empty()) {
        return std::string(named);
    }
    return std::string(unified);
}

std::string_view lastCgroupComponent(std::string_view cgroupPath)
{
    const std::size_t slash = cgroupPath.rfind('/');
    return slash == std::string_view::npos ? cgroupPath : cgroupPath.substr(slash + 1);
}

} // namespace corvane
