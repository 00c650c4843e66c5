#include "quit/bundle_scan.h"

#include "core/file_descriptor.h"
#include "core/proc_reader.h"
#include "core/process_services.h"
#include "quit/app_quitter.h"
#include "quit/helper_rule.h"
#include "quit/process_identity.h"
#include "quit/signal_guard.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {
namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";

std::optional<std::string> resolve(const std::string& path)
{
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr)
        return std::nullopt;
    return std::string(resolved);
}

// The account's home from the password database, whatever HOME says.
std::string passwdHome()
{
    std::array<char, 4096> buffer {};
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return found->pw_dir;
    return {};
}

void addPlace(std::vector<std::string>& places, const std::string& path)
{
    if (path.empty() || path.front() != '/')
        return;
    for (const std::string& spelling : { path, resolveBundleDirectory(path).value_or(path) }) {
        if (std::find(places.begin(), places.end(), spelling) == places.end())
            places.push_back(spelling);
    }
}

bool isNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool allNameCharacters(std::string_view text)
{
    for (const char c : text) {
        if (!isNameCharacter(c))
            return false;
    }
    return true;
}

// A Debian multiarch tuple: x86_64-linux-gnu, arm-linux-gnueabihf, mips64el-linux-gnuabi64,
// x86_64-linux-musl, x86_64-kfreebsd-gnu, i386-gnu.
bool isMultiarchTuple(std::string_view name)
{
    const std::size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || !allNameCharacters(name.substr(0, dash)))
        return false;
    const std::string_view system = name.substr(dash + 1);
    if (system == "gnu" || system == "kfreebsd-gnu")
        return true;
    for (const std::string_view libc : { std::string_view("linux-gnu"), std::string_view("linux-musl") }) {
        if (system.starts_with(libc) && allNameCharacters(system.substr(libc.size())))
            return true;
    }
    return false;
}

std::string_view withoutTrailingSlashes(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

// The namespace helpers must share: the app's main process when it was recorded and is still
// that process, else Corvane's own.
std::optional<MountNamespace> referenceNamespace(const std::string& path, const std::string& resolved)
{
    auto owner = recordedBundleOwner(path);
    if (!owner)
        owner = recordedBundleOwner(resolved);
    if (owner) {
        const auto current = readProcStat(*owner);
        if (current && current->state != 'Z' && matchesRecordedIdentity(*owner, current->startTime)) {
            const std::string ns = "/proc/" + std::to_string(*owner) + "/ns/mnt";
            if (auto found = mountNamespaceAt(AT_FDCWD, ns.c_str()))
                return found;
        }
    }
    return mountNamespaceAt(AT_FDCWD, "/proc/self/ns/mnt");
}

} // namespace

std::vector<std::string> parseUserDirs(std::string_view text, const std::string& home)
{
    std::vector<std::string> dirs;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const std::size_t equals = line.find('=');
        if (line.starts_with('#') || !line.starts_with("XDG_") || equals == std::string_view::npos)
            continue;
        std::string_view value = line.substr(equals + 1);
        if (value.size() < 2 || value.front() != '"' || value.back() != '"')
            continue;
        value = value.substr(1, value.size() - 2);
        std::string dir;
        if (value.starts_with("$HOME/") && !home.empty()) {
            dir = std::string(withoutTrailingSlashes(home)) + std::string(value.substr(5));
        } else if (value.starts_with('/')) {
            dir = std::string(value);
        } else {
            continue;
        }
        dirs.push_back(std::move(dir));
    }
    return dirs;
}

UserPlaces currentUserPlaces()
{
    UserPlaces places;
    const char* env = std::getenv("HOME");
    addPlace(places.homes, env ? env : "");
    addPlace(places.homes, passwdHome());
    std::vector<std::string> files;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        files.push_back(std::string(config) + "/user-dirs.dirs");
    for (const auto& home : places.homes)
        files.push_back(home + "/.config/user-dirs.dirs");
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            continue;
        std::string text;
        text.resize(64 * 1024);
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<std::size_t>(in.gcount()));
        for (const auto& home : places.homes) {
            for (const auto& dir : parseUserDirs(text, home))
                addPlace(places.userDirectories, dir);
        }
    }
    return places;
}

bool isSharedDirectory(const std::string& directory, const std::string& home)
{
    return isSharedDirectory(directory, UserPlaces { { home }, {} });
}

std::string appDirectoryOfExecutable(std::string_view executable)
{
    if (executable.empty() || executable.front() != '/')
        return {};
    const std::size_t slash = executable.rfind('/');
    std::string_view dir = slash == 0 ? std::string_view("/") : executable.substr(0, slash);
    const std::string_view last = dir.substr(dir.rfind('/') + 1);
    if ((last == "bin" || last == "sbin" || last == "libexec") && dir.size() > last.size() + 1)
        dir = dir.substr(0, dir.size() - last.size() - 1);
    return std::string(dir);
}

bool isSharedDirectory(const std::string& directory, const UserPlaces& places)
{
    static constexpr std::array<std::string_view, 15> kShared
        = { "/", "/usr", "/usr/libexec", "/usr/local", "/usr/local/games", "/usr/local/libexec", "/usr/share",
              "/usr/games", "/opt", "/snap", "/app", "/tmp", "/var/tmp", "/srv", "/var/lib/flatpak" };
    const std::string_view dir = withoutTrailingSlashes(directory);
    if (dir.empty() || dir.front() != '/')
        return true;
    // A bin directory is where a prefix or a package manager puts every program it installs
    // (~/.cargo/bin, ~/go/bin, /opt/tool/bin): no list of them can be complete.
    const std::string_view last = dir.substr(dir.rfind('/') + 1);
    if (last == "bin" || last == "sbin")
        return true;
    // Package managers' prefixes, wherever CARGO_HOME or an npm prefix puts them.
    if (last == ".cargo" || last == ".npm" || last == ".npm-global" || last == ".local")
        return true;
    for (const auto shared : kShared) {
        if (dir == shared)
            return true;
    }
    // /lib*, /usr/lib* (lib64, libexec...) and the multiarch /usr/lib/<tuple> with its libexec.
    for (const std::string_view libRoot : { std::string_view("/lib"), std::string_view("/usr/lib") }) {
        if (!dir.starts_with(libRoot))
            continue;
        const std::string_view rest = dir.substr(libRoot.size());
        if (rest.find('/') == std::string_view::npos)
            return true;
        if (rest.front() != '/')
            continue;
        std::string_view tuple = rest.substr(1);
        if (tuple.ends_with("/libexec"))
            tuple.remove_suffix(std::string_view("/libexec").size());
        if (isMultiarchTuple(tuple))
            return true;
    }
    // A runtime serves every program written for it at once (Java, .NET, Wine, Mono; a
    // node_modules tree holds the tools of many packages, Electron among them): nothing at or
    // below one is a single app's own directory.
    const auto within
        = [dir](std::string_view root) { return dir == root || (dir.starts_with(root) && dir[root.size()] == '/'); };
    for (const std::string_view runtime :
        { "/usr/lib/jvm", "/usr/lib/dotnet", "/usr/share/dotnet", "/usr/lib/wine", "/usr/lib/mono" }) {
        if (within(runtime))
            return true;
    }
    if (dir.ends_with("/node_modules") || dir.find("/node_modules/") != std::string_view::npos)
        return true;
    if (dir.starts_with("/usr/lib/")) {
        const std::string_view rest = dir.substr(std::string_view("/usr/lib/").size());
        const std::string_view tuple = rest.substr(0, rest.find('/'));
        const std::string_view below = rest.substr(tuple.size());
        if (isMultiarchTuple(tuple) && (below == "/wine" || below.starts_with("/wine/")))
            return true;
    }
    for (const auto& userDir : places.userDirectories) {
        if (dir == withoutTrailingSlashes(userDir))
            return true;
    }
    for (const auto& home : places.homes) {
        std::string_view homeDir = withoutTrailingSlashes(home);
        if (homeDir == "/")
            homeDir = {};
        if (homeDir.empty() || !dir.starts_with(homeDir))
            continue;
        const std::string_view below = dir.substr(homeDir.size());
        // Where package managers install (.local, .cargo, .npm, go), and the XDG user
        // directories under their usual names, for a user-dirs.dirs that is missing.
        static constexpr std::array<std::string_view, 14> kSharedBelowHome
            = { "", "/.local", "/.cargo", "/.npm", "/go", "/Desktop", "/Downloads", "/Documents", "/Music", "/Pictures",
                  "/Videos", "/Templates", "/Public", "/.local/share" };
        if (std::find(kSharedBelowHome.begin(), kSharedBelowHome.end(), below) != kSharedBelowHome.end())
            return true;
        if (below == "/.dotnet" || below.starts_with("/.dotnet/"))
            return true;
    }
    return false;
}

std::optional<std::string> resolveBundleDirectory(const std::string& path)
{
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    if (auto resolved = resolve(path))
        return resolved;
    if (errno != ENOENT)
        return std::nullopt;
    // Removed while its programs may still run: their links still name it, below whatever
    // ancestor still resolves.
    std::filesystem::path base(withoutTrailingSlashes(std::filesystem::path(path).lexically_normal().native()));
    std::filesystem::path below;
    for (;;) {
        if (auto resolved = resolve(base.string()))
            return below.empty() ? *resolved : (std::filesystem::path(*resolved) / below).string();
        if (errno != ENOENT || base == base.root_path())
            return std::nullopt;
        below = below.empty() ? base.filename() : base.filename() / below;
        base = base.parent_path();
    }
}

std::string_view comparableExecutablePath(std::string_view linkText, bool gone)
{
    if (gone && linkText.size() > kDeletedSuffix.size()
        && linkText.substr(linkText.size() - kDeletedSuffix.size()) == kDeletedSuffix)
        return linkText.substr(0, linkText.size() - kDeletedSuffix.size());
    return linkText;
}

bool isInsideDirectory(std::string_view path, std::string_view directory)
{
    if (directory.empty())
        return false;
    if (directory.back() == '/')
        directory.remove_suffix(1);
    return path.size() > directory.size() + 1 && path.substr(0, directory.size()) == directory
        && path[directory.size()] == '/';
}

std::optional<std::string_view> comparableExecutableAt(int dirfd, const char* name, ProcFileReader& reader)
{
    const auto read = reader.readLink(dirfd, name);
    if (!read)
        return std::nullopt;
    const std::string_view link = *read;
    bool gone = false;
    if (link.ends_with(kDeletedSuffix)) {
        struct stat st { };
        gone = ::fstatat(dirfd, name, &st, 0) == 0 && st.st_nlink == 0;
    }
    return comparableExecutablePath(link, gone);
}

std::optional<MountNamespace> mountNamespaceAt(int dirfd, const char* path)
{
    struct stat st { };
    if (::fstatat(dirfd, path, &st, 0) != 0)
        return std::nullopt;
    return MountNamespace { st.st_dev, st.st_ino };
}

std::optional<std::uint64_t> helperStartTimeAt(int procDirFd, pid_t pid, const HelperCriteria& criteria)
{
    ProcFileReader reader;
    const auto exe = comparableExecutableAt(procDirFd, "exe", reader);
    if (!exe || !isInsideDirectory(*exe, criteria.directory))
        return std::nullopt;
    const auto target = readSignalTarget(pid, procDirFd);
    const auto ns = mountNamespaceAt(procDirFd, "ns/mnt");
    // The same path in another mount namespace (a Flatpak's /app, a private tmpfs) is another
    // file; a zombie has already exited.
    if (!target || !ns || *ns != criteria.mountNamespace || target->stat.state == 'Z'
        || isForbiddenTarget(*target, criteria.sender))
        return std::nullopt;
    return target->stat.startTime;
}

std::unordered_set<pid_t> defaultLookupProcessIDsInBundlePath(const std::string& path)
{
    std::unordered_set<pid_t> found;
    const auto resolved = resolveBundleDirectory(path);
    if (!resolved || isSharedDirectory(*resolved, currentUserPlaces()))
        return found;
    HelperScope scope;
    scope.directories = { *resolved };
    scope.mountNamespace = referenceNamespace(path, *resolved);
    if (!scope.mountNamespace)
        return found;
    for (const auto& [pid, startTime] : findHelpers(scope))
        found.insert(pid);
    return found;
}

} // namespace corvane
