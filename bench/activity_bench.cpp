// The tray program under real activity, each figure against a baseline measured over the same
// interval on the same private desktop:
// - popup closed, an X client opened and closed every 2 s, at 50, 300 and 3,000 apps: CPU and
//   wake-ups over 60 s against a minimal Qt tray program running alongside;
// - popup open at 3,000 apps: CPU over 30 s against the floor, a process reading stat and
//   statm of the same pids every 3 s;
// - `corvane list --json` wall time at 4,000 processes;
// - exec to the icon shown in the tray at 300 and 3,000 apps, against the minimal Qt tray
//   program started the same way on the same desktop.
// CORVANE_BENCH_BEFORE=<path of another build's corvane> measures that build too, in the same
// run, so a change's figures stand beside the ones it replaces.
#include "bench/app_unit_population.h"
#include "bench/process_counters.h"
#include "e2e/rig/desktop_session.h"

#include <algorithm>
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
#include <xcb/xcb.h>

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

void BM_WindowChurnPopupClosed60s(benchmark::State& state, std::string binary, int apps)
{
    Desktop desktop("churn");
    AppUnitPopulation population(desktop.session->dataHome() / "applications", apps);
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

// True once a window of pid is shown inside another client's window (docked in the tray),
// rather than merely made or mapped as a top-level.
bool trayIconShown(xcb_connection_t* x, xcb_window_t root, xcb_atom_t netWmPid, pid_t pid)
{
    std::vector<xcb_window_t> level { root };
    std::vector<xcb_window_t> nested; // below the root's children: inside a frame or the panel
    for (int depth = 0; depth < 8 && !level.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        cookies.reserve(level.size());
        for (const xcb_window_t window : level) {
            cookies.push_back(xcb_query_tree(x, window));
        }
        std::vector<xcb_window_t> next;
        for (const auto cookie : cookies) {
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x, cookie, nullptr);
            if (tree == nullptr) {
                continue;
            }
            const xcb_window_t* children = xcb_query_tree_children(tree);
            next.insert(next.end(), children, children + xcb_query_tree_children_length(tree));
            std::free(tree);
        }
        if (depth > 0) {
            nested.insert(nested.end(), next.begin(), next.end());
        }
        level = std::move(next);
    }
    std::vector<std::pair<xcb_get_window_attributes_cookie_t, xcb_get_property_cookie_t>> asked;
    asked.reserve(nested.size());
    for (const xcb_window_t window : nested) {
        asked.emplace_back(
            xcb_get_window_attributes(x, window), xcb_get_property(x, 0, window, netWmPid, XCB_ATOM_CARDINAL, 0, 1));
    }
    bool shown = false;
    for (const auto& [attributesCookie, pidCookie] : asked) {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(x, attributesCookie, nullptr);
        xcb_get_property_reply_t* owner = xcb_get_property_reply(x, pidCookie, nullptr);
        shown = shown
            || (attributes != nullptr && owner != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE
                && xcb_get_property_value_length(owner) == 4
                && *static_cast<const std::uint32_t*>(xcb_get_property_value(owner))
                    == static_cast<std::uint32_t>(pid));
        std::free(attributes);
        std::free(owner);
    }
    return shown;
}

// Milliseconds from starting binary to its icon shown in the tray; negative when it never shows.
double execToIcon(e2e::DesktopSession& session, xcb_connection_t* x, xcb_window_t root, xcb_atom_t netWmPid,
    const std::string& binary)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = session.start({ binary }, false).pid;
    double elapsed = -1;
    while (std::chrono::steady_clock::now() - start < 20s) {
        if (trayIconShown(x, root, netWmPid, pid)) {
            elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            break;
        }
        std::this_thread::sleep_for(1ms);
    }
    // What a start does after its icon shows (the first list) is not this figure's, but the
    // next start must not overlap it.
    std::this_thread::sleep_for(2s);
    session.stop(pid, 2s);
    std::this_thread::sleep_for(500ms);
    return elapsed;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_ExecToIconInTray(benchmark::State& state, std::string binary, int apps)
{
    Desktop desktop("icon");
    AppUnitPopulation population(desktop.session->dataHome() / "applications", apps);
    xcb_connection_t* x = xcb_connect(desktop.session->display().c_str(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, 11, "_NET_WM_PID"), nullptr);
    const xcb_atom_t netWmPid = atom != nullptr ? atom->atom : xcb_atom_t { XCB_ATOM_NONE };
    std::free(atom);
    for (auto _ : state) {
        std::vector<double> ours;
        std::vector<double> bare;
        for (int i = 0; i < 5; ++i) {
            bare.push_back(execToIcon(*desktop.session, x, root, netWmPid, MINIMAL_TRAY_BINARY));
            ours.push_back(execToIcon(*desktop.session, x, root, netWmPid, binary));
        }
        if (std::any_of(ours.begin(), ours.end(), [](double ms) { return ms < 0; })) {
            state.SkipWithError("the icon did not show");
            break;
        }
        const double ms = median(ours);
        const double bareMs = median(bare);
        state.SetIterationTime(ms / 1000.0);
        state.counters["icon_ms"] = ms;
        state.counters["bare_tray_ms"] = bareMs;
        state.counters["ratio"] = bareMs > 0 ? ms / bareMs : 0;
    }
    xcb_disconnect(x);
    state.counters["app_units"] = static_cast<double>(population.units());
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
        // The cost of an event should not grow with the number of apps; the other build is
        // measured where the change is judged and at the largest count.
        for (const int apps : { 50, 300, 3000 }) {
            if (name != "now" && apps == 50) {
                continue;
            }
            benchmark::RegisterBenchmark(("BM_WindowChurnPopupClosed60s/" + std::to_string(apps) + "/" + name).c_str(),
                BM_WindowChurnPopupClosed60s, binary, apps)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kSecond);
        }
        benchmark::RegisterBenchmark(("BM_PopupOpen3000Apps30s/" + name).c_str(), BM_PopupOpen3000Apps30s, binary)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
        benchmark::RegisterBenchmark(("BM_ListJson4000Processes/" + name).c_str(), BM_ListJson4000Processes, binary)
            ->Iterations(3)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        for (const int apps : { 300, 3000 }) {
            benchmark::RegisterBenchmark(
                ("BM_ExecToIconInTray/" + std::to_string(apps) + "/" + name).c_str(), BM_ExecToIconInTray, binary, apps)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
