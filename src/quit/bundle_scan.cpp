#include "quit/bundle_scan.h"

#include "core/process_services.h"
#include "quit/app_quitter.h"
#include "quit/process_identity.h"
#include "quit/signal_guard.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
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

std::string resolvedHome()
{
    std::string home;
    if (const char* env = std::getenv("HOME"); env != nullptr && *env != '\0') {
        home = env;
    } else {
        std::array<char, 4096> buffer {};
        passwd entry {};
        passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
            home = found->pw_dir;
    }
    if (home.empty())
        return home;
    return resolve(home).value_or(home);
}

// One component named prefix followed by anything: "/usr/lib*" holds /usr/lib64, /usr/lib32.
bool isComponentWithPrefix(std::string_view path, std::string_view prefix)
{
    return path.substr(0, prefix.size()) == prefix && path.find('/', prefix.size()) == std::string_view::npos;
}

struct MountNamespace {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const MountNamespace&) const = default;
};

std::optional<MountNamespace> mountNamespaceAt(int dirfd, const char* path)
{
    struct stat st { };
    if (::fstatat(dirfd, path, &st, 0) != 0)
        return std::nullopt;
    return MountNamespace { st.st_dev, st.st_ino };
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

bool executableIsGone(pid_t pid)
{
    const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
    struct stat st { };
    return ::stat(exe.c_str(), &st) == 0 && st.st_nlink == 0;
}

} // namespace

bool isSharedDirectory(std::string_view resolvedPath, std::string_view home)
{
    static constexpr std::array<std::string_view, 18> kShared
        = { "/", "/usr", "/usr/bin", "/usr/sbin", "/usr/local", "/usr/local/bin", "/usr/share", "/usr/games", "/bin",
              "/sbin", "/opt", "/snap", "/snap/bin", "/app", "/app/bin", "/tmp", "/var/lib/flatpak", "/usr/libexec" };
    if (resolvedPath.empty())
        return true;
    for (const auto shared : kShared) {
        if (resolvedPath == shared)
            return true;
    }
    if (isComponentWithPrefix(resolvedPath, "/usr/lib") || isComponentWithPrefix(resolvedPath, "/lib"))
        return true;
    if (!home.empty()) {
        const std::string h(home);
        if (resolvedPath == h || resolvedPath == h + "/.local" || resolvedPath == h + "/.local/bin")
            return true;
    }
    return false;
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

std::unordered_set<pid_t> defaultLookupProcessIDsInBundlePath(const std::string& path)
{
    std::unordered_set<pid_t> found;
    if (path.empty())
        return found;
    const auto resolved = resolve(path);
    if (!resolved || isSharedDirectory(*resolved, resolvedHome()))
        return found;
    const auto reference = referenceNamespace(path, *resolved);
    if (!reference)
        return found;

    const int procfd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procfd < 0)
        return found;
    const SignalSender sender = currentSender();
    std::array<char, PATH_MAX> buffer; // reused for every process: no zeroing, no allocation
    for (const pid_t pid : listProcessIDs(kMaxScannedProcesses)) {
        // One readlink per process, relative to /proc; everything else only for the few that match.
        std::array<char, 32> name;
        std::snprintf(name.data(), name.size(), "%d/exe", static_cast<int>(pid));
        const ssize_t n = ::readlinkat(procfd, name.data(), buffer.data(), buffer.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size())
            continue;
        const std::string_view link(buffer.data(), static_cast<std::size_t>(n));
        const bool mayBeDeleted = link.ends_with(kDeletedSuffix);
        const auto exe = comparableExecutablePath(link, mayBeDeleted && executableIsGone(pid));
        if (!isInsideDirectory(exe, *resolved))
            continue;

        const std::string dir = "/proc/" + std::to_string(pid);
        const int dirfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirfd < 0)
            continue;
        const auto target = readSignalTarget(pid, dirfd);
        const auto ns = mountNamespaceAt(dirfd, "ns/mnt");
        ::close(dirfd);
        // The same path in another mount namespace (a Flatpak's /app, a private tmpfs) is
        // another file; a zombie has already exited.
        if (!target || !ns || *ns != *reference || target->stat.state == 'Z' || isForbiddenTarget(*target, sender))
            continue;
        recordProcessIdentity(pid, target->stat.startTime);
        found.insert(pid);
    }
    ::close(procfd);
    return found;
}

} // namespace corvane
