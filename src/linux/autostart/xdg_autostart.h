#pragma once

#include "ports/login_item.h"

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// Where the autostart entry lives and which program it starts.
struct AutostartEnvironment {
    std::filesystem::path configHome; // $XDG_CONFIG_HOME, else ~/.config; empty when unknown
    std::vector<std::filesystem::path> systemConfigDirs; // $XDG_CONFIG_DIRS, else /etc/xdg
    std::filesystem::path executable; // the program to start at login; empty when unknown

    // From this process's environment: an AppImage's own path ($APPIMAGE) rather than its
    // temporary mount, else the running binary.
    static AutostartEnvironment current();
    // The same from given values (null when unset), for tests. The running binary is the
    // target of /proc/self/exe.
    static AutostartEnvironment fromValues(const char* xdgConfigHome, const char* home, const char* xdgConfigDirs,
        const char* appImage, const std::filesystem::path& runningBinary);
};

// The file contents of our entry for a program: the keys every desktop's autostart reads, with
// Exec quoted by the Desktop Entry rules. Absent when the path cannot be written into one (not
// absolute, or with control characters).
std::optional<std::string> autostartEntryText(const std::filesystem::path& executable);

// The XDG autostart file $XDG_CONFIG_HOME/autostart/<application id>.desktop. Registering writes it
// atomically; unregistering removes it, and masks a system-wide entry of the same name with
// Hidden=true instead when there is one.
class XdgAutostartLoginItem final : public LoginItem {
public:
    // The marker key by which an entry is known as ours.
    static constexpr const char* markerKey = "X-Corvane-Managed";

    explicit XdgAutostartLoginItem(AutostartEnvironment environment);

    LoginItemResult registerItem() override;
    LoginItemResult unregisterItem() override;

    [[nodiscard]] std::filesystem::path entryPath() const;

    enum class Refresh {
        current, // our entry starts this program
        rewritten, // our entry was missing or named another or a missing program: written anew
        foreign, // the file is not ours: left alone
        failed, // it needed writing and could not be written
    };
    struct RefreshResult {
        Refresh outcome = Refresh::current;
        std::string message; // for foreign and failed
    };
    // Makes the entry start this program again (after a moved build or a new AppImage). Only for
    // runs in which launching at login is on.
    RefreshResult refresh();

    // The entry's name before the application id was reverse-DNS.
    static constexpr const char* legacyEntryName = "corvane.desktop";

private:
    LoginItemResult write(const std::string& text);
    // An entry of ours under the old name would start the program twice, or after it was
    // turned off.
    void removeLegacyEntry() const;

    AutostartEnvironment environment_;
};

// What the tray program runs at start: refreshes the entry when launching at login is on, and
// says on the error stream when it found a foreign entry or could not repair ours.
void refreshAutostartEntryAtStart(bool openAtLogin, XdgAutostartLoginItem& item, std::ostream& diagnostics);

} // namespace corvane
