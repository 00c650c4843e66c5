#include "fakes/fake_shortcut_backend.h"
#include "settings_test_support.h"
#include "shortcuts/defaults_global_shortcuts.h"
#include "ui/settings/add_app_sheet.h"
#include "ui/settings/general_settings_view.h"
#include "ui/settings/settings_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace corvane::testing {
namespace {

class SettingsViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }

    std::unique_ptr<SettingsView> makeWindow()
    {
        return std::make_unique<SettingsView>(SettingsServices {
            world.settings, world.updater, world.loginItem, shortcuts, world.workspace, world.collator });
    }

    // Presses Tab until the focus comes back round, and names each control it stopped on, in
    // order (a recorder's inner button by its recorder).
    static QStringList tabRound(QWidget& window)
    {
        QStringList reached;
        QWidget* first = nullptr;
        for (int press = 0; press < 80; ++press) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            if (!focus || focus == first) {
                break;
            }
            if (!first) {
                first = focus;
            }
            QString name = focus->objectName();
            if (name == QLatin1String("recordButton") && focus->parentWidget()) {
                name = focus->parentWidget()->objectName();
            }
            reached << name;
        }
        return reached;
    }

    SettingsWorld world;
    std::shared_ptr<FakeShortcutBackend::State> desktop = std::make_shared<FakeShortcutBackend::State>();
    DefaultsGlobalShortcuts shortcuts { *world.database, std::make_unique<FakeShortcutBackend>(desktop) };
};

TEST_F(SettingsViewTest, ThreeTabsInAFixedFrameOpeningOnGeneral)
{
    const auto window = makeWindow();
    QTabWidget* tabs = window->tabs();
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("General"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Shortcuts"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("About"));
    for (int index = 0; index < 3; ++index) {
        EXPECT_FALSE(tabs->tabIcon(index).isNull()) << index;
    }
    EXPECT_EQ(tabs->widget(0)->objectName(), QStringLiteral("generalSettingsView"));
    EXPECT_EQ(tabs->widget(1)->objectName(), QStringLiteral("shortcutsSettingsView"));
    EXPECT_EQ(tabs->widget(2)->objectName(), QStringLiteral("aboutSettingsView"));

    window->present();
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(window->size(), QSize(450, 560));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::Window));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
}

TEST_F(SettingsViewTest, EveryPaneFitsItsFrameAtALargerFont)
{
    const QFont original = QApplication::font();
    for (const qreal scale : { 1.0, 1.25 }) {
        QFont font = original;
        font.setPointSizeF(original.pointSizeF() * scale);
        QApplication::setFont(font);
        const auto window = makeWindow();
        window->present();
        QTabWidget* tabs = window->tabs();
        for (int index = 0; index < tabs->count(); ++index) {
            tabs->setCurrentIndex(index);
            QWidget* page = tabs->widget(index);
            const QSize needed = page->minimumSizeHint();
            EXPECT_LE(needed.width(), page->width()) << scale << " " << index;
            EXPECT_LE(needed.height(), page->height()) << scale << " " << index;
            // A wrapped text gets the height of all its lines.
            QApplication::processEvents();
            for (const QLabel* label : page->findChildren<QLabel*>()) {
                if (label->wordWrap() && label->isVisibleTo(page) && !label->text().isEmpty()) {
                    EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                        << scale << " " << label->text().toStdString();
                }
            }
        }
    }
    QApplication::setFont(original);
}

TEST_F(SettingsViewTest, OpeningAgainRaisesTheSameWindowAndClosingOnlyHidesIt)
{
    const bool quitOnClose = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(true);
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    const auto window = makeWindow();
    window->present();
    window->tabs()->setCurrentIndex(2);
    window->present(); // already open: stays where the user is
    EXPECT_EQ(window->tabs()->currentIndex(), 2);
    EXPECT_EQ(QApplication::topLevelWidgets().count(window.get()), 1);

    window->showMinimized();
    window->present();
    EXPECT_FALSE(window->isMinimized());

    EXPECT_TRUE(window->close() == false || !window->isVisible());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(lastClosed.count(), 0);
    window->present();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->tabs()->currentIndex(), 0);
    QApplication::setQuitOnLastWindowClosed(quitOnClose);
}

TEST_F(SettingsViewTest, EscapeDoesNothingAndSwitchingTabsKeepsEveryChange)
{
    const auto window = makeWindow();
    window->present();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->findChild<QCheckBox*>(QStringLiteral("playSoundsToggle"))->click();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    window->tabs()->setCurrentIndex(1);
    window->tabs()->setCurrentIndex(0);
    EXPECT_TRUE(world.settings.playSounds());
    EXPECT_TRUE(window->findChild<QCheckBox*>(QStringLiteral("playSoundsToggle"))->isChecked());
}

TEST_F(SettingsViewTest, EveryControlIsReachableFromTheKeyboard)
{
    world.settings.setViewBackgroundApps(true);
    world.settings.setAutoQuitEnabled(true);
    world.settings.addToNeverQuitList("com.apple.Safari");
    world.updater.setCanCheck(true);
    world.workspace.apps = { makeFakeApp(60, "org.mozilla.firefox", "Firefox") };
    const auto window = makeWindow();
    window->present();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    // Every control, in the order the pane shows them (a row added later keeps its place).
    world.settings.addToNeverQuitList("org.example.Tool");
    const QStringList expected { QStringLiteral("openAtLoginToggle"), QStringLiteral("automaticUpdatesToggle"),
        QStringLiteral("playSoundsToggle"), QStringLiteral("neverQuitMusicAppsToggle"),
        QStringLiteral("deselectAppsByDefaultToggle"), QStringLiteral("addAppButton"),
        QStringLiteral("neverQuitRemove-org.example.Tool"), QStringLiteral("neverQuitRemove-com.apple.Safari"),
        QStringLiteral("includeFinderWindowsToggle"), QStringLiteral("viewBackgroundAppsToggle"),
        QStringLiteral("groupBackgroundInstancesToggle"), QStringLiteral("sortOrderPicker"),
        QStringLiteral("resourceDisplayPicker"), QStringLiteral("defaultQuitModePicker"),
        QStringLiteral("autoQuitEnabledToggle"), QStringLiteral("autoQuitMinutesPicker"),
        QStringLiteral("resetAllSettingsButton") };
    QStringList general = tabRound(*window);
    general.removeIf([&expected](const QString& name) { return !expected.contains(name); });
    // The round may start anywhere: turn it to begin at the first control.
    const qsizetype start = general.indexOf(expected.front());
    ASSERT_GE(start, 0) << general.join(QLatin1Char(' ')).toStdString();
    general = general.mid(start) + general.mid(0, start);
    EXPECT_EQ(general, expected) << general.join(QLatin1Char(' ')).toStdString();

    // Space on a focused toggle flips it, as a click would.
    auto* sounds = window->findChild<QCheckBox*>(QStringLiteral("playSoundsToggle"));
    sounds->setFocus(Qt::TabFocusReason);
    QTest::keyClick(sounds, Qt::Key_Space);
    EXPECT_TRUE(world.settings.playSounds());

    // The sheet opens from the keyboard and Escape closes it.
    auto* addApp = window->findChild<QPushButton*>(QStringLiteral("addAppButton"));
    addApp->setFocus(Qt::TabFocusReason);
    QTest::keyClick(addApp, Qt::Key_Space);
    ASSERT_TRUE(window->generalPane()->isShowingAddAppSheet());
    AddAppSheet* sheet = window->generalPane()->addAppSheet();
    // The keyboard starts on the first app still to add.
    ASSERT_NE(sheet->focusWidget(), nullptr);
    EXPECT_EQ(sheet->focusWidget()->objectName(), QStringLiteral("addAppAdd-60"));
    QTest::keyClick(sheet->focusWidget() ? sheet->focusWidget() : sheet, Qt::Key_Escape);
    // (QtTest's own QTRY_ macros would end the test silently on a timeout.)
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->generalPane()->isShowingAddAppSheet(); }));
    window->activateWindow(); // what the window manager does once the sheet has gone
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(window->tabs()->currentIndex(), 1);
    const QStringList shortcutsPane = tabRound(*window);
    for (const char* name :
        { "shortcutRecorder-activateMenu", "shortcutRecorder-quitAll", "shortcutRecorder-forceQuitAll" }) {
        EXPECT_TRUE(shortcutsPane.contains(QLatin1String(name))) << name;
    }

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(window->tabs()->currentIndex(), 2);
    EXPECT_TRUE(tabRound(*window).contains(QStringLiteral("checkForUpdatesButton")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(window->tabs()->currentIndex(), 1);
}

// At 2x on a 1366 x 768 screen the area is about 683 x 360 with a panel: the window takes what
// there is, its frame included, and the General pane scrolls inside.
TEST(SettingsWindowSize, FitsTheAvailableAreaWithItsFrame)
{
    struct Case {
        QRect available;
        QSize expected;
    };
    const QMargins frame(4, 30, 4, 4);
    const std::vector<Case> cases {
        { QRect(0, 0, 1280, 800), QSize(450, 560) }, { QRect(0, 0, 683, 360), QSize(450, 326) },
        { QRect(0, 32, 420, 600), QSize(412, 560) },
        { QRect(0, 0, 200, 150), QSize(240, 240) }, // a floor, below which nothing is usable
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SettingsView::fittedSize(QSize(450, 560), c.available, frame), c.expected) << c.available.height();
    }
}

} // namespace
} // namespace corvane::testing
