#include "linux/desktop/desktop_entry_index.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace corvane {

namespace {

constexpr std::uintmax_t maxEntryBytes = 256 * 1024;

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(
        out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string baseName(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::optional<std::timespec> modificationTime(const std::filesystem::path& dir)
{
    struct stat info { };
    if (::stat(dir.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return info.st_mtim;
}

} // namespace

std::vector<std::filesystem::path> splitXdgPathList(const char* value, const char* fallback)
{
    const std::string text = value && *value ? value : fallback;
    std::vector<std::filesystem::path> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t colon = text.find(':', start);
        const std::string piece = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // Relative entries are invalid in XDG base-directory lists.
        if (!piece.empty() && piece.front() == '/') {
            out.emplace_back(piece);
        }
        if (colon == std::string::npos) {
            break;
        }
        start = colon + 1;
    }
    return out;
}

DesktopEntryIndex::DesktopEntryIndex(std::vector<std::filesystem::path> applicationDirs, std::string locale)
    : dirs_(std::move(applicationDirs))
    , locale_(std::move(locale))
{
    scan();
}

std::vector<std::filesystem::path> DesktopEntryIndex::defaultApplicationDirs()
{
    const char* home = std::getenv("HOME");
    const std::string homeDir = home && *home ? home : "";
    std::vector<std::filesystem::path> roots;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome == '/') {
        roots.emplace_back(dataHome);
    } else if (!homeDir.empty()) {
        roots.emplace_back(homeDir + "/.local/share");
    }
    for (auto& dir : splitXdgPathList(std::getenv("XDG_DATA_DIRS"), "/usr/local/share:/usr/share")) {
        roots.push_back(std::move(dir));
    }
    // Flatpak and Snap normally add these to XDG_DATA_DIRS in a login shell, but a session
    // started otherwise (autostart under some desktops) may lack them.
    if (!homeDir.empty()) {
        roots.emplace_back(homeDir + "/.local/share/flatpak/exports/share");
    }
    roots.emplace_back("/var/lib/flatpak/exports/share");
    std::vector<std::filesystem::path> dirs;
    for (const auto& root : roots) {
        const auto dir = root / "applications";
        if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) {
            dirs.push_back(dir);
        }
    }
    dirs.emplace_back("/var/lib/snapd/desktop/applications");
    return dirs;
}

std::string DesktopEntryIndex::defaultLocale()
{
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const char* value = std::getenv(name);
        if (value && *value) {
            return value;
        }
    }
    return {};
}

bool DesktopEntryIndex::refreshIfChanged()
{
    if (!changed()) {
        return false;
    }
    scan();
    return true;
}

bool DesktopEntryIndex::changed() const
{
    for (const auto& [dir, stamp] : stamps_) {
        const auto now = modificationTime(dir);
        if (!now || now->tv_sec != stamp.tv_sec || now->tv_nsec != stamp.tv_nsec) {
            return true;
        }
    }
    // A root that was missing at the scan and exists now.
    return std::any_of(dirs_.begin(), dirs_.end(), [this](const std::filesystem::path& dir) {
        const bool scanned
            = std::any_of(stamps_.begin(), stamps_.end(), [&dir](const auto& stamp) { return stamp.first == dir; });
        return !scanned && modificationTime(dir).has_value();
    });
}

void DesktopEntryIndex::scan()
{
    entries_.clear();
    hiddenIds_.clear();
    byLowerId_.clear();
    byLowerWMClass_.clear();
    byProgram_.clear();
    stamps_.clear();
    for (const auto& dir : dirs_) {
        scanDirectory(dir, dir, 0);
    }
    for (const auto& [id, entry] : entries_) {
        byLowerId_.try_emplace(lower(id), id);
        if (!entry.startupWMClass.empty()) {
            byLowerWMClass_.try_emplace(lower(entry.startupWMClass), id);
        }
        // Exec=python3.11 in an entry hidden from menus would otherwise name every Python program.
        if (entry.noDisplay || entry.runsInTerminal) {
            continue;
        }
        for (const std::string& program : { entry.program, entry.tryExec }) {
            if (!program.empty()) {
                auto& ids = byProgram_[baseName(program)];
                if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
                    ids.push_back(id);
                }
            }
        }
    }
}

void DesktopEntryIndex::scanDirectory(const std::filesystem::path& root, const std::filesystem::path& dir, int depth)
{
    const auto stamp = modificationTime(dir);
    if (!stamp || depth > 4) {
        return;
    }
    stamps_.emplace_back(dir, *stamp);
    std::error_code error;
    std::vector<std::filesystem::directory_entry> children;
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        children.push_back(*it);
    }
    // Directory order is arbitrary; sorting keeps "first one wins" reproducible.
    std::sort(children.begin(), children.end());
    for (const auto& child : children) {
        std::error_code statError;
        if (child.is_directory(statError)) {
            scanDirectory(root, child.path(), depth + 1);
            continue;
        }
        if (child.path().extension() != ".desktop" || !child.is_regular_file(statError)) {
            continue;
        }
        const std::string id = desktopIdForRelativePath(child.path().lexically_relative(root).string());
        if (entries_.contains(id) || hiddenIds_.contains(id)) {
            continue;
        }
        if (child.file_size(statError) > maxEntryBytes || statError) {
            continue;
        }
        std::ifstream in(child.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto entry = parseDesktopEntry(text, id, locale_);
        if (!entry) {
            continue;
        }
        if (entry->hidden) {
            hiddenIds_.emplace(id, child.path().string());
            continue;
        }
        entry->path = child.path().string();
        entries_.emplace(id, std::move(*entry));
    }
}

const DesktopEntry* DesktopEntryIndex::find(std::string_view desktopId) const
{
    const auto found = entries_.find(std::string(desktopId));
    return found == entries_.end() ? nullptr : &found->second;
}

std::string DesktopEntryIndex::normalizeId(std::string_view candidate) const
{
    if (candidate.ends_with(".desktop")) {
        candidate.remove_suffix(8);
    }
    if (candidate.empty()) {
        return {};
    }
    if (entries_.contains(std::string(candidate))) {
        return std::string(candidate);
    }
    const auto found = byLowerId_.find(lower(candidate));
    return found == byLowerId_.end() ? std::string() : found->second;
}

std::string DesktopEntryIndex::matchWindowClass(std::string_view instance, std::string_view windowClass) const
{
    for (const std::string_view name : { instance, windowClass }) {
        if (name.empty()) {
            continue;
        }
        const auto found = byLowerWMClass_.find(lower(name));
        if (found != byLowerWMClass_.end()) {
            return found->second;
        }
    }
    for (const std::string_view name : { instance, windowClass }) {
        if (std::string id = normalizeId(name); !id.empty()) {
            return id;
        }
    }
    return {};
}

std::string DesktopEntryIndex::matchProgram(std::string_view executableName) const
{
    if (isInterpreterName(executableName)) {
        return {};
    }
    const auto found = byProgram_.find(std::string(executableName));
    if (found == byProgram_.end() || found->second.size() != 1) {
        return {};
    }
    return found->second.front();
}

bool isInterpreterName(std::string_view name)
{
    // Names that take a version: the root followed by nothing, or by a version that starts
    // with a digit ("python3.11-dbg", "lua-5.4"); "luanti" and "rubyripper" are programs.
    static constexpr std::array<std::string_view, 20> versioned
        = { "python", "pypy", "perl", "ruby", "node", "java", "wish", "tclsh", "expect", "lua", "luajit", "php", "gjs",
              "cjs", "mono", "dotnet", "electron", "guile", "racket", "erl" };
    static constexpr std::array<std::string_view, 26> exact = { "nodejs", "deno", "bun", "gjs-console", "mono-sgen",
        "php-cgi", "qml", "qmlscene", "beam.smp", "pwsh", "Rscript", "wine", "wine64", "wine-preloader",
        "wine64-preloader", "sh", "bash", "dash", "zsh", "ksh", "mksh", "fish", "tcsh", "csh", "busybox", "env" };
    if (std::find(exact.begin(), exact.end(), name) != exact.end()) {
        return true;
    }
    for (const std::string_view root : versioned) {
        if (!name.starts_with(root)) {
            continue;
        }
        std::string_view version = name.substr(root.size());
        if (version.empty()) {
            return true;
        }
        if (version.front() == '-' || version.front() == '.') {
            version.remove_prefix(1);
        }
        if (!version.empty() && version.front() >= '0' && version.front() <= '9') {
            return true;
        }
    }
    return false;
}

} // namespace corvane
