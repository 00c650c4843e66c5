#include "popover_test_support.h"
#include "ui/controls/elided_label.h"
#include "ui/controls/icon_view.h"
#include "ui/controls/style.h"
#include "ui/popover/background_group_row_view.h"
#include "ui/popover/popover_style.h"

#include <QGraphicsOpacityEffect>

namespace corvane {
namespace {

using testing::colourIcon;

class AppRowViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::testApplication(); }

    static AppInfo record(pid_t pid, std::string name)
    {
        AppInfo app;
        app.pid = pid;
        app.name = std::move(name);
        app.cpuUsage = 3.0;
        app.memoryMB = 512.6;
        return app;
    }
    // A row shown in a popup-wide window, as the list lays it out.
    std::unique_ptr<AppRowView> show(const AppInfo& app, ResourceDisplay display = ResourceDisplay::both,
        bool whitelisted = false, AppRowView::Callbacks callbacks = {})
    {
        auto row = std::make_unique<AppRowView>(app, false, display, whitelisted, std::move(callbacks));
        row->resize(popover::popoverWidth, popover::rowHeight);
        row->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(row.get()));
        return row;
    }
    template <typename T = QWidget> static T* part(const AppRowView& row, const char* name)
    {
        return row.findChild<T*>(QStringLiteral("row-%1-%2").arg(row.app().pid).arg(QLatin1String(name)));
    }
};

TEST_F(AppRowViewTest, FiguresAreFormattedAsCWouldWithoutLocale)
{
    const std::vector<std::pair<std::optional<double>, QString>> cpu { { 0.0, QStringLiteral("0.0%") },
        { 153.27, QStringLiteral("153.3%") }, { 0.05, QStringLiteral("0.1%") }, { 1234.5, QStringLiteral("1234.5%") },
        { std::nullopt, QStringLiteral("\u2014") } };
    for (const auto& [value, text] : cpu) {
        EXPECT_EQ(popover::cpuText(value), text);
    }
    const std::vector<std::pair<std::optional<double>, QString>> memory { { 512.6, QStringLiteral("513 MB") },
        { 0.4, QStringLiteral("0 MB") }, { 20480.0, QStringLiteral("20480 MB") },
        { std::nullopt, QStringLiteral("\u2014") } };
    for (const auto& [value, text] : memory) {
        EXPECT_EQ(popover::memoryText(value), text);
    }
}

TEST_F(AppRowViewTest, ResourceDisplayChoosesTheFiguresAndKeepsTheQuitButton)
{
    struct Case {
        ResourceDisplay display;
        bool cpu;
        bool memory;
    };
    for (const Case& c : { Case { ResourceDisplay::none, false, false }, Case { ResourceDisplay::cpuOnly, true, false },
             Case { ResourceDisplay::memoryOnly, false, true }, Case { ResourceDisplay::both, true, true } }) {
        SCOPED_TRACE(static_cast<int>(c.display));
        auto row = show(record(5, "Editor"), c.display);
        EXPECT_EQ(part(*row, "cpu")->isVisible(), c.cpu);
        EXPECT_EQ(part(*row, "memory")->isVisible(), c.memory);
        EXPECT_TRUE(part(*row, "quit")->isVisible());
        if (c.cpu && c.memory) {
            EXPECT_LT(part(*row, "cpu")->x(), part(*row, "memory")->x()) << "CPU first";
        }
        if (c.cpu) {
            EXPECT_EQ(part<QLabel>(*row, "cpu-text")->text(), QStringLiteral("3.0%"));
        }
        if (c.memory) {
            EXPECT_EQ(part<QLabel>(*row, "memory-text")->text(), QStringLiteral("513 MB"));
        }
    }
    // The setting can change under a row.
    auto row = show(record(6, "Editor"), ResourceDisplay::none);
    row->setResourceDisplay(ResourceDisplay::memoryOnly);
    EXPECT_TRUE(part(*row, "memory")->isVisible());
    EXPECT_FALSE(part(*row, "cpu")->isVisible());
}

TEST_F(AppRowViewTest, ProtectedRowShowsTheBadgeInsteadOfFiguresAndQuit)
{
    auto row = show(record(7, "Vault"), ResourceDisplay::both, true);
    EXPECT_TRUE(part(*row, "protected")->isVisible());
    EXPECT_FALSE(part(*row, "cpu")->isVisible());
    EXPECT_FALSE(part(*row, "memory")->isVisible());
    EXPECT_FALSE(part(*row, "quit")->isVisible());
    EXPECT_FALSE(part(*row, "checkbox")->isEnabled());
    EXPECT_FALSE(row->canQuit());
}

TEST_F(AppRowViewTest, LongNameIsCutAtTheEndAndTheFiguresKeepTheirPlace)
{
    auto shortRow = show(record(8, "Mail"));
    auto longRow = show(record(9, std::string(200, 'W') + " Browser"));
    auto* name = part<ElidedLabel>(*longRow, "name");
    EXPECT_TRUE(name->shownText().endsWith(QStringLiteral("\u2026")));
    EXPECT_EQ(part(*longRow, "quit")->geometry(), part(*shortRow, "quit")->geometry());
    EXPECT_EQ(part(*longRow, "memory")->geometry(), part(*shortRow, "memory")->geometry());
    EXPECT_LE(name->geometry().right(), part(*longRow, "cpu")->geometry().left());
    EXPECT_EQ(part<ElidedLabel>(*shortRow, "name")->shownText(), QStringLiteral("Mail"));
    // The cut name is whole in the row's tooltip; a name that fits needs none.
    EXPECT_EQ(longRow->toolTip(), QString::fromStdString(std::string(200, 'W') + " Browser"));
    EXPECT_EQ(shortRow->toolTip(), QString());
    AppInfo renamed = longRow->app();
    renamed.name = "Mail too";
    longRow->setApp(renamed);
    EXPECT_EQ(longRow->toolTip(), QString());
}

TEST_F(AppRowViewTest, IconOrTheAppSymbolAndBackgroundOpacity)
{
    AppInfo withIcon = record(10, "Painter");
    withIcon.icon = colourIcon(Qt::red);
    auto iconRow = show(withIcon);
    EXPECT_TRUE(part<IconView>(*iconRow, "icon")->symbolName().isEmpty());
    EXPECT_FALSE(part<IconView>(*iconRow, "icon")->icon().isNull());
    EXPECT_EQ(iconRow->graphicsEffect(), nullptr);

    AppInfo background = record(11, "Indexer");
    background.isBackgroundApp = true;
    auto plain = show(background);
    EXPECT_EQ(part<IconView>(*plain, "icon")->symbolName(), QStringLiteral("app.fill"));
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(plain->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.7);
}

TEST_F(AppRowViewTest, CheckboxAsksAndShowsOnlyTheModelsAnswer)
{
    int toggles = 0;
    AppRowView::Callbacks callbacks;
    callbacks.onToggle = [&toggles] { ++toggles; };
    auto row = show(record(12, "Notes"), ResourceDisplay::both, false, callbacks);
    auto* box = part<QCheckBox>(*row, "checkbox");
    ASSERT_TRUE(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(toggles, 1);
    EXPECT_TRUE(box->isChecked()) << "nothing changes until the model says so";
    AppInfo deselected = row->app();
    deselected.isSelected = false;
    row->setApp(deselected);
    EXPECT_FALSE(box->isChecked());
}

TEST_F(AppRowViewTest, HoverHighlightsAndLeavingRemovesIt)
{
    auto row = show(record(13, "Clock"));
    // The offscreen pointer may start inside the new window.
    QEvent away(QEvent::Leave);
    QApplication::sendEvent(row.get(), &away);
    EXPECT_FALSE(row->isHovered());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), row->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(row.get(), &enter);
    EXPECT_TRUE(row->isHovered());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row.get(), &leave);
    EXPECT_FALSE(row->isHovered());
}

TEST_F(AppRowViewTest, ColoursFollowADarkPalette)
{
    auto row = show(record(14, "Terminal"));
    const QPalette original = QApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    dark.setColor(QPalette::WindowText, QColor(0xec, 0xec, 0xec));
    QApplication::setPalette(dark);
    QApplication::processEvents();
    const auto* cpu = part<QLabel>(*row, "cpu-text");
    EXPECT_EQ(cpu->palette().color(cpu->foregroundRole()), style::secondary(dark));
    EXPECT_GT(cpu->palette().color(QPalette::WindowText).lightness(), 200) << "light text on the dark window";
    QApplication::setPalette(original);
    QApplication::processEvents();
    EXPECT_EQ(cpu->palette().color(QPalette::WindowText), style::secondary(original));
}

// The colour a label really draws in: its foreground role, which inside a button is ButtonText.
QColor drawnColour(const QWidget& label)
{
    return label.palette().color(label.foregroundRole());
}

class GroupRowTest : public AppRowViewTest {
protected:
    static AppInfo group(int members)
    {
        AppInfo g;
        g.pid = 30;
        g.name = "Sync";
        g.isBackgroundApp = true;
        if (members >= 0) {
            g.childProcesses.emplace();
            for (int i = 0; i < members; ++i) {
                AppInfo member = record(30 + i, "Helper " + std::to_string(i));
                member.isBackgroundApp = true;
                member.cpuUsage.reset();
                member.memoryMB.reset();
                g.childProcesses->push_back(member);
            }
        }
        return g;
    }
    std::unique_ptr<BackgroundGroupRowView> showGroup(
        const AppInfo& g, BackgroundGroupRowView::Callbacks callbacks = {})
    {
        auto view = std::make_unique<BackgroundGroupRowView>(g, false, ResourceDisplay::both, std::move(callbacks));
        view->resize(popover::popoverWidth, view->sizeHint().height());
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }
    static QString chevron(const BackgroundGroupRowView& view)
    {
        return view.findChild<IconView*>(QStringLiteral("group-30-chevron"))->symbolName();
    }
    static QString count(const BackgroundGroupRowView& view)
    {
        return view.findChild<QLabel*>(QStringLiteral("group-30-count"))->text();
    }
};

TEST_F(GroupRowTest, HeaderClicksFoldTheMembersInAndOut)
{
    auto view = showGroup(group(2));
    EXPECT_EQ(chevron(*view), QStringLiteral("chevron.right"));
    EXPECT_EQ(count(*view), QStringLiteral("2"));
    const QPalette colours = view->palette();
    EXPECT_EQ(drawnColour(*view->findChild<QLabel*>(QStringLiteral("group-30-name"))), style::secondary(colours));
    EXPECT_EQ(drawnColour(*view->findChild<QLabel*>(QStringLiteral("group-30-count"))), style::tertiary(colours));
    EXPECT_EQ(
        view->findChild<IconView*>(QStringLiteral("group-30-icon"))->symbolName(), QStringLiteral("gearshape.2.fill"));
    EXPECT_TRUE(view->memberRows().empty());
    EXPECT_EQ(view->header()->height(), popover::groupHeaderHeight);

    QTest::mouseClick(view->header(), Qt::LeftButton);
    EXPECT_TRUE(view->isExpanded());
    EXPECT_EQ(chevron(*view), QStringLiteral("chevron.down"));
    ASSERT_EQ(view->memberRows().size(), 2U);
    QTest::qWait(250);
    const AppRowView* first = view->memberRows().front();
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->mapTo(view.get(), QPoint(0, 0)).x(), popover::memberIndent);
    EXPECT_EQ(first->app().pid, 30);

    QTest::mouseClick(view->header(), Qt::LeftButton);
    EXPECT_FALSE(view->isExpanded());
    EXPECT_EQ(chevron(*view), QStringLiteral("chevron.right"));
    QTest::qWait(250);
    EXPECT_TRUE(view->memberRows().empty());
}

TEST_F(GroupRowTest, CountsAndMembersAtTheEdges)
{
    auto single = showGroup(group(1));
    EXPECT_EQ(count(*single), QStringLiteral("1"));
    auto none = showGroup(group(-1));
    EXPECT_EQ(count(*none), QStringLiteral("0"));
    none->setExpanded(true);
    EXPECT_TRUE(none->memberRows().empty());
}

TEST_F(GroupRowTest, MemberRowsPassTheirOwnPidAndTheHeaderCallsNothing)
{
    std::vector<std::pair<std::string, pid_t>> calls;
    BackgroundGroupRowView::Callbacks callbacks;
    callbacks.onToggle = [&calls](pid_t pid) { calls.emplace_back("toggle", pid); };
    callbacks.onQuit = [&calls](pid_t pid) { calls.emplace_back("quit", pid); };
    auto view = showGroup(group(3), callbacks);
    view->setExpanded(true);
    QTest::qWait(250);
    ASSERT_TRUE(calls.empty());
    AppRowView* second = view->memberRows().at(1);
    QTest::mouseClick(second->findChild<QCheckBox*>(QStringLiteral("row-31-checkbox")), Qt::LeftButton);
    QTest::mouseClick(second->findChild<QToolButton*>(QStringLiteral("row-31-quit")), Qt::LeftButton);
    // Without a protection callback, the menu item does nothing (and nothing breaks).
    const std::vector<std::pair<std::string, pid_t>> expected { { "toggle", 31 }, { "quit", 31 } };
    EXPECT_EQ(calls, expected);
    view->setForceQuit(true);
    EXPECT_EQ(second->findChild<QToolButton*>(QStringLiteral("row-31-quit"))->property("symbol").toString(),
        QStringLiteral("xmark.circle.fill"));
    EXPECT_FALSE(second->findChild<QWidget*>(QStringLiteral("row-31-protected")));
}

} // namespace
} // namespace corvane
