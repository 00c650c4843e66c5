// The tray popup over 300 listed apps with icons: building and showing it (to its first paint)
// and one figures-only update of all 300 records, each against a plain QListWidget of 300
// items built and shown once, in the same run.
#include "bench/median_ratio_reporter.h"
#include "qt/qt_image.h"
#include "tests/applist/app_list_test_support.h"
#include "ui/popover/app_row_list.h"
#include "ui/popover/menu_popover_view.h"

#include <QApplication>
#include <QListWidget>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using namespace corvane;

constexpr int appCount = 300;

std::vector<ImageHandle> makeIcons()
{
    std::vector<ImageHandle> icons;
    for (int i = 0; i < appCount; ++i) {
        QPixmap pixmap(48, 48);
        pixmap.fill(QColor::fromHsv((i * 37) % 360, 160, 200));
        icons.push_back(QtImage::make(QIcon(pixmap)));
    }
    return icons;
}

const std::vector<ImageHandle>& icons()
{
    static const auto made = makeIcons();
    return made;
}

std::unique_ptr<testing::ModelFixture> makeFixture()
{
    auto fixture = std::make_unique<testing::ModelFixture>();
    for (int i = 0; i < appCount; ++i) {
        const pid_t pid = 1000 + i;
        auto app = fixture->addApp(pid, "org.example.App" + std::to_string(i), "App " + std::to_string(i));
        app->setIcon(icons()[static_cast<std::size_t>(i)]);
        fixture->counters[pid] = { 0, 0, 64ULL * 1024 * 1024, 0 };
    }
    return fixture;
}

// Until the window system has what was painted.
void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void BM_PopoverBuildAndShow(benchmark::State& state)
{
    auto fixture = makeFixture();
    for (auto _ : state) {
        auto model = fixture->makeModel();
        auto view = std::make_unique<MenuPopoverView>(fixture->settings, model, fixture->workspace);
        view->show();
        settle();
        benchmark::DoNotOptimize(view->findChild<AppRowList*>());
        state.PauseTiming();
        view.reset();
        settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PopoverBuildAndShow)->Repetitions(9)->Unit(benchmark::kMillisecond);

void BM_FiguresOnlyUpdate(benchmark::State& state)
{
    auto fixture = makeFixture();
    auto model = fixture->makeModel();
    MenuPopoverView view(fixture->settings, model, fixture->workspace);
    view.show();
    settle();
    auto* rows = view.findChild<AppRowList*>();
    const int built = rows->builtRowCount();
    const auto widgets = view.findChildren<QWidget*>().size();
    for (auto _ : state) {
        fixture->ticks += 3'000'000'000ULL;
        for (auto& [pid, counters] : fixture->counters) {
            counters.userTime += 10'000'000ULL * static_cast<std::uint64_t>(pid % 7);
            counters.physFootprint += 1024 * 1024;
        }
        model->updateResourceUsage();
        settle();
    }
    // Nothing is made or destroyed by a poll.
    if (rows->builtRowCount() != built || view.findChildren<QWidget*>().size() != widgets) {
        state.SkipWithError("a figures-only update created or destroyed widgets");
    }
    state.counters["built_rows"] = built;
}
BENCHMARK(BM_FiguresOnlyUpdate)->Repetitions(9)->Unit(benchmark::kMillisecond);

void BM_BaselineListWidgetShow(benchmark::State& state)
{
    for (auto _ : state) {
        auto list = std::make_unique<QListWidget>();
        list->resize(360, 400);
        for (int i = 0; i < appCount; ++i) {
            list->addItem(QStringLiteral("App %1").arg(i));
        }
        list->show();
        settle();
        state.PauseTiming();
        list.reset();
        settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BaselineListWidgetShow)->Repetitions(9)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    corvane::bench::MedianRatioReporter reporter({ { "BM_PopoverBuildAndShow", "BM_BaselineListWidgetShow" },
        { "BM_FiguresOnlyUpdate", "BM_BaselineListWidgetShow" } });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
