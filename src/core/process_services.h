#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// The kernel's process table as the rest of Corvane sees it. Every query answers "absent"
// (or an empty list) for a process that has vanished or cannot be read; none throws.
namespace corvane {

// Fields of /proc/PID/stat that Corvane uses. The text after the last ')' is parsed, since the
// command name may hold spaces and parentheses.
struct ProcStat {
    char state = '?'; // field 3: R, S, D, Z, T, t, X, I...
    pid_t parentPid = 0; // field 4
    pid_t session = 0; // field 6
    unsigned long flags = 0; // field 9 (PF_KTHREAD marks kernel threads)
    std::uint64_t userTicks = 0; // field 14, clock ticks
    std::uint64_t systemTicks = 0; // field 15, clock ticks
    std::uint64_t startTime = 0; // field 22, clock ticks since boot: with the pid, a process's identity
};

// Parsers of /proc text, pure functions so that they are tested on crafted input.
std::optional<ProcStat> parseProcStat(std::string_view text);
// resident - shared pages of /proc/PID/statm: the anonymous resident pages. Absent for a process
// without an address space (size 0: a zombie or a kernel thread).
std::optional<std::uint64_t> parseStatmAnonymousPages(std::string_view text);
// VmSwap of /proc/PID/status in KiB; absent when the line is missing or malformed.
std::optional<std::uint64_t> parseStatusSwapKiB(std::string_view text);
// Real and effective uid from the "Uid:" line of /proc/PID/status.
struct ProcessUids {
    uid_t real = 0;
    uid_t effective = 0;
};
std::optional<ProcessUids> parseStatusUids(std::string_view text);
// True when /proc/swaps lists at least one device below its header line.
bool parseSwapsHasDevice(std::string_view text);
// Bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string decodeUtf8Lossy(std::string_view bytes);

// Every pid in /proc (numeric entries), in directory order; empty when /proc cannot be read.
std::vector<pid_t> listAllProcessIDs();
// The same, stopping after limit pids.
std::vector<pid_t> listProcessIDs(std::size_t limit);
// readlink of /proc/PID/exe, raw bytes as the kernel gives them (may end in " (deleted)").
std::optional<std::string> processExecutablePathBytes(pid_t pid);
// The same, decoded as UTF-8 with invalid sequences replaced.
std::optional<std::string> processExecutablePath(pid_t pid);
std::optional<ProcStat> readProcStat(pid_t pid);
// Parent pid; absent when unreadable or when the parent is 0 or negative.
std::optional<pid_t> processParentPID(pid_t pid);
std::optional<std::uint64_t> processStartTime(pid_t pid);
// Exists and has not exited: a zombie has, though kill(pid, 0) still succeeds for it.
bool processIsRunning(pid_t pid);
// Whether the process behind procDirFd (an open /proc/PID) has exited, read with stat: only
// once its whole thread group has, since a main thread that called pthread_exit shows state Z
// while the other threads run on.
bool threadGroupExitedAt(int procDirFd, pid_t pid, const ProcStat& stat);
// A thread of that group other than the main one that still runs, or 0: the main thread's exe
// link is unreadable once it has exited, a live thread's still names the executable.
pid_t liveOtherThreadAt(int procDirFd, pid_t pid);

// Cumulative CPU time (ns) and footprint (anonymous resident memory plus swap, bytes).
struct ProcessCounters {
    std::uint64_t userTimeNs = 0;
    std::uint64_t systemTimeNs = 0;
    std::uint64_t footprintBytes = 0;
};
// Fresh reads each call: the CPU clock, statm, and status only while swap is in use. The CPU
// clock gives user plus system time as one figure, reported as userTimeNs (systemTimeNs 0).
std::optional<ProcessCounters> processCounters(pid_t pid);
// Whether /proc/swaps lists a device, i.e. whether VmSwap can be non-zero.
bool swapIsInUse();

// kill(2) with errno left as the call set it (errno is reset to 0 first).
int sendKill(pid_t pid, int signal);
void sleepMicroseconds(std::uint32_t microseconds);

// CLOCK_MONOTONIC in nanoseconds; the time base is therefore 1/1.
std::uint64_t monotonicTicks();
struct Timebase {
    std::uint32_t numerator = 1;
    std::uint32_t denominator = 1;
};
Timebase monotonicTimebase();

} // namespace corvane
