#pragma once

#include "core/file_descriptor.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// The one way Corvane reads a process from /proc: through its directory, opened once, so that
// every file read describes that one process and no newer one that took its pid.
namespace corvane {

// /proc/PID as a directory descriptor; invalid (errno set) when the process is gone.
FileDescriptor openProcessDirectory(pid_t pid);
// The same relative to an open /proc (tests pass a directory of their own).
FileDescriptor openProcessDirectoryAt(int procFd, pid_t pid);
// A pidfd for pid; invalid with errno set: ESRCH when gone, ENOSYS on a kernel without pidfds,
// EINVAL for a thread that is not a thread-group leader.
FileDescriptor openPidfd(pid_t pid);

// Reads small files into one buffer kept between reads: the scan of every process of the
// system allocates nothing per process.
class ProcFileReader final {
public:
    // Files are cut at limit bytes; no /proc file Corvane reads comes near it.
    explicit ProcFileReader(std::size_t limit = std::size_t { 1 } << 20)
        : limit_(limit)
    {
    }

    // Where a file's text ends. A read that fills less than it asked for has reached the end
    // of a regular file and of the one-record /proc files (stat, cgroup); for those, the
    // read that would return nothing is a system call saved per file.
    enum class End { emptyRead, shortRead };
    // The text of dirfd/name (dirfd may be AT_FDCWD with an absolute name), valid until the
    // next read; absent when it cannot be opened or read.
    std::optional<std::string_view> read(int dirfd, const char* name, End end = End::emptyRead);
    // readlinkat's raw bytes, valid until the next call; absent when unreadable or too long.
    std::optional<std::string_view> readLink(int dirfd, const char* name);

private:
    std::string buffer_;
    std::size_t limit_;
};

// One-off reads, each into a string of its own.
std::optional<std::string> readProcFileAt(int dirfd, const char* name);
std::optional<std::string> readProcLinkAt(int dirfd, const char* name);

} // namespace corvane
