#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// What Corvane reads from one desktop entry.
struct DesktopEntry {
    std::string id; // desktop id without ".desktop"
    std::string path; // the file it came from
    std::string name; // Name for the locale
    std::string icon; // theme icon name or absolute path
    std::string exec; // Exec as written (string escapes undone)
    std::string tryExec;
    std::string startupWMClass;
    std::string flatpakId; // X-Flatpak
    std::string snapInstanceName; // X-SnapInstanceName
    bool noDisplay = false;
    bool hidden = false; // Hidden=true: the entry counts as deleted
    bool terminalEmulator = false; // TerminalEmulator among its Categories
    bool runsInTerminal = false; // Terminal=true: its program runs inside a terminal's window
    // The program Exec really runs: after `env VAR=...` and with `flatpak run` resolved to
    // the app id; empty when Exec names none.
    std::string program;
    std::string flatpakRunId; // the app id of `flatpak run [...] <id>`
};

// A [Desktop Entry] of Type=Application, or absent (another type, or no such group, or no Name).
std::optional<DesktopEntry> parseDesktopEntry(std::string_view text, std::string_view id, std::string_view locale);

// Exec split into arguments by its quoting rules, with field codes dropped (%f %F %u %U %i %c
// %k and the deprecated ones) and %% kept as %.
std::vector<std::string> splitExec(std::string_view exec);

struct ExecTarget {
    std::string program;
    std::string flatpakAppId;
};
// Looks through `env [-opts] [VAR=value...] cmd` and `flatpak run [--opts] <app-id>` to the program.
ExecTarget unwrapExec(const std::vector<std::string>& argv);

// The desktop id of a file below an applications directory: "kde/konsole.desktop" -> "kde-konsole".
std::string desktopIdForRelativePath(std::string_view relativePath);

} // namespace corvane
