#pragma once

#include "quit/signal_guard.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_set>
#include <vector>

// Finding the helper processes that run from inside an app's own install directory.
namespace corvane {

// Where the user keeps files and programs of every kind: each home (the environment's and the
// account's, which differ under sudo -E or in CI) and the XDG user directories.
struct UserPlaces {
    std::vector<std::string> homes;
    std::vector<std::string> userDirectories; // Desktop, Downloads, ... as user-dirs.dirs names them
};
// The places of the user Corvane runs as, resolved.
UserPlaces currentUserPlaces();
// The directories of a user-dirs.dirs file ($HOME expanded to home); malformed lines are skipped.
std::vector<std::string> parseUserDirs(std::string_view text, const std::string& home);

// Directories that many unrelated programs run from: a scan of one of them would find the
// shell, the compositor and the audio server. Every bin and sbin directory is one, and a
// relative or empty path is refused as well.
bool isSharedDirectory(const std::string& directory, const UserPlaces& places);
// The same with home as the only home.
bool isSharedDirectory(const std::string& directory, const std::string& home);

// An app's own directory from its executable's path: the directory that holds it, or that
// directory's parent when it is a bin, sbin or libexec (/opt/foo/bin/foo -> /opt/foo), since the
// app's helpers then sit beside it in lib/ or share/. Empty for a relative path. Shared
// directories are not refused here.
std::string appDirectoryOfExecutable(std::string_view executable);

// The install directory a bundle path names, spelled as the kernel reports executables: its
// realpath, or, once the directory was removed while its programs still run, the lexically
// normalised path below the nearest ancestor that still resolves. Absent for a relative path.
std::optional<std::string> resolveBundleDirectory(const std::string& path);

// The executable path to compare, from the raw /proc/PID/exe link text: the kernel appends
// " (deleted)" to a removed file, but a file may also be named so; strip it only when gone.
std::string_view comparableExecutablePath(std::string_view linkText, bool executableIsGone);

class ProcFileReader;
// The executable path of name (an exe link) under dirfd, to compare with a directory: raw
// bytes, " (deleted)" taken off only when the file is really gone. Valid until reader's next read.
std::optional<std::string_view> comparableExecutableAt(int dirfd, const char* name, ProcFileReader& reader);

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
