#include "linux/autostart/xdg_autostart.h"

#include "linux/desktop/desktop_entry.h"
#include "linux/desktop/key_file.h"
#include "ports/workspace.h"

#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <pwd.h>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace corvane {

namespace {

constexpr std::size_t maximumEntrySize = 64 * 1024;

bool isAbsolute(const char* value)
{
    return value != nullptr && value[0] == '/';
}

std::vector<std::filesystem::path> splitPathList(const char* value)
{
    std::vector<std::filesystem::path> dirs;
    std::string_view rest = value != nullptr ? value : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view part = rest.substr(0, colon);
        // Relative entries are ignored, as the base directory rules say.
        if (!part.empty() && part.front() == '/') {
            dirs.emplace_back(part);
        }
        rest = colon == std::string_view::npos ? std::string_view {} : rest.substr(colon + 1);
    }
    return dirs;
}

bool hasControlCharacter(std::string_view text)
{
    return std::any_of(
        text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// Desktop entries are UTF-8 throughout: a launcher drops a file with other bytes in it.
bool isValidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t point = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if ((c & 0xe0) == 0xc0) {
            length = 2;
            point = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            length = 3;
            point = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            length = 4;
            point = c & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) {
                return false;
            }
            point = (point << 6) | (next & 0x3f);
        }
        constexpr std::uint32_t smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
        if (point < smallest[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) {
            return false;
        }
        i += length;
    }
    return true;
}

// One Exec argument in double quotes, with the characters the Desktop Entry rules reserve
// inside quotes escaped, and % doubled (it starts a field code anywhere).
std::string quoteExecArgument(std::string_view argument)
{
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted.push_back('\\');
        } else if (c == '%') {
            quoted.push_back('%');
        }
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

// A string value as a key file holds it: backslashes escaped (after Exec's own quoting).
std::string escapeKeyFileString(std::string_view value)
{
    std::string escaped;
    for (const char c : value) {
        if (c == '\\') {
            escaped += "\\\\";
        } else {
            escaped.push_back(c);
        }
    }
    return escaped;
}

// The path with each byte that is not UTF-8 shown as U+FFFD, for a message.
std::string printableUtf8(std::string_view text)
{
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            shown.push_back(static_cast<char>(c));
            continue;
        }
        std::size_t length = 1;
        while (length < 4 && i + length <= text.size() && !isValidUtf8(text.substr(i, length))) {
            ++length;
        }
        if (i + length <= text.size() && isValidUtf8(text.substr(i, length))) {
            shown.append(text.substr(i, length));
            i += length - 1;
        } else {
            shown += "\xef\xbf\xbd";
        }
    }
    return shown;
}

std::string errnoText(int error)
{
    return std::strerror(error);
}

std::optional<std::string> readSmallFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text(maximumEntrySize + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > maximumEntrySize) {
        return std::nullopt;
    }
    return text;
}

bool sameProgram(const std::filesystem::path& a, const std::filesystem::path& b)
{
    if (a.lexically_normal() == b.lexically_normal()) {
        return true;
    }
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

std::string maskText()
{
    return std::string("[Desktop Entry]\nType=Application\nName=Corvane\nHidden=true\n")
        + XdgAutostartLoginItem::markerKey + "=true\n";
}

} // namespace

AutostartEnvironment AutostartEnvironment::current()
{
    std::error_code error;
    const std::filesystem::path running = std::filesystem::read_symlink("/proc/self/exe", error);
    const char* home = std::getenv("HOME");
    std::string passwdHome;
    if (!isAbsolute(home)) {
        if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
            passwdHome = entry->pw_dir;
            home = passwdHome.c_str();
        }
    }
    return fromValues(std::getenv("XDG_CONFIG_HOME"), home, std::getenv("XDG_CONFIG_DIRS"), std::getenv("APPIMAGE"),
        error ? std::filesystem::path {} : running);
}

AutostartEnvironment AutostartEnvironment::fromValues(const char* xdgConfigHome, const char* home,
    const char* xdgConfigDirs, const char* appImage, const std::filesystem::path& runningBinary)
{
    AutostartEnvironment environment;
    if (isAbsolute(xdgConfigHome)) {
        environment.configHome = xdgConfigHome;
    } else if (isAbsolute(home)) {
        environment.configHome = std::filesystem::path(home) / ".config";
    }
    environment.systemConfigDirs = splitPathList(xdgConfigDirs);
    if (environment.systemConfigDirs.empty()) {
        environment.systemConfigDirs.emplace_back("/etc/xdg");
    }
    // The AppImage runtime mounts the image at a new temporary path on every run; only the
    // image file itself stays.
    std::string running = runningBinary.string();
    // A package upgrade replaces the binary under a running program; the kernel then names the
    // old file "<path> (deleted)", and the new one at <path> is what should start at login.
    constexpr std::string_view deleted = " (deleted)";
    if (running.ends_with(deleted)) {
        running.resize(running.size() - deleted.size());
    }
    environment.executable = isAbsolute(appImage) ? std::filesystem::path(appImage) : std::filesystem::path(running);
    return environment;
}

std::optional<std::string> autostartEntryText(const std::filesystem::path& executable)
{
    const std::string path = executable.string();
    if (!executable.is_absolute() || hasControlCharacter(path) || !isValidUtf8(path)) {
        return std::nullopt;
    }
    // The Desktop Entry rules want a literal % written %%, while GLib (GNOME's autostart) looks
    // the program up before it expands %%, and finds no such file: through env, the program
    // GLib looks up is env, and every launcher passes env the expanded path.
    const std::string launcher = path.find('%') == std::string::npos ? "" : "env ";
    std::ostringstream text;
    text << "[Desktop Entry]\n"
         << "Type=Application\n"
         << "Name=Corvane\n"
         << "Comment=Quit running apps from the tray\n"
         << "Icon=" << corvaneBundleIdentifier << '\n'
         << "Exec=" << launcher << escapeKeyFileString(quoteExecArgument(path)) << " --autostart\n"
         << "TryExec=" << escapeKeyFileString(path) << '\n'
         << "Terminal=false\n"
         << "X-GNOME-Autostart-Delay=2\n"
         << "X-KDE-autostart-after=panel\n"
         << "X-LXQt-Need-Tray=true\n"
         << XdgAutostartLoginItem::markerKey << "=true\n";
    return text.str();
}

XdgAutostartLoginItem::XdgAutostartLoginItem(AutostartEnvironment environment)
    : environment_(std::move(environment))
{
}

std::filesystem::path XdgAutostartLoginItem::entryPath() const
{
    if (environment_.configHome.empty()) {
        return {};
    }
    return environment_.configHome / "autostart" / (std::string(corvaneBundleIdentifier) + ".desktop");
}

LoginItemResult XdgAutostartLoginItem::write(const std::string& text)
{
    const std::filesystem::path path = entryPath();
    if (path.empty()) {
        return LoginItemResult::failure("No home directory is known, so there is no autostart folder to write to.");
    }
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) {
        return LoginItemResult::failure(
            "Could not create the folder " + path.parent_path().string() + ": " + error.message() + ".");
    }
    QSaveFile file(QString::fromStdString(path.string()));
    const bool written = file.open(QIODevice::WriteOnly)
        && file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
    if (!written) {
        const std::string reason = file.errorString().toStdString();
        file.cancelWriting();
        return LoginItemResult::failure("Could not write " + path.string() + ": " + reason + ".");
    }
    if (!file.commit()) {
        return LoginItemResult::failure(
            "Could not write " + path.string() + ": " + file.errorString().toStdString() + ".");
    }
    return LoginItemResult::success();
}

LoginItemResult XdgAutostartLoginItem::registerItem()
{
    const auto text = autostartEntryText(environment_.executable);
    if (!text) {
        const std::string path = environment_.executable.string();
        if (path.empty()) {
            return LoginItemResult::failure("The path of the running program is not known.");
        }
        if (!isValidUtf8(path)) {
            return LoginItemResult::failure("The program's path " + std::string(printableUtf8(path))
                + " is not valid UTF-8, so no launcher could start it from an autostart entry; move the"
                  " program to a folder whose name is.");
        }
        return LoginItemResult::failure("The program's path " + path + " cannot be written into an autostart entry.");
    }
    return write(*text);
}

LoginItemResult XdgAutostartLoginItem::unregisterItem()
{
    const std::filesystem::path path = entryPath();
    if (path.empty()) {
        return LoginItemResult::failure("No home directory is known, so there is no autostart folder.");
    }
    const std::string name = path.filename().string();
    const bool systemEntry = std::any_of(environment_.systemConfigDirs.begin(), environment_.systemConfigDirs.end(),
        [&](const std::filesystem::path& dir) {
            std::error_code error;
            return std::filesystem::exists(dir / "autostart" / name, error);
        });
    if (systemEntry) {
        // Removing ours would let the system-wide entry start the program again.
        return write(maskText());
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return LoginItemResult::failure("Could not remove " + path.string() + ": " + errnoText(errno) + ".");
    }
    removeLegacyEntry();
    return LoginItemResult::success();
}

XdgAutostartLoginItem::RefreshResult XdgAutostartLoginItem::refresh()
{
    const std::filesystem::path path = entryPath();
    std::error_code error;
    if (!path.empty() && std::filesystem::exists(path, error)) {
        const auto text = readSmallFile(path);
        if (!text) {
            return { Refresh::foreign,
                "The autostart entry " + path.string() + " could not be read; it was left alone." };
        }
        const KeyFile file = KeyFile::parse(*text);
        const std::string* marker = file.value("Desktop Entry", markerKey);
        if (marker == nullptr || *marker != "true") {
            return { Refresh::foreign,
                "The autostart entry " + path.string() + " was not written by Corvane; it was left alone." };
        }
        const std::string* exec = file.value("Desktop Entry", "Exec");
        const std::string* hidden = file.value("Desktop Entry", "Hidden");
        if (exec != nullptr && (hidden == nullptr || *hidden != "true")) {
            // The user's own `env VAR=value <program> --autostart` (as for XWayland) is kept.
            const auto argv = splitExec(unescapeKeyFileString(*exec));
            const std::string program = unwrapExec(argv).program;
            const bool startsThis = !program.empty() && std::filesystem::exists(program, error)
                && sameProgram(program, environment_.executable)
                && std::find(argv.begin(), argv.end(), "--autostart") != argv.end();
            if (startsThis) {
                removeLegacyEntry();
                return { Refresh::current, {} };
            }
        }
    }
    const LoginItemResult written = registerItem();
    if (!written.ok) {
        return { Refresh::failed, written.error };
    }
    removeLegacyEntry();
    return { Refresh::rewritten, {} };
}

void XdgAutostartLoginItem::removeLegacyEntry() const
{
    if (environment_.configHome.empty()) {
        return;
    }
    const std::filesystem::path legacy = environment_.configHome / "autostart" / legacyEntryName;
    const auto text = readSmallFile(legacy);
    if (!text) {
        return;
    }
    const std::string* marker = KeyFile::parse(*text).value("Desktop Entry", markerKey);
    if (marker != nullptr && *marker == "true") {
        ::unlink(legacy.c_str());
    }
}

void refreshAutostartEntryAtStart(bool openAtLogin, XdgAutostartLoginItem& item, std::ostream& diagnostics)
{
    if (!openAtLogin) {
        return;
    }
    const auto result = item.refresh();
    if (result.outcome == XdgAutostartLoginItem::Refresh::foreign
        || result.outcome == XdgAutostartLoginItem::Refresh::failed) {
        diagnostics << "corvane: " << result.message << '\n';
    }
}

} // namespace corvane
