// The tray program as a process on a private desktop (Xvfb, icewm, session bus) with about 300
// apps in app units: its idle cost with the popup closed, its footprint against a minimal Qt
// tray program, and its cost with the popup open and polling. Each figure is one measured
// interval (60 s and 30 s), so the benchmarks run once.
#include "bench/app_unit_population.h"
#include "bench/process_counters.h"
#include "e2e/rig/desktop_session.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace corvane;
using namespace corvane::bench;
using namespace std::chrono_literals;

constexpr int appCount = 300;

// One desktop, one population and one tray program for every benchmark of the run.
class Rig {
public:
    Rig()
    {
        e2e::DesktopSessionOptions options;
        options.outputDir
            = std::filesystem::temp_directory_path() / ("corvane-tray-bench-" + std::to_string(::getpid()));
        session_ = std::make_unique<e2e::DesktopSession>(options);
        population_ = std::make_unique<bench::AppUnitPopulation>(session_->dataHome() / "applications", appCount);
        corvane_ = session_->start({ CORVANE_BINARY }, false).pid;
        // Up once the running instance answers on the bus.
        for (int i = 0; i < 100 && !ask("--toggle"); ++i) {
            std::this_thread::sleep_for(100ms);
        }
        ask("--toggle");
        listed_ = countListed();
    }

    bool ask(const std::string& flag) { return session_->run({ CORVANE_BINARY, flag }, 10s).exitCode == 0; }

    [[nodiscard]] pid_t corvane() const { return corvane_; }
    [[nodiscard]] std::size_t listed() const { return listed_; }
    [[nodiscard]] std::size_t units() const { return population_->units(); }
    e2e::DesktopSession& session() { return *session_; }

private:
    std::size_t countListed()
    {
        const auto result = session_->run({ CORVANE_BINARY, "list", "--background", "--json" }, 30s);
        std::size_t count = 0;
        for (std::size_t at = result.standardOutput.find("\"pid\""); at != std::string::npos;
             at = result.standardOutput.find("\"pid\"", at + 1)) {
            ++count;
        }
        return count;
    }

    std::unique_ptr<e2e::DesktopSession> session_;
    std::unique_ptr<bench::AppUnitPopulation> population_;
    pid_t corvane_ = -1;
    std::size_t listed_ = 0;
};

Rig& rig()
{
    static Rig instance;
    return instance;
}

// Popup opened once (it refreshed and sampled), closed, and then left alone for 60 s.
void BM_IdlePopupClosed60s(benchmark::State& state)
{
    Rig& r = rig();
    r.ask("--toggle");
    std::this_thread::sleep_for(4s);
    r.ask("--toggle");
    std::this_thread::sleep_for(3s);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const ProcessCounters before = counters(r.corvane());
        std::this_thread::sleep_for(60s);
        const ProcessCounters after = counters(r.corvane());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.counters["cpu_ms"] = (after.cpuSeconds - before.cpuSeconds) * 1000.0;
        state.counters["wakeups"] = static_cast<double>(wakeupsBetween(before, after));
        state.counters["main_wakeups"]
            = static_cast<double>(wakeupsBetween(before, after, std::to_string(r.corvane())));
    }
    state.counters["apps_listed"] = static_cast<double>(r.listed());
    state.counters["app_units"] = static_cast<double>(r.units());
}
BENCHMARK(BM_IdlePopupClosed60s)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// In the state the idle benchmark left it in, against a minimal Qt tray program in the same run.
void BM_FootprintAgainstMinimalTray(benchmark::State& state)
{
    Rig& r = rig();
    const pid_t baseline = r.session().start({ MINIMAL_TRAY_BINARY }).pid;
    std::this_thread::sleep_for(2s);
    for (auto _ : state) {
        state.counters["corvane_MiB"] = footprintMiB(r.corvane());
        state.counters["minimal_tray_MiB"] = footprintMiB(baseline);
        state.counters["ratio"] = footprintMiB(r.corvane()) / footprintMiB(baseline);
    }
    r.session().stop(baseline);
}
BENCHMARK(BM_FootprintAgainstMinimalTray)->Iterations(1);

// The popup open over the list, its figures sampled every 3 s: share of one core over 30 s.
void BM_PopupOpenCpuShare30s(benchmark::State& state)
{
    Rig& r = rig();
    r.ask("--toggle");
    std::this_thread::sleep_for(2s);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const ProcessCounters before = counters(r.corvane());
        std::this_thread::sleep_for(30s);
        const ProcessCounters after = counters(r.corvane());
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        state.counters["cpu_percent"] = (after.cpuSeconds - before.cpuSeconds) / elapsed * 100.0;
        state.counters["wakeups"] = static_cast<double>(wakeupsBetween(before, after));
    }
    r.ask("--toggle");
}
BENCHMARK(BM_PopupOpenCpuShare30s)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
