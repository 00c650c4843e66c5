#pragma once

// A process's CPU time, wake-ups and footprint as /proc tells them, for the benchmarks that
// measure a program from outside over an interval.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace corvane::bench {

struct ProcessCounters {
    double cpuSeconds = 0; // on a CPU, every thread
    std::map<std::string, long long> switches; // voluntary context switches per thread id
};

inline long long voluntarySwitches(const std::filesystem::path& status)
{
    std::ifstream in(status);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
            return std::stoll(line.substr(line.find(':') + 1));
        }
    }
    return 0;
}

inline ProcessCounters counters(pid_t pid)
{
    ProcessCounters out;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        // schedstat's first field: nanoseconds on a CPU, finer than stat's clock ticks.
        std::ifstream schedstat(task.path() / "schedstat");
        double onCpuNs = 0;
        schedstat >> onCpuNs;
        out.cpuSeconds += onCpuNs / 1e9;
        out.switches[task.path().filename().string()] = voluntarySwitches(task.path() / "status");
    }
    return out;
}

// Wake-ups between two snapshots: of the threads in the second, counted from zero for a
// thread that started in between.
inline long long wakeupsBetween(
    const ProcessCounters& before, const ProcessCounters& after, const std::string& onlyThread = {})
{
    long long total = 0;
    for (const auto& [thread, switches] : after.switches) {
        if (!onlyThread.empty() && thread != onlyThread) {
            continue;
        }
        const auto earlier = before.switches.find(thread);
        total += switches - (earlier != before.switches.end() ? earlier->second : 0);
    }
    return total;
}

// Anonymous resident memory plus swap, in MiB: statm's resident minus shared, plus VmSwap.
inline double footprintMiB(pid_t pid)
{
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    long long size = 0;
    long long resident = 0;
    long long shared = 0;
    statm >> size >> resident >> shared;
    double bytes = static_cast<double>(resident - shared) * static_cast<double>(::sysconf(_SC_PAGESIZE));
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmSwap:", 0) == 0) {
            bytes += std::stod(line.substr(7)) * 1024.0;
        }
    }
    return bytes / (1024.0 * 1024.0);
}

} // namespace corvane::bench
