// The tray program as a process on a private desktop (Xvfb, icewm, session bus) with about 300
// apps in app units: its idle cost with the popup closed, its footprint against a minimal Qt
// tray program, and its cost with the popup open and polling. Each figure is one measured
// interval (60 s and 30 s), so the benchmarks run once.
#include "bench/app_unit_population.h"
#include "e2e/desktop_session.h"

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
using namespace std::chrono_literals;

constexpr int appCount = 300;

struct ProcessCounters {
    double cpuSeconds = 0; // on a CPU, every thread
    std::map<std::string, long long> switches; // voluntary context switches per thread id
};

long long voluntarySwitches(const std::filesystem::path& status)
{
    std::ifstream in(status);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
            return std::stoll(line.substr(line.find(':') + 1));
        }
    }
    return 0;
}

ProcessCounters counters(pid_t pid)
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
long long wakeupsBetween(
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
double footprintMiB(pid_t pid)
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
