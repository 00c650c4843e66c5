// The helper scan of a force quit over a full process table (about 4,000 processes), against
// `ps -eo pid,exe` over the same table, run from this binary.
#include "bench/median_ratio_reporter.h"
#include "core/process_services.h"
#include "quit/app_quitter.h"

#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::vector<pid_t> gChildren;
fs::path gRoot;
std::string gBundle;
std::size_t gExpectedHelpers = 0;

pid_t spawn(const std::string& program, std::vector<std::string> args, int stdoutFd = -1)
{
    std::vector<char*> argv { const_cast<char*>(program.c_str()) };
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Fills the table with forked children that wait to be killed, up to target processes.
void populate(std::size_t target)
{
    gRoot = fs::temp_directory_path() / ("corvane-scan-bench-" + std::to_string(::getpid()));
    fs::create_directories(gRoot / "App" / "bin");
    fs::create_directories(gRoot / "App-2");
    fs::copy_file("/bin/sleep", gRoot / "App" / "bin" / "helper");
    fs::copy_file("/bin/sleep", gRoot / "App-2" / "helper");
    gBundle = (gRoot / "App").string();
    for (const auto& program :
        { gRoot / "App" / "bin" / "helper", gRoot / "App" / "bin" / "helper", gRoot / "App-2" / "helper" }) {
        if (const pid_t pid = spawn(program.string(), { "3600" }); pid > 0)
            gChildren.push_back(pid);
    }
    gExpectedHelpers = 2;
    std::size_t present = corvane::listAllProcessIDs().size();
    while (present < target) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (;;)
                ::pause();
        }
        if (pid < 0)
            break;
        gChildren.push_back(pid);
        ++present;
    }
}

void depopulate()
{
    for (const pid_t pid : gChildren)
        ::kill(pid, SIGKILL);
    for (const pid_t pid : gChildren)
        ::waitpid(pid, nullptr, 0);
    fs::remove_all(gRoot);
}

void BM_BundleScan(benchmark::State& state)
{
    for (auto _ : state) {
        const auto found = corvane::defaultLookupProcessIDsInBundlePath(gBundle);
        if (found.size() != gExpectedHelpers)
            state.SkipWithError("the scan missed a helper or matched the lookalike");
        benchmark::DoNotOptimize(found);
    }
    state.counters["processes"] = static_cast<double>(corvane::listAllProcessIDs().size());
}

// The floor: listing the table and one readlink per process, nothing else.
void BM_ReadlinkFloor(benchmark::State& state)
{
    char buffer[4096];
    char name[32];
    for (auto _ : state) {
        std::size_t total = 0;
        for (const pid_t pid : corvane::listAllProcessIDs()) {
            std::snprintf(name, sizeof name, "/proc/%d/exe", static_cast<int>(pid));
            const ssize_t n = ::readlink(name, buffer, sizeof buffer);
            total += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        benchmark::DoNotOptimize(total);
    }
}

void BM_ListProcessIDs(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(corvane::listAllProcessIDs());
}

void BM_PsPidExe(benchmark::State& state)
{
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (auto _ : state) {
        const pid_t pid = spawn("/usr/bin/ps", { "-eo", "pid,exe" }, devNull);
        if (pid < 0 || ::waitpid(pid, nullptr, 0) != pid)
            state.SkipWithError("ps did not run");
    }
    ::close(devNull);
}

BENCHMARK(BM_BundleScan)->Repetitions(9)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadlinkFloor)->Repetitions(9)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListProcessIDs)->Repetitions(9)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PsPidExe)->Repetitions(9)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const char* target = std::getenv("CORVANE_BENCH_PROCESSES");
    populate(target != nullptr ? static_cast<std::size_t>(std::atol(target)) : 4000);
    corvane::bench::MedianRatioReporter reporter({ { "BM_BundleScan", "BM_PsPidExe" },
        { "BM_BundleScan", "BM_ReadlinkFloor" }, { "BM_ListProcessIDs", "BM_BundleScan" } });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    depopulate();
    return 0;
}
