#pragma once

#include "linux/desktop/desktop_entry.h"

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvane {

// Every installed application's desktop entry by desktop id, with the lookups the window and
// process layers need. The first directory that holds an id wins; a Hidden entry there hides
// the id everywhere.
class DesktopEntryIndex final {
public:
    DesktopEntryIndex() = default;
    DesktopEntryIndex(std::vector<std::filesystem::path> applicationDirs, std::string locale);

    // The default roots: $XDG_DATA_HOME, $XDG_DATA_DIRS, then the Flatpak and Snap exports.
    static std::vector<std::filesystem::path> defaultApplicationDirs();
    // LC_ALL, else LC_MESSAGES, else LANG.
    static std::string defaultLocale();

    // Rescans when a directory changed since the last scan; true when the index changed.
    bool refreshIfChanged();

    [[nodiscard]] const DesktopEntry* find(std::string_view desktopId) const;
    // As GNOME Shell matches a window: WM_CLASS instance then class against StartupWMClass,
    // then against desktop ids, case-insensitively. Empty when nothing matches.
    [[nodiscard]] std::string matchWindowClass(std::string_view instance, std::string_view windowClass) const;
    // A desktop id written with or without ".desktop" and in any case ("Org.Gnome.Gedit.desktop").
    [[nodiscard]] std::string normalizeId(std::string_view candidate) const;
    // The one menu entry whose program (or TryExec) has this file name; empty when none or
    // several, for an interpreter's name, and for entries hidden from menus or run in a terminal.
    [[nodiscard]] std::string matchProgram(std::string_view executableName) const;
    [[nodiscard]] std::size_t size() const { return entries_.size(); }

private:
    void scan();
    void scanDirectory(const std::filesystem::path& root, const std::filesystem::path& dir, int depth);
    [[nodiscard]] bool changed() const;

    std::vector<std::filesystem::path> dirs_;
    std::string locale_;
    std::unordered_map<std::string, DesktopEntry> entries_;
    std::unordered_map<std::string, std::string> hiddenIds_;
    std::unordered_map<std::string, std::string> byLowerId_;
    std::unordered_map<std::string, std::string> byLowerWMClass_;
    std::unordered_map<std::string, std::vector<std::string>> byProgram_;
    std::vector<std::pair<std::filesystem::path, std::timespec>> stamps_;
};

// The absolute directories of an XDG base-directory list ("a:b"), or of the fallback when the
// variable is unset or empty; relative entries are invalid there and dropped.
std::vector<std::filesystem::path> splitXdgPathList(const char* value, const char* fallback);

// An interpreter or runtime by its executable's file name, with or without a version
// ("python3.11", "perl5.36.0", "node18", "wish8.6"): the programs it runs all share that name.
bool isInterpreterName(std::string_view executableName);

} // namespace corvane
