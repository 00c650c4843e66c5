#include "sampling/resource_monitor.h"

#include "core/process_services.h"
#include "sampling/process_counter_reader.h"

#include <utility>

namespace corvane {
namespace {

// Read once for the whole process; a function-local static is safe against a racing first use.
ResourceMonitor::Timebase processTimebase()
{
    static const ResourceMonitor::Timebase base = [] {
        const auto platform = monotonicTimebase();
        return ResourceMonitor::Timebase { platform.numerator, platform.denominator };
    }();
    return base;
}

} // namespace

ResourceMonitor::ResourceMonitor()
    : reader_(std::make_shared<ProcessCounterReader>())
    , counters_([reader = reader_](pid_t pid) { return reader->read(pid); })
    , ticks_(monotonicTicks)
    , timebase_(processTimebase())
{
}

ResourceMonitor::ResourceMonitor(CounterSource counters, TickClock ticks)
    : ResourceMonitor(std::move(counters), std::move(ticks), Timebase {})
{
}

ResourceMonitor::ResourceMonitor(CounterSource counters, TickClock ticks, Timebase timebase)
    : counters_(std::move(counters))
    , ticks_(std::move(ticks))
    , timebase_(timebase)
{
}

std::optional<ResourceUsage> ResourceMonitor::sample(pid_t pid)
{
    const auto counters = counters_(pid);
    if (!counters)
        return std::nullopt; // the previous snapshot, if any, stays for the next success
    const std::uint64_t now = ticks_();

    ResourceUsage usage;
    if (const auto it = snapshots_.find(pid); it != snapshots_.end()) {
        const Snapshot& last = it->second;
        // Lower counters, or another instance, mean a new process under a reused pid: its
        // first sample, not a huge or negative rate.
        const bool sameProcess = counters->instance == last.instance && counters->userTime >= last.userTime
            && counters->systemTime >= last.systemTime && now >= last.wallTime;
        if (sameProcess && timebase_.denominator != 0) {
            const std::uint64_t cpuDelta
                = (counters->userTime - last.userTime) + (counters->systemTime - last.systemTime);
            const double elapsed = static_cast<double>(now - last.wallTime) * static_cast<double>(timebase_.numerator)
                / static_cast<double>(timebase_.denominator);
            usage.cpuPercent = elapsed > 0 ? static_cast<double>(cpuDelta) / elapsed * 100.0 : 0.0;
        }
    }
    snapshots_[pid]
        = Snapshot { counters->userTime, counters->systemTime, now, counters->physFootprint, counters->instance };
    usage.memoryMB = static_cast<double>(counters->physFootprint) / 1024.0 / 1024.0;
    return usage;
}

std::unordered_map<pid_t, ResourceUsage> ResourceMonitor::sampleProcesses(const std::vector<pid_t>& pids)
{
    std::unordered_map<pid_t, ResourceUsage> usage;
    for (const pid_t pid : pids) {
        if (const auto one = sample(pid))
            usage[pid] = *one; // a pid listed twice: the second sample replaces the first
    }
    return usage;
}

std::optional<ResourceUsage> ResourceMonitor::sampleProcess(pid_t pid)
{
    return sample(pid);
}

void ResourceMonitor::pruneSnapshots(const std::unordered_set<pid_t>& keep)
{
    std::erase_if(snapshots_, [&keep](const auto& entry) { return !keep.contains(entry.first); });
    if (reader_)
        reader_->retainOnly(keep);
}

} // namespace corvane
