// One resource sample of one process (CPU time and footprint), cached against a fresh open and
// read of /proc/PID/stat and /proc/PID/statm, over a population of sleeping children.
#include "bench/median_ratio_reporter.h"
#include "core/process_services.h"
#include "sampling/process_counter_reader.h"
#include "sampling/resource_monitor.h"

#include <array>
#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::vector<pid_t> gChildren;

void spawnSleepers(int count)
{
    char program[] = "/bin/sleep";
    char duration[] = "3600";
    char* argv[] = { program, duration, nullptr };
    for (int i = 0; i < count; ++i) {
        pid_t pid = -1;
        if (::posix_spawn(&pid, program, nullptr, nullptr, argv, environ) == 0)
            gChildren.push_back(pid);
    }
}

void stopSleepers()
{
    for (const pid_t pid : gChildren)
        ::kill(pid, SIGKILL);
    for (const pid_t pid : gChildren)
        ::waitpid(pid, nullptr, 0);
}

std::size_t readWhole(const std::string& path, std::array<char, 4096>& buffer)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    ::close(fd);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// What top and htop do: open, read and close stat and statm for every sample.
void BM_FreshStatStatm(benchmark::State& state)
{
    std::array<char, 4096> buffer {};
    std::size_t i = 0;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    for (auto _ : state) {
        const pid_t pid = gChildren[i++ % gChildren.size()];
        const std::string base = "/proc/" + std::to_string(pid) + "/";
        const auto statLength = readWhole(base + "stat", buffer);
        const auto stat = corvane::parseProcStat(std::string_view(buffer.data(), statLength));
        const auto statmLength = readWhole(base + "statm", buffer);
        const auto pages = corvane::parseStatmAnonymousPages(std::string_view(buffer.data(), statmLength));
        if (!stat || !pages)
            state.SkipWithError("a sleeper vanished");
        benchmark::DoNotOptimize(stat->userTicks + stat->systemTicks + *pages * static_cast<std::uint64_t>(pageSize));
    }
}

void BM_CachedSample(benchmark::State& state)
{
    corvane::ProcessCounterReader reader;
    for (const pid_t pid : gChildren)
        reader.read(pid); // descriptors opened once, as between two list refreshes
    std::size_t i = 0;
    for (auto _ : state) {
        const auto counters = reader.read(gChildren[i++ % gChildren.size()]);
        if (!counters)
            state.SkipWithError("a sleeper vanished");
        benchmark::DoNotOptimize(counters);
    }
}

void BM_MonitorSample(benchmark::State& state)
{
    corvane::ResourceMonitor monitor;
    for (const pid_t pid : gChildren)
        monitor.sampleProcess(pid);
    std::size_t i = 0;
    for (auto _ : state) {
        const auto usage = monitor.sampleProcess(gChildren[i++ % gChildren.size()]);
        if (!usage)
            state.SkipWithError("a sleeper vanished");
        benchmark::DoNotOptimize(usage);
    }
}

BENCHMARK(BM_FreshStatStatm)->Repetitions(9)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CachedSample)->Repetitions(9)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MonitorSample)->Repetitions(9)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const char* count = std::getenv("CORVANE_BENCH_SLEEPERS");
    spawnSleepers(count != nullptr ? std::atoi(count) : 200);
    if (gChildren.empty())
        return 1;
    corvane::bench::MedianRatioReporter reporter(
        { { "BM_CachedSample", "BM_FreshStatStatm" }, { "BM_MonitorSample", "BM_FreshStatStatm" } });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    stopSleepers();
    return 0;
}
