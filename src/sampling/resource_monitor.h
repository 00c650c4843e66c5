#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvane {

struct ResourceUsage {
    double cpuPercent = 0.0; // percent of one core since this monitor's previous sample of the process
    double memoryMB = 0.0; // footprint in mebibytes
};

class ProcessCounterReader;

// Per-process CPU rate and footprint from cumulative counters. Keeps one snapshot per pid
// between calls; figures are never rounded or capped here.
class ResourceMonitor {
public:
    struct Counters {
        std::uint64_t userTime = 0; // ns
        std::uint64_t systemTime = 0; // ns
        std::uint64_t physFootprint = 0; // bytes
        // Which process the counters came from, when the source can tell: a change under the
        // same pid (0 = unknown) means a new process, measured from a first sample.
        std::uint64_t instance = 0;
    };
    using CounterSource = std::function<std::optional<Counters>(pid_t)>;
    using TickClock = std::function<std::uint64_t()>;
    struct Timebase {
        std::uint32_t numerator = 1;
        std::uint32_t denominator = 1;
    };

    // The Linux process services and the monotonic clock.
    ResourceMonitor();
    // Ticks are nanoseconds (time base 1/1) unless a time base is given.
    ResourceMonitor(CounterSource counters, TickClock ticks);
    ResourceMonitor(CounterSource counters, TickClock ticks, Timebase timebase);

    std::unordered_map<pid_t, ResourceUsage> sampleProcesses(const std::vector<pid_t>& pids);
    std::optional<ResourceUsage> sampleProcess(pid_t pid);
    void pruneSnapshots(const std::unordered_set<pid_t>& keep);

    struct Snapshot {
        std::uint64_t userTime = 0;
        std::uint64_t systemTime = 0;
        std::uint64_t wallTime = 0;
        std::uint64_t physFootprint = 0;
        std::uint64_t instance = 0;
    };
    [[nodiscard]] const std::unordered_map<pid_t, Snapshot>& snapshots() const { return snapshots_; }

private:
    std::optional<ResourceUsage> sample(pid_t pid);

    std::shared_ptr<ProcessCounterReader> reader_; // the default source's descriptor cache
    CounterSource counters_;
    TickClock ticks_;
    Timebase timebase_;
    std::unordered_map<pid_t, Snapshot> snapshots_;
};

} // namespace corvane
