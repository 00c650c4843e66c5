#pragma once

#include "quit/signal_guard.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_set>

// Finding the helper processes that run from inside an app's own install directory.
namespace corvane {

// Directories that many unrelated programs run from: a scan of one of them would find the
// shell, the compositor and the audio server. Every bin and sbin directory is one, and a
// relative or empty path is refused as well.
// home is the user's home directory.
bool isSharedDirectory(const std::string& directory, const std::string& home);

// The install directory a bundle path names, spelled as the kernel reports executables: its
// realpath, or, once the directory was removed while its programs still run, the lexically
// normalised path below the nearest ancestor that still resolves. Absent for a relative path.
std::optional<std::string> resolveBundleDirectory(const std::string& path);

// The executable path to compare, from the raw /proc/PID/exe link text: the kernel appends
// " (deleted)" to a removed file, but a file may also be named so; strip it only when gone.
std::string_view comparableExecutablePath(std::string_view linkText, bool executableIsGone);

// True when path lies strictly below directory, compared byte by byte at a component boundary:
// "/opt/foo" holds "/opt/foo/lib/x" but not "/opt/foobar/x".
bool isInsideDirectory(std::string_view path, std::string_view directory);

struct MountNamespace {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const MountNamespace&) const = default;
};

// The mount namespace behind a ns/mnt link, e.g. (AT_FDCWD, "/proc/self/ns/mnt").
std::optional<MountNamespace> mountNamespaceAt(int dirfd, const char* path);

// What a process must show to count as a helper of one app.
struct HelperCriteria {
    std::string directory; // as from resolveBundleDirectory
    MountNamespace mountNamespace;
    SignalSender sender;
};

// The start time to record for the process behind procDirFd (an open /proc/PID directory) when
// it is a helper by criteria. Path and identity are both read through that one directory: if
// the pid changed hands before it was opened, the newcomer is judged by its own executable.
std::optional<std::uint64_t> helperStartTimeAt(int procDirFd, pid_t pid, const HelperCriteria& criteria);

} // namespace corvane
