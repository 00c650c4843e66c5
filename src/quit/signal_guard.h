#pragma once

#include "core/process_services.h"
#include "core/running_application.h"

#include <cstdint>
#include <optional>
#include <sys/types.h>
#include <unordered_set>

// The rules that keep a signal from reaching a process the user did not mean.
namespace corvane {

// What was read about a would-be target through its /proc directory.
struct SignalTarget {
    pid_t pid = 0;
    ProcStat stat;
    std::optional<ProcessUids> uids; // absent when the owner could not be read
    bool runsOwnBinary = false; // its executable is the very file Corvane runs from
};

// Corvane's own side of the comparison.
struct SignalSender {
    pid_t self = 0;
    uid_t uid = 0;
    std::unordered_set<pid_t> ancestors;
};

// pid <= 1, Corvane itself and its ancestors, another user's process (real or effective uid),
// a kernel thread, a process running Corvane's own binary.
bool isForbiddenTarget(const SignalTarget& target, const SignalSender& sender);

// This process, its real uid and its chain of parents.
SignalSender currentSender();

// Reads a target through procDirFd, an open /proc/PID directory; absent once that process is
// gone (the directory never starts describing a newer process with the same pid).
std::optional<SignalTarget> readSignalTarget(pid_t pid, int procDirFd);

// Signals the process that started at startTime under pid, and no other, whatever was
// identified under that pid since: the rules of defaultSendSignal with this start time in
// place of the latest one recorded. pidfd: one the caller opened for that very process, or -1
// to have one opened here. 0, or -1 with errno: ESRCH once that process has ended, EPERM for
// a forbidden target.
int sendSignalToProcess(pid_t pid, std::uint64_t startTime, int signal, int pidfd = -1);

// The one signaller of the quit engine: sendSignalToProcess for a handle that knows its start
// time, else defaultSendSignal (the identity recorded for the pid).
int signalProcess(const ProcessHandle& process, int signal);
// Whether the process of the handle still runs: gone once its start time differs, its thread
// group has exited (a zombie) or its pid is free; without a start time, defaultProcessExists.
bool processExists(const ProcessHandle& process);

} // namespace corvane
