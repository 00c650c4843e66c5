#include "quit/signal_guard.h"

#include "core/file_descriptor.h"
#include "core/proc_reader.h"
#include "quit/app_quitter.h"
#include "quit/process_identity.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace corvane {
namespace {

constexpr unsigned long kKernelThreadFlag = 0x00200000; // PF_KTHREAD

int fail(int error)
{
    errno = error;
    return -1;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

std::optional<SignalTarget> readSignalTarget(pid_t pid, int dirfd)
{
    const auto statText = readProcFileAt(dirfd, "stat");
    const auto stat = statText ? parseProcStat(*statText) : std::nullopt;
    const auto status = readProcFileAt(dirfd, "status");
    if (!stat || !status)
        return std::nullopt;
    SignalTarget target;
    target.pid = pid;
    target.stat = *stat;
    target.uids = parseStatusUids(*status);
    struct stat exe { };
    struct stat own { };
    target.runsOwnBinary
        = ::fstatat(dirfd, "exe", &exe, 0) == 0 && ::stat("/proc/self/exe", &own) == 0 && sameFile(exe, own);
    return target;
}

bool isForbiddenTarget(const SignalTarget& target, const SignalSender& sender)
{
    if (target.pid <= 1 || target.pid == sender.self || sender.ancestors.contains(target.pid))
        return true;
    if (!target.uids || target.uids->real != sender.uid || target.uids->effective != sender.uid)
        return true;
    if ((target.stat.flags & kKernelThreadFlag) != 0)
        return true;
    return target.runsOwnBinary;
}

SignalSender currentSender()
{
    SignalSender sender;
    sender.self = ::getpid();
    sender.uid = ::getuid();
    pid_t pid = ::getppid();
    // The chain ends at init; the bound only guards against a corrupt or cyclic read.
    for (int depth = 0; pid > 1 && depth < 256; ++depth) {
        if (!sender.ancestors.insert(pid).second)
            break;
        pid = processParentPID(pid).value_or(0);
    }
    return sender;
}

namespace {

// Signals pid once every rule holds: the pidfd (given, else opened here) and the /proc
// directory are of one process, isIdentified accepts it, and it is no forbidden target.
template <typename IsIdentified> int signalIdentified(pid_t pid, int signal, int givenPidfd, IsIdentified isIdentified)
{
    // pid 0 and negative pids address process groups and "everything": never from here.
    if (pid <= 1)
        return fail(EPERM);
    const FileDescriptor dirfd = openProcessDirectory(pid);
    if (!dirfd.valid())
        return fail(errno == ENOENT ? ESRCH : errno);

    // Opened after the directory and checked through it: if the directory still reads, the
    // pidfd refers to the same process (the order procps settled on). A given pidfd was
    // opened while its process was identified and refers to it for good.
    const FileDescriptor opened = givenPidfd >= 0 ? FileDescriptor() : openPidfd(pid);
    const int pidfd = givenPidfd >= 0 ? givenPidfd : opened.get();
    const bool havePidfd = pidfd >= 0;
    if (!havePidfd && errno != ENOSYS)
        return fail(errno); // ESRCH: gone; EINVAL: a thread id, never signalled as a process

    const auto target = readSignalTarget(pid, dirfd.get());
    if (!target)
        return fail(ESRCH);
    // The process that was identified has ended; its pid now belongs to someone else.
    if (!isIdentified(*target, pidfd))
        return fail(ESRCH);
    if (isForbiddenTarget(*target, currentSender()))
        return fail(EPERM);

    if (havePidfd) {
        errno = 0;
        return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
    }
    // No pidfds in this kernel: the raw pid, but only while the directory still reads.
    const auto again = readProcFileAt(dirfd.get(), "stat");
    const auto stat = again ? parseProcStat(*again) : std::nullopt;
    if (!stat || stat->startTime != target->stat.startTime)
        return fail(ESRCH);
    return sendKill(pid, signal);
}

} // namespace

int defaultSendSignal(pid_t pid, int signal)
{
    return signalIdentified(pid, signal, -1, [pid](const SignalTarget& target, int pidfd) {
        return matchesRecordedIdentity(pid, target.stat.startTime, pidfd);
    });
}

int sendSignalToProcess(pid_t pid, std::uint64_t startTime, int signal, int pidfd)
{
    return signalIdentified(pid, signal, pidfd, [pid, startTime](const SignalTarget& target, int fd) {
        return target.stat.startTime == startTime && matchesRecordedPidfd(pid, startTime, fd);
    });
}

int signalProcess(const ProcessHandle& process, int signal)
{
    if (process.startTime) {
        return sendSignalToProcess(process.pid, *process.startTime, signal, process.pidfd);
    }
    return defaultSendSignal(process.pid, signal);
}

bool processExists(const ProcessHandle& process)
{
    if (!process.startTime) {
        return defaultProcessExists(process.pid);
    }
    const pid_t pid = process.pid;
    const FileDescriptor dir = openProcessDirectory(pid);
    const auto text = dir.valid() ? readProcFileAt(dir.get(), "stat") : std::nullopt;
    const auto stat = text ? parseProcStat(*text) : std::nullopt;
    if (!stat) {
        // Unreadable is not gone (hidepid): the signal probe decides.
        errno = 0;
        return pid > 1 && !(sendKill(pid, 0) != 0 && errno == ESRCH);
    }
    return stat->startTime == *process.startTime && !threadGroupExitedAt(dir.get(), pid, *stat);
}

bool defaultProcessExists(pid_t pid)
{
    if (pid < 1)
        return false;
    errno = 0;
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return false;
    // kill() still succeeds for a zombie, and for a newer process that took a freed pid.
    const FileDescriptor dir = openProcessDirectory(pid);
    const auto text = dir.valid() ? readProcFileAt(dir.get(), "stat") : std::nullopt;
    const auto stat = text ? parseProcStat(*text) : std::nullopt;
    if (!stat) {
        errno = 0;
        return !(::kill(pid, 0) != 0 && errno == ESRCH);
    }
    // A main thread that has exited shows Z while the other threads run on.
    if (threadGroupExitedAt(dir.get(), pid, *stat))
        return false;
    if (!matchesRecordedIdentity(pid, stat->startTime))
        return false;
    return true;
}

void defaultSleep(std::uint32_t microseconds)
{
    sleepMicroseconds(microseconds);
}

} // namespace corvane
