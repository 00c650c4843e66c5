// Quit All over 50 real processes, 10 of which ignore the polite request (SIGTERM), with a
// 16 ms timer ticking on the event loop: the longest gap between two ticks, and the time until
// every app has settled. The quit beside the event loop (QuitQueue on Qt timers) against the
// synchronous quit the command line still uses, over the same kind of processes in one run.
#include "bench/median_ratio_reporter.h"
#include "core/file_descriptor.h"
#include "core/proc_reader.h"
#include "core/process_services.h"
#include "qt/qt_timer_scheduler.h"
#include "quit/app_quitter.h"
#include "quit/quit_queue.h"
#include "quit/signal_guard.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace corvane {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int appCount = 50;
constexpr int stubbornCount = 10;

// A windowless app: asked to quit with SIGTERM, through the engine's own signaller.
class ProcessApp final : public RunningApplication {
public:
    explicit ProcessApp(pid_t pid)
        : pid_(pid)
        , startTime_(processStartTime(pid))
        , pidfd_(openPidfd(pid))
    {
    }
    std::optional<std::string> bundleIdentifier() const override { return std::nullopt; }
    std::optional<std::filesystem::path> bundleURL() const override { return std::nullopt; }
    std::optional<std::filesystem::path> executableURL() const override { return std::nullopt; }
    pid_t processIdentifier() const override { return pid_; }
    bool isTerminated() const override { return !processExists(mainProcessHandle()); }
    bool terminate() override { return signalProcess(mainProcessHandle(), SIGTERM) == 0; }
    std::optional<std::uint64_t> mainProcessStartTime() const override { return startTime_; }
    int pidfd() const override { return pidfd_.get(); }

private:
    pid_t pid_;
    std::optional<std::uint64_t> startTime_;
    FileDescriptor pidfd_;
};

// 50 children of the fixture, started and set up; SIGKILLed and reaped when it goes.
class Fleet {
public:
    Fleet()
    {
        for (int i = 0; i < appCount; ++i) {
            int ready[2];
            if (::pipe(ready) != 0)
                throw std::runtime_error("pipe");
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::dup2(ready[1], STDOUT_FILENO);
                const char* mode = i < stubbornCount ? "ignore-term" : "sleep";
                ::execl(CORVANE_QUIT_FIXTURE, CORVANE_QUIT_FIXTURE, mode, static_cast<char*>(nullptr));
                ::_exit(127);
            }
            ::close(ready[1]);
            char byte = 0;
            if (::read(ready[0], &byte, 1) != 1)
                throw std::runtime_error("fixture did not start");
            ::close(ready[0]);
            pids.push_back(pid);
            apps[pid] = std::make_shared<ProcessApp>(pid);
        }
    }
    ~Fleet()
    {
        for (const pid_t pid : pids) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    Fleet(const Fleet&) = delete;
    Fleet& operator=(const Fleet&) = delete;

    std::shared_ptr<AppQuitter> quitter()
    {
        return std::make_shared<AppQuitter>(
            [this](pid_t pid) -> RunningApplicationPtr {
                const auto found = apps.find(pid);
                return found == apps.end() ? nullptr : found->second;
            },
            [](const std::string&) { return std::vector<RunningApplicationPtr> {}; },
            [](const ProcessHandle& process, int signal) { return signalProcess(process, signal); },
            [](const ProcessHandle& process) { return processExists(process); },
            [](const std::string&) { return std::unordered_set<pid_t> {}; }, defaultSleep);
    }

    std::vector<pid_t> pids;
    std::map<pid_t, std::shared_ptr<ProcessApp>> apps;
};

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "quit_latency_bench";
    static char* argv[] = { name, nullptr };
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the event loop with a 16 ms timer until quit() is called; start runs on its first turn.
struct LoopProbe {
    Clock::duration longestGap {};
    Clock::time_point lastTick {};

    template <typename Start> void run(Start start)
    {
        QTimer ticker;
        ticker.setInterval(16);
        ticker.setTimerType(Qt::PreciseTimer);
        lastTick = Clock::now();
        QObject::connect(&ticker, &QTimer::timeout, &ticker, [this] {
            const auto now = Clock::now();
            longestGap = std::max(longestGap, now - lastTick);
            lastTick = now;
        });
        ticker.start();
        QTimer::singleShot(0, &ticker, [start] { start(); });
        application().exec();
        // The gap up to the end counts too: a quit that blocked to the last app ends here.
        longestGap = std::max(longestGap, Clock::now() - lastTick);
    }
};

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void report(benchmark::State& state, const LoopProbe& probe, Clock::duration settled, std::size_t ended)
{
    state.SetIterationTime(std::chrono::duration<double>(settled).count());
    state.counters["longest_gap_ms"] = ms(probe.longestGap);
    state.counters["settled_ms"] = ms(settled);
    state.counters["ended"] = static_cast<double>(ended);
}

// Today's path for the command line: one app after another on the calling thread.
void BM_QuitAllSynchronous(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Fleet fleet;
        const auto quitter = fleet.quitter();
        std::vector<AppInfo> records;
        for (const pid_t pid : fleet.pids) {
            AppInfo record;
            record.pid = pid;
            records.push_back(record);
        }
        state.ResumeTiming();
        LoopProbe probe;
        Clock::duration settled {};
        std::size_t ended = 0;
        probe.run([&] {
            const auto start = Clock::now();
            ended = quitter->quitSelectedApps(records, false).size();
            settled = Clock::now() - start;
            QCoreApplication::quit();
        });
        report(state, probe, settled, ended);
    }
}

// The popup's path: the same engine advanced by Qt timers, the loop free in between.
void BM_QuitAllBesideTheEventLoop(benchmark::State& state)
{
    const auto scheduler = std::make_shared<QtTimerScheduler>();
    for (auto _ : state) {
        state.PauseTiming();
        Fleet fleet;
        const auto quitter = fleet.quitter();
        const auto queue = std::make_shared<QuitQueue>(quitter, scheduler);
        std::vector<QuitQueue::Target> targets;
        for (const pid_t pid : fleet.pids)
            targets.push_back({ pid, fleet.apps[pid]->mainProcessStartTime() });
        state.ResumeTiming();
        LoopProbe probe;
        Clock::duration settled {};
        std::size_t ended = 0;
        probe.run([&] {
            const auto start = Clock::now();
            queue->enqueue(targets, false, {}, [&, start](const std::vector<QuitQueue::Outcome>& outcomes) {
                settled = Clock::now() - start;
                ended = static_cast<std::size_t>(
                    std::count_if(outcomes.begin(), outcomes.end(), [](const auto& o) { return o.ended; }));
                QCoreApplication::quit();
            });
        });
        report(state, probe, settled, ended);
    }
}

BENCHMARK(BM_QuitAllSynchronous)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_QuitAllBesideTheEventLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace
} // namespace corvane

int main(int argc, char** argv)
{
    corvane::application();
    benchmark::Initialize(&argc, argv);
    corvane::bench::MedianRatioReporter reporter(std::vector<std::pair<std::string, std::string>> {
        { "BM_QuitAllBesideTheEventLoop", "BM_QuitAllSynchronous" } });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
