// The tray program under real activity, each figure against a baseline measured over the same
// interval on the same private desktop:
// - popup closed, an X client opened and closed every 2 s, 300 apps: CPU and wake-ups over
//   60 s against a minimal Qt tray program running alongside;
// - popup open at 3,000 apps: CPU over 30 s against the floor, a process reading stat and
//   statm of the same pids every 3 s;
// - `corvane list --json` wall time at 4,000 processes.
// CORVANE_BENCH_BEFORE=<path of another build's corvane> measures that build too, in the same
// run, so a change's figures stand beside the ones it replaces.
#include "bench/app_unit_population.h"
#include "bench/process_counters.h"
#include "e2e/rig/desktop_session.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace corvane;
using namespace corvane::bench;
using namespace std::chrono_literals;

struct Desktop {
    explicit Desktop(const std::string& name)
    {
        e2e::DesktopSessionOptions options;
        options.outputDir = std::filesystem::temp_directory_path()
            / ("corvane-activity-bench-" + std::to_string(::getpid()) + "-" + name);
        session = std::make_unique<e2e::DesktopSession>(options);
    }

    // The tray program up and answering on the bus, its popup opened once and closed again.
    pid_t startTray(const std::string& binary)
    {
        const pid_t pid = session->start({ binary }, false).pid;
        for (int i = 0; i < 200 && session->run({ binary, "--toggle" }, 10s).exitCode != 0; ++i) {
            std::this_thread::sleep_for(100ms);
        }
        std::this_thread::sleep_for(3s);
        session->run({ binary, "--toggle" }, 10s);
        std::this_thread::sleep_for(3s);
        return pid;
    }

    std::unique_ptr<e2e::DesktopSession> session;
};

void BM_WindowChurnPopupClosed60s(benchmark::State& state, std::string binary)
{
    Desktop desktop("churn");
    AppUnitPopulation population(desktop.session->dataHome() / "applications", 300);
    const pid_t corvane = desktop.startTray(binary);
    const pid_t tray = desktop.session->start({ MINIMAL_TRAY_BINARY }, false).pid;
    std::this_thread::sleep_for(2s);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const ProcessCounters before = counters(corvane);
        const ProcessCounters trayBefore = counters(tray);
        for (int cycle = 0; cycle < 30; ++cycle) {
            const pid_t client = desktop.session->start({ "xmessage", "churn" }, false).pid;
            std::this_thread::sleep_for(1s);
            desktop.session->stop(client, 200ms);
            std::this_thread::sleep_until(start + (cycle + 1) * 2s);
        }
        const ProcessCounters after = counters(corvane);
        const ProcessCounters trayAfter = counters(tray);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        const double cpu = (after.cpuSeconds - before.cpuSeconds) * 1000.0;
        const double trayCpu = (trayAfter.cpuSeconds - trayBefore.cpuSeconds) * 1000.0;
        state.counters["cpu_ms"] = cpu;
        state.counters["wakeups"] = static_cast<double>(wakeupsBetween(before, after));
        state.counters["tray_cpu_ms"] = trayCpu;
        state.counters["tray_wakeups"] = static_cast<double>(wakeupsBetween(trayBefore, trayAfter));
        state.counters["cpu_ratio"] = trayCpu > 0 ? cpu / trayCpu : 0;
        state.counters["MiB"] = footprintMiB(corvane);
        state.counters["tray_MiB"] = footprintMiB(tray);
    }
    state.counters["app_units"] = static_cast<double>(population.units());
}

// Reads stat and statm of every pid every 3 s until killed: what any list of figures costs.
pid_t startFloor(const std::vector<pid_t>& pids)
{
    const pid_t child = ::fork();
    if (child != 0) {
        return child;
    }
    char buffer[4096];
    for (;;) {
        for (const pid_t pid : pids) {
            for (const char* file : { "stat", "statm" }) {
                const std::string path = "/proc/" + std::to_string(pid) + "/" + file;
                const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd >= 0) {
                    (void)!::read(fd, buffer, sizeof buffer);
                    ::close(fd);
                }
            }
        }
        ::sleep(3);
    }
}

void BM_PopupOpen3000Apps30s(benchmark::State& state, std::string binary)
{
    Desktop desktop("open");
    AppUnitPopulation population(desktop.session->dataHome() / "applications", 3000);
    const pid_t corvane = desktop.startTray(binary);
    const pid_t floor = startFloor(population.children());
    desktop.session->run({ binary, "--toggle" }, 10s);
    std::this_thread::sleep_for(4s);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const ProcessCounters before = counters(corvane);
        const ProcessCounters floorBefore = counters(floor);
        std::this_thread::sleep_for(30s);
        const ProcessCounters after = counters(corvane);
        const ProcessCounters floorAfter = counters(floor);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        const double cpu = after.cpuSeconds - before.cpuSeconds;
        const double floorCpu = floorAfter.cpuSeconds - floorBefore.cpuSeconds;
        state.counters["cpu_percent"] = cpu / elapsed * 100.0;
        state.counters["floor_cpu_percent"] = floorCpu / elapsed * 100.0;
        state.counters["floor_ratio"] = floorCpu > 0 ? cpu / floorCpu : 0;
    }
    desktop.session->run({ binary, "--toggle" }, 10s);
    ::kill(floor, SIGKILL);
    ::waitpid(floor, nullptr, 0);
    state.counters["app_units"] = static_cast<double>(population.units());
}

void BM_ListJson4000Processes(benchmark::State& state, std::string binary)
{
    Desktop desktop("list");
    std::vector<pid_t> sleepers;
    for (int i = 0; i < 4000; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl("/bin/sleep", "sleep", "100000", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        sleepers.push_back(pid);
    }
    std::this_thread::sleep_for(1s);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto result = desktop.session->run({ binary, "list", "--json" }, 30s);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (result.exitCode != 0) {
            state.SkipWithError("corvane list failed");
        }
    }
    for (const pid_t pid : sleepers) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::vector<std::pair<std::string, std::string>> subjects { { "now", CORVANE_BINARY } };
    if (const char* before = std::getenv("CORVANE_BENCH_BEFORE"); before != nullptr && *before != '\0') {
        subjects.emplace_back("before", before);
    }
    for (const auto& [name, binary] : subjects) {
        benchmark::RegisterBenchmark(
            ("BM_WindowChurnPopupClosed60s/" + name).c_str(), BM_WindowChurnPopupClosed60s, binary)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
        benchmark::RegisterBenchmark(("BM_PopupOpen3000Apps30s/" + name).c_str(), BM_PopupOpen3000Apps30s, binary)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
        benchmark::RegisterBenchmark(("BM_ListJson4000Processes/" + name).c_str(), BM_ListJson4000Processes, binary)
            ->Iterations(3)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
