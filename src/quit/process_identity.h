#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

// What Corvane identified, remembered so that a signal reaches only that process. A pid alone
// can be reused by an unrelated process the moment its owner is reaped; the pid together with
// its start time cannot. Process-wide and thread-safe, because the signal function receives
// nothing but a pid; the tables are small and bounded (stale entries are swept when full).
namespace corvane {

// Records that pid was identified with this start time (field 22 of /proc/PID/stat);
// defaultSendSignal then signals pid only while it is still that process.
void recordProcessIdentity(pid_t pid, std::uint64_t startTime);
std::optional<std::uint64_t> recordedStartTime(pid_t pid);
void forgetProcessIdentity(pid_t pid);

// Whether pid is still the process recorded for it: the same start time and, where the kernel
// gives pidfds unique inodes (pidfs, Linux 6.9), the same pidfd inode; start times count in
// clock ticks, so a pid reused within one tick has the same start time. True when nothing is
// recorded for pid. pidfd is one the caller opened for pid, or -1 to have one opened here.
bool matchesRecordedIdentity(pid_t pid, std::uint64_t currentStartTime, int pidfd = -1);

// False only when the process recorded for pid with this same start time has another pidfd
// inode than pidfd's (a reuse within one clock tick, told apart on pidfs); other records of
// pid are no matter here. pidfd: open for pid, or -1 to have one opened here.
bool matchesRecordedPidfd(pid_t pid, std::uint64_t startTime, int pidfd = -1);

// The main process of the app installed in bundlePath: the bundle scan then requires helpers
// to share that process's mount namespace (else Corvane's own).
void recordBundleOwner(const std::string& bundlePath, pid_t mainPid);
std::optional<pid_t> recordedBundleOwner(const std::string& bundlePath);

} // namespace corvane
