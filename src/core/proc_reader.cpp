#include "core/proc_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace corvane {

FileDescriptor openProcessDirectoryAt(int procFd, pid_t pid)
{
    if (pid < 1) {
        errno = ESRCH;
        return FileDescriptor();
    }
    std::array<char, 16> name {};
    std::snprintf(name.data(), name.size(), "%d", static_cast<int>(pid));
    return FileDescriptor(::openat(procFd, name.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

FileDescriptor openProcessDirectory(pid_t pid)
{
    FileDescriptor proc(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!proc.valid())
        return proc;
    return openProcessDirectoryAt(proc.get(), pid);
}

FileDescriptor openPidfd(pid_t pid)
{
    if (pid < 1) {
        errno = ESRCH;
        return FileDescriptor();
    }
#ifdef SYS_pidfd_open
    return FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
    errno = ENOSYS;
    return FileDescriptor();
#endif
}

std::optional<std::string_view> ProcFileReader::read(int dirfd, const char* name, End end)
{
    const FileDescriptor fd(::openat(dirfd, name, O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return std::nullopt;
    if (buffer_.size() < 4096)
        buffer_.resize(4096);
    std::size_t size = 0;
    while (size < limit_) {
        if (size == buffer_.size())
            buffer_.resize(std::min(buffer_.size() * 2, limit_));
        const ssize_t n = ::read(fd.get(), buffer_.data() + size, buffer_.size() - size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        const bool filled = size + static_cast<std::size_t>(n) == buffer_.size();
        size += static_cast<std::size_t>(n);
        if (end == End::shortRead && !filled)
            break;
    }
    return std::string_view(buffer_.data(), size);
}

std::optional<std::string_view> ProcFileReader::readLink(int dirfd, const char* name)
{
    if (buffer_.size() < PATH_MAX)
        buffer_.resize(PATH_MAX);
    const ssize_t n = ::readlinkat(dirfd, name, buffer_.data(), buffer_.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer_.size())
        return std::nullopt;
    return std::string_view(buffer_.data(), static_cast<std::size_t>(n));
}

std::optional<std::string> readProcFileAt(int dirfd, const char* name)
{
    ProcFileReader reader;
    const auto text = reader.read(dirfd, name);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

std::optional<std::string> readProcLinkAt(int dirfd, const char* name)
{
    ProcFileReader reader;
    const auto text = reader.readLink(dirfd, name);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

} // namespace corvane
