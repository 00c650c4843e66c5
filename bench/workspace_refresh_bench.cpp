// A popover refresh (regular plus background listing) over about 300 running apps, each a
// real process alone in its own app unit, against one full /proc pass reading every stat.
#include "bench/app_unit_population.h"
#include "core/process_services.h"
#include "discovery/process_monitor.h"
#include "linux/workspace/linux_workspace.h"
#include "ports/collator.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace corvane;

constexpr int appCount = 300;

class ByteCollator final : public Collator {
public:
    [[nodiscard]] int compare(std::string_view a, std::string_view b) const override { return a.compare(b); }
    [[nodiscard]] bool contains(std::string_view text, std::string_view needle) const override
    {
        return text.find(needle) != std::string_view::npos;
    }
};

// Every third entry is NoDisplay: a background app whose parent the refresh looks up.
bench::AppUnitPopulation& population()
{
    static bench::AppUnitPopulation instance(
        std::filesystem::temp_directory_path() / ("corvane-bench-" + std::to_string(::getpid())), appCount);
    return instance;
}

std::shared_ptr<LinuxWorkspace> makeWorkspace()
{
    LinuxWorkspaceOptions options;
    options.applicationDirs = { population().dir() };
    options.useX11 = false;
    options.useDBus = false;
    options.maxListAge = std::chrono::hours(1); // the cached case; rebuilds are timed apart
    return std::make_shared<LinuxWorkspace>(options);
}

void BM_PopoverRefresh(benchmark::State& state)
{
    auto workspace = makeWorkspace();
    const ProcessMonitor monitor(workspace, std::make_shared<ByteCollator>(), std::string(corvaneBundleIdentifier));
    if (workspace->runningApplications().size() < appCount) {
        state.SkipWithError("app units cannot be made here");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(monitor.getRunningApps(false));
        benchmark::DoNotOptimize(monitor.getBackgroundApps());
    }
    state.counters["apps"] = static_cast<double>(workspace->runningApplications().size());
}
BENCHMARK(BM_PopoverRefresh)->Unit(benchmark::kMillisecond);

// The list rebuilt from /proc (as after an event or once the cache aged), then the refresh.
void BM_PopoverRefreshAfterRebuild(benchmark::State& state)
{
    auto workspace = makeWorkspace();
    const ProcessMonitor monitor(workspace, std::make_shared<ByteCollator>(), std::string(corvaneBundleIdentifier));
    for (auto _ : state) {
        workspace->refresh();
        benchmark::DoNotOptimize(monitor.getRunningApps(false));
        benchmark::DoNotOptimize(monitor.getBackgroundApps());
    }
}
BENCHMARK(BM_PopoverRefreshAfterRebuild)->Unit(benchmark::kMillisecond);

// Baseline: one full pass reading stat for every pid.
void BM_BaselineFullStatPass(benchmark::State& state)
{
    (void)population();
    for (auto _ : state) {
        std::size_t read = 0;
        for (const pid_t pid : listAllProcessIDs()) {
            read += readProcStat(pid).has_value() ? 1 : 0;
        }
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_BaselineFullStatPass)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
