#include "linux/desktop/mime_apps.h"

#include "linux/desktop/desktop_entry_index.h"
#include "linux/desktop/key_file.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace corvane {

namespace {

constexpr std::uintmax_t maxListBytes = 256 * 1024;

std::vector<std::string> currentDesktops()
{
    std::vector<std::string> desktops;
    const char* value = std::getenv("XDG_CURRENT_DESKTOP");
    std::string text = value ? value : "";
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t colon = text.find(':', start);
        std::string piece = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        std::transform(piece.begin(), piece.end(), piece.begin(),
            [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // A desktop name becomes part of a file name: nothing that could leave the directory.
        if (!piece.empty() && piece.find('/') == std::string::npos && piece != "." && piece != "..") {
            desktops.push_back(std::move(piece));
        }
        if (colon == std::string::npos) {
            break;
        }
        start = colon + 1;
    }
    return desktops;
}

std::optional<std::string> readSmallFile(const std::filesystem::path& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > maxListBytes) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "a.desktop;b.desktop;" as the list of ids it holds.
std::vector<std::string_view> splitIds(std::string_view value)
{
    std::vector<std::string_view> ids;
    while (!value.empty()) {
        const std::size_t semicolon = value.find(';');
        const std::string_view piece = value.substr(0, semicolon);
        if (!piece.empty()) {
            ids.push_back(piece);
        }
        if (semicolon == std::string_view::npos) {
            break;
        }
        value.remove_prefix(semicolon + 1);
    }
    return ids;
}

} // namespace

std::vector<std::filesystem::path> mimeAppsListFiles()
{
    const char* home = std::getenv("HOME");
    const std::string homeDir = home && *home == '/' ? home : "";
    std::vector<std::filesystem::path> configDirs;
    if (const char* configHome = std::getenv("XDG_CONFIG_HOME"); configHome && *configHome == '/') {
        configDirs.emplace_back(configHome);
    } else if (!homeDir.empty()) {
        configDirs.emplace_back(homeDir + "/.config");
    }
    for (auto& dir : splitXdgPathList(std::getenv("XDG_CONFIG_DIRS"), "/etc/xdg")) {
        configDirs.push_back(std::move(dir));
    }
    std::vector<std::filesystem::path> dataDirs;
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && *dataHome == '/') {
        dataDirs.emplace_back(std::filesystem::path(dataHome) / "applications");
    } else if (!homeDir.empty()) {
        dataDirs.emplace_back(homeDir + "/.local/share/applications");
    }
    for (auto& dir : splitXdgPathList(std::getenv("XDG_DATA_DIRS"), "/usr/local/share:/usr/share")) {
        dataDirs.push_back(dir / "applications");
    }

    const auto desktops = currentDesktops();
    std::vector<std::filesystem::path> files;
    for (const auto* dirs : { &configDirs, &dataDirs }) {
        for (const auto& dir : *dirs) {
            for (const auto& desktop : desktops) {
                files.push_back(dir / (desktop + "-mimeapps.list"));
            }
            files.push_back(dir / "mimeapps.list");
        }
    }
    return files;
}

std::optional<std::string> defaultApplicationFor(std::string_view mimeType,
    const std::vector<std::filesystem::path>& files, const std::function<std::string(std::string_view)>& installedId)
{
    std::vector<KeyFile> lists;
    for (const auto& file : files) {
        if (auto text = readSmallFile(file)) {
            lists.push_back(KeyFile::parse(*text));
        }
    }
    for (const char* group : { "Default Applications", "Added Associations" }) {
        for (const auto& list : lists) {
            const std::string* value = list.value(group, mimeType);
            if (!value) {
                continue;
            }
            for (const auto id : splitIds(*value)) {
                if (std::string installed = installedId(id); !installed.empty()) {
                    return installed;
                }
            }
        }
    }
    return std::nullopt;
}

} // namespace corvane
