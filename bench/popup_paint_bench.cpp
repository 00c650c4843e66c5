// Click to first paint of the popup over about 300 apps, on a private X display, against
// showing a plain 300-item QListWidget once. Both are top-level windows mapped by the X server
// and painted; the clock stops when their first paint has been flushed.
#include "bench/app_unit_population.h"
#include "bench/median_ratio_reporter.h"
#include "e2e/rig/desktop_session.h"
#include "shell/desktop_services.h"
#include "shell/tray/app_delegate.h"

#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QListWidget>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using namespace corvane;

constexpr int appCount = 300;

// Notes the first paint of any widget in one window.
class FirstPaint final : public QObject {
public:
    explicit FirstPaint(QWidget* window)
        : window_(window)
    {
        qApp->installEventFilter(this);
    }
    ~FirstPaint() override { qApp->removeEventFilter(this); }
    FirstPaint(const FirstPaint&) = delete;
    FirstPaint& operator=(const FirstPaint&) = delete;

    // Runs the event loop until the window has painted; the paint is flushed by then.
    void wait()
    {
        while (!painted_) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            const auto* widget = qobject_cast<QWidget*>(watched);
            painted_ = painted_ || (widget && widget->window() == window_);
        }
        return false;
    }

private:
    QWidget* window_;
    bool painted_ = false;
};

struct PaintRig {
    PaintRig()
    {
        e2e::DesktopSessionOptions options;
        options.outputDir
            = std::filesystem::temp_directory_path() / ("corvane-paint-bench-" + std::to_string(::getpid()));
        session = std::make_unique<e2e::DesktopSession>(options);
        population = std::make_unique<bench::AppUnitPopulation>(session->dataHome() / "applications", appCount);
        session->applyToProcessEnvironment();
    }
    std::unique_ptr<e2e::DesktopSession> session;
    std::unique_ptr<bench::AppUnitPopulation> population;
};

PaintRig& paintRig()
{
    static PaintRig instance;
    return instance;
}

void BM_ClickToFirstPaint(benchmark::State& state)
{
    auto desktop = DesktopServices::create(DesktopOptions::tray(QDBusConnection::sessionBus()));
    AppDelegate delegate(makeAppDelegateServices(*desktop));
    delegate.applicationDidFinishLaunching();
    PopoverWindow* popover = delegate.popover();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        FirstPaint paint(popover);
        delegate.togglePopover();
        paint.wait();
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        delegate.togglePopover();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["apps"] = static_cast<double>(
        delegate.popoverModel()->apps().size() + delegate.popoverModel()->backgroundApps().size());
}

void BM_BaselinePlainListWidget300(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto list = std::make_unique<QListWidget>();
        for (int i = 0; i < appCount; ++i) {
            list->addItem(QStringLiteral("Bench %1").arg(i));
        }
        list->resize(360, 500);
        FirstPaint paint(list.get());
        list->show();
        paint.wait();
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        list.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

} // namespace

int main(int argc, char** argv)
{
    paintRig();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    benchmark::RegisterBenchmark("BM_ClickToFirstPaint", BM_ClickToFirstPaint)
        ->UseManualTime()
        ->Repetitions(15)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_BaselinePlainListWidget300", BM_BaselinePlainListWidget300)
        ->UseManualTime()
        ->Repetitions(15)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    corvane::bench::MedianRatioReporter reporter(std::vector<std::pair<std::string, std::string>> {
        { "BM_ClickToFirstPaint", "BM_BaselinePlainListWidget300" } });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
