#include "applist/app_list_test_support.h"
#include "autoquit/auto_quit_rig.h"
#include "fakes/fake_login_item.h"
#include "fakes/fake_shortcut_backend.h"
#include "fakes/fake_workspace.h"
#include "fakes/simple_collator.h"
#include "qt/qt_key_combination.h"
#include "shell/tray/app_delegate.h"
#include "shortcuts/defaults_global_shortcuts.h"
#include "ui/popover/confirmations.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace corvane {
namespace {

class CountingUpdater final : public Updater {
public:
    explicit CountingUpdater(int& checks)
        : checks_(checks)
    {
    }
    void checkForUpdates() override { ++checks_; }
    [[nodiscard]] bool canCheckForUpdates() const override { return canCheck_; }
    Subscription observeCanCheckForUpdates(std::function<void(bool)> observer) override
    {
        return canCheckObservers_.subscribe(std::move(observer));
    }
    void setCanCheck(bool value)
    {
        canCheck_ = value;
        canCheckObservers_.notify(value);
    }
    [[nodiscard]] bool automaticallyChecksForUpdates() const override { return false; }
    void setAutomaticallyChecksForUpdates(bool) override { }
    Subscription observeAutomaticallyChecksForUpdates(std::function<void(bool)>) override { return {}; }

private:
    int& checks_;
    bool canCheck_ = true;
    ObserverList<bool> canCheckObservers_;
};

class AppDelegateTest : public ::testing::Test {
protected:
    AppDelegateTest()
    {
        AppDelegateServices services;
        services.defaults = models.database;
        auto counting = std::make_unique<CountingUpdater>(updateChecks);
        updater = counting.get();
        services.updater = std::move(counting);
        services.makeListModel = [this](const std::shared_ptr<AppSettings>& settings) {
            ++modelsMade;
            models.settings = settings;
            return models.makeModel();
        };
        services.makePopoverView = [this](const std::shared_ptr<AppSettings>&,
                                       const std::shared_ptr<AppListViewModel>& model, std::function<void()> gear) {
            viewModel = model;
            openSettings = std::move(gear);
            auto* view = new QWidget();
            view->setObjectName(QStringLiteral("popoverView"));
            view->setFixedSize(360, 300);
            return PopoverContent { view, [this] { ++willShowCalls; } };
        };
        services.makeAutoQuitManager = [this](const std::shared_ptr<AppSettings>&) { return autoQuit.makeManager(); };
        services.confirmForceQuitAll = [this](std::size_t count) {
            if (askForReal) {
                return askForReal(count);
            }
            asked.push_back(count);
            return answer;
        };
        services.popoverShownChanged = [this](bool shown) { shownChanges.push_back(shown); };
        services.notifications = notifications;
        services.shortcuts = &shortcuts;
        services.forwardKey = [this](const QKeyEvent& event) { return dispatchShortcutKeyPress(shortcuts, event); };
        services.popoverKind = PopoverWindow::Kind::frameless;
        services.menuBarIcon = QIcon(QStringLiteral(":/icons/MenuBarIcon.svg"));
        services.makeSettingsWindow = [this](AppSettings& settings, Updater& updater) {
            ++settingsWindowsMade;
            return std::make_unique<SettingsView>(
                SettingsServices { settings, updater, loginItem, shortcuts, workspace, collator });
        };
        delegate = std::make_unique<AppDelegate>(std::move(services));
    }

    testing::ModelFixture models;
    testing::AutoQuitRig autoQuit;
    std::shared_ptr<FakeShortcutBackend::State> keys = std::make_shared<FakeShortcutBackend::State>();
    DefaultsGlobalShortcuts shortcuts { *models.database, std::make_unique<FakeShortcutBackend>(keys) };
    testing::FakeLoginItem loginItem;
    testing::FakeWorkspace workspace;
    testing::SimpleCollator collator;
    int settingsWindowsMade = 0;
    int updateChecks = 0;
    CountingUpdater* updater = nullptr; // owned by the delegate
    int modelsMade = 0;
    int willShowCalls = 0;
    std::shared_ptr<AppListViewModel> viewModel;
    std::function<void()> openSettings;
    std::vector<std::size_t> asked;
    bool answer = false;
    // Replaces the recorded answer when set.
    std::function<bool(std::size_t)> askForReal;
    std::vector<bool> shownChanges;
    std::shared_ptr<testing::RecordingNotificationCenter> notifications
        = std::make_shared<testing::RecordingNotificationCenter>();
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTest, LaunchBuildsThePopupOnceThenTheIconThenAutoQuit)
{
    EXPECT_TRUE(delegate->settings());
    EXPECT_TRUE(delegate->updaterController());
    EXPECT_FALSE(delegate->statusItem());
    EXPECT_FALSE(delegate->popover());
    EXPECT_FALSE(delegate->autoQuitManager());

    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(delegate->popover());
    EXPECT_EQ(delegate->popover()->content()->objectName(), QStringLiteral("popoverView"));
    EXPECT_EQ(viewModel, delegate->popoverModel());
    ASSERT_TRUE(delegate->statusItem());
    EXPECT_FALSE(delegate->statusItem()->icon().isNull());
    ASSERT_TRUE(delegate->autoQuitManager());
    EXPECT_TRUE(delegate->autoQuitManager()->activityTracker.isTracking());
    EXPECT_TRUE(delegate->autoQuitManager()->checkTimer());

    // Launching is once: the popup and its model are kept for the whole run.
    QWidget* view = delegate->popover()->content();
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(delegate->popover()->content(), view);
    EXPECT_EQ(modelsMade, 1);
}

TEST_F(AppDelegateTest, TheGearOpensTheOneSettingsWindowAndClosesThePopup)
{
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(delegate->settingsWindow(), nullptr);
    delegate->togglePopover();
    ASSERT_TRUE(delegate->popover()->isVisible());

    openSettings(); // the popup's gear
    SettingsView* window = delegate->settingsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(delegate->popover()->isVisible());
    // The window edits the delegate's own settings.
    const bool sounds = delegate->settings()->playSounds();
    window->findChild<QAbstractButton*>(QStringLiteral("playSoundsToggle"))->click();
    EXPECT_EQ(delegate->settings()->playSounds(), !sounds);

    window->close();
    EXPECT_FALSE(window->isVisible());
    openSettings();
    EXPECT_EQ(delegate->settingsWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(settingsWindowsMade, 1);
}

TEST_F(AppDelegateTest, TheMenuHasItsThreeItemsAndTheirActions)
{
    delegate->applicationDidFinishLaunching();
    QMenu* menu = delegate->statusMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(delegate->statusItem()->contextMenu(), menu);
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("About Corvane"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Check for Updates…"));
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[3]->text(), QStringLiteral("Quit Corvane"));
    EXPECT_EQ(actions[3]->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    EXPECT_TRUE(actions[0]->shortcut().isEmpty());
    EXPECT_TRUE(actions[1]->shortcut().isEmpty());

    actions[1]->trigger();
    EXPECT_EQ(updateChecks, 1);
    // Offered exactly when the About pane offers it.
    EXPECT_TRUE(actions[1]->isEnabled());
    updater->setCanCheck(false);
    EXPECT_FALSE(actions[1]->isEnabled());
    actions[1]->trigger();
    EXPECT_EQ(updateChecks, 1);
    updater->setCanCheck(true);
    EXPECT_TRUE(actions[1]->isEnabled());

    // One about box, however often it is asked for.
    actions[0]->trigger();
    actions[0]->trigger();
    int boxes = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QStringLiteral("aboutBox") && window->isVisible()) {
            ++boxes;
            EXPECT_TRUE(qobject_cast<QMessageBox*>(window)->text().contains(QStringLiteral(CORVANE_VERSION)));
            window->close();
        }
    }
    EXPECT_EQ(boxes, 1);
}

TEST_F(AppDelegateTest, TogglingOpensAndClosesTheOnePopup)
{
    delegate->togglePopover(); // before launch: nothing to show
    delegate->applicationDidFinishLaunching();
    PopoverWindow* popover = delegate->popover();

    delegate->togglePopover();
    QTRY_VERIFY(popover->isVisible());
    delegate->togglePopover();
    QTRY_VERIFY(!popover->isVisible());

    // Another `corvane` only ever opens it; --toggle closes it again.
    delegate->handleInstanceRequest(InstanceRequest::showPopup);
    QTRY_VERIFY(popover->isVisible());
    delegate->handleInstanceRequest(InstanceRequest::showPopup);
    EXPECT_TRUE(popover->isVisible());
    delegate->handleInstanceRequest(InstanceRequest::toggle);
    QTRY_VERIFY(!popover->isVisible());
    EXPECT_EQ(shownChanges, (std::vector<bool> { true, false, true, false }));
    EXPECT_EQ(willShowCalls, 2) << "told before each opening, not when already open";

    // Escape closes it as well.
    delegate->togglePopover();
    QTRY_VERIFY(popover->isVisible());
    QTest::keyClick(popover, Qt::Key_Escape);
    QTRY_VERIFY(!popover->isVisible());
}

TEST_F(AppDelegateTest, QuitAllQuitsWhatAFreshListSelectsWithoutAsking)
{
    models.addApp(101, "org.example.Editor", "Editor");
    models.addApp(102, "org.example.Viewer", "Viewer");
    delegate->applicationDidFinishLaunching();
    // The popup's own list shows a different selection; the shortcut does not use it.
    viewModel->refresh();
    viewModel->selectAll(false);

    delegate->handleInstanceRequest(InstanceRequest::quitSelected);
    EXPECT_EQ(modelsMade, 2);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(models.ended, 2);
    EXPECT_TRUE(models.workspace->apps.empty());
}

// With the popup closed, the apps a Quit All could not quit are named in one notification,
// whose action opens the popup; the shortcut's call returned long before.
TEST_F(AppDelegateTest, QuitAllTellsInOneNotificationWhatItCouldNotQuit)
{
    models.addApp(101, "org.example.Editor", "Editor");
    models.addApp(102, "org.example.Stubborn", "Stubborn");
    models.addApp(103, "org.example.Terminal", "QTerminal");
    models.addApp(104, "org.example.Viewer", "Viewer");
    models.refuse(102);
    models.refuse(103);
    delegate->applicationDidFinishLaunching();

    delegate->handleInstanceRequest(InstanceRequest::quitSelected);
    EXPECT_EQ(models.ended, 2);
    EXPECT_TRUE(notifications->requests.empty());
    models.scheduler->advance(1.6);
    ASSERT_EQ(notifications->requests.size(), 1u);
    const NotificationRequest& told = notifications->requests.front();
    EXPECT_EQ(told.bodyKey, "apps_not_quit %lld %@");
    EXPECT_EQ(told.bodyArguments,
        (std::vector<NotificationRequest::Argument> { std::int64_t { 2 }, std::string("QTerminal, Stubborn") }));
    ASSERT_EQ(told.actions.size(), 1u);
    EXPECT_EQ(told.actions.front().labelKey, "Show Apps");
    ASSERT_TRUE(told.onAction);
    told.onAction("show");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shownChanges.empty() && shownChanges.back(); }, 5000));
    EXPECT_EQ(models.sleeps, 0);

    // With the popup open its rows tell, and no notification comes.
    delegate->quitAllSelected();
    models.scheduler->advance(1.6);
    EXPECT_EQ(notifications->requests.size(), 1u);
}

TEST_F(AppDelegateTest, ForceQuitAllAsksWithTheCountAndDoesNothingWithoutASelection)
{
    delegate->settings()->setDeselectAppsByDefault(true);
    models.addApp(101, "org.example.Editor", "Editor");
    models.addApp(102, "org.example.Viewer", "Viewer");
    delegate->applicationDidFinishLaunching();

    delegate->forceQuitAllSelected();
    EXPECT_TRUE(asked.empty()); // nothing selected: no question at all
    EXPECT_EQ(models.ended, 0);

    delegate->settings()->setDeselectAppsByDefault(false);
    answer = false;
    delegate->forceQuitAllSelected();
    EXPECT_EQ(asked, (std::vector<std::size_t> { 2 }));
    EXPECT_EQ(models.ended, 0);

    answer = true;
    delegate->handleInstanceRequest(InstanceRequest::forceQuitSelected);
    EXPECT_EQ(asked, (std::vector<std::size_t> { 2, 2 }));
    EXPECT_EQ(models.ended, 2);
}

// A burst of requests while the bulk question is open: they arrive inside its loop. One alert
// stays, counting afresh; quit requests wait for the answer instead of running inside it.
TEST_F(AppDelegateTest, OneConfirmationAtATimeWhateverArrivesWhileItIsOpen)
{
    models.addApp(101, "org.example.Editor", "Editor");
    models.addApp(102, "org.example.Viewer", "Viewer");
    delegate->applicationDidFinishLaunching();
    delegate->settings()->setPlaySounds(false);
    // The real alert, as the desktop shows it.
    askForReal = [](std::size_t count) { return confirmForceQuitAll(static_cast<int>(count), nullptr); };

    struct Seen {
        int alerts = 0;
        QString text;
        int endedMeanwhile = -1;
        bool answered = false;
    } seen;
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, &driver, [&] {
        QMessageBox* alert = openForceQuitAlert();
        if (!alert || seen.answered) {
            return;
        }
        seen.answered = true;
        models.addApp(103, "org.example.Player", "Player");
        for (int i = 0; i < 300; ++i) {
            delegate->handleInstanceRequest(InstanceRequest::forceQuitSelected);
            delegate->handleInstanceRequest(InstanceRequest::quitSelected);
        }
        QTest::qWait(50); // the recount runs in the alert's loop
        for (QWidget* window : QApplication::topLevelWidgets()) {
            seen.alerts += qobject_cast<QMessageBox*>(window) && window->isVisible() ? 1 : 0;
        }
        seen.text = alert->text();
        seen.endedMeanwhile = models.ended;
        for (QAbstractButton* button : alert->buttons()) {
            if (button->text() == QStringLiteral("Cancel")) {
                button->click();
            }
        }
    });
    driver.start();
    delegate->forceQuitAllSelected();
    driver.stop();

    ASSERT_TRUE(seen.answered);
    EXPECT_EQ(seen.alerts, 1);
    EXPECT_EQ(seen.text, QStringLiteral("Do you want to force quit 3 selected apps?"));
    EXPECT_EQ(seen.endedMeanwhile, 0) << "a quit ran inside the question's loop";
    // Cancelled: no force quit; the quit requests that waited run once, after it.
    EXPECT_EQ(models.ended, 3);
    EXPECT_EQ(openForceQuitAlert(), nullptr);
}

TEST_F(AppDelegateTest, TheShortcutsActAsTheClickAndTheMenuDo)
{
    constexpr KeyCombination menuKey { 12, carbon_modifiers::control | carbon_modifiers::option }; // Ctrl+Alt+Q
    constexpr KeyCombination quitKey { 13, carbon_modifiers::control | carbon_modifiers::option };
    constexpr KeyCombination forceKey { 14, carbon_modifiers::control | carbon_modifiers::option };
    models.addApp(101, "org.example.Editor", "Editor");
    models.addApp(102, "org.example.Viewer", "Viewer");
    delegate->applicationDidFinishLaunching();
    shortcuts.setCombination("activateMenu", menuKey);
    shortcuts.setCombination("quitAll", quitKey);
    shortcuts.setCombination("forceQuitAll", forceKey);
    PopoverWindow* popover = delegate->popover();

    ASSERT_TRUE(keys->press(menuKey));
    QTRY_VERIFY(popover->isVisible());
    // Open, the popup holds the keyboard: the same keys reach the shortcut through it.
    QTest::keyClick(popover->content(), Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
    QTRY_VERIFY(!popover->isVisible());

    answer = false;
    keys->press(forceKey);
    EXPECT_EQ(asked, (std::vector<std::size_t> { 2 }));
    EXPECT_EQ(models.ended, 0);
    keys->press(quitKey);
    EXPECT_EQ(models.ended, 2);
}

// Opened while another client still holds the keyboard (the shortcut's key is still down), the
// popup keeps asking, the keyboard before the pointer, until it has both; closed, it asks no more.
TEST(PopoverWindowTest, TakesTheKeyboardThenThePointerOnceAnotherClientLetsGo)
{
    using Grab = PopoverWindow::Grab;
    PopoverWindow window(PopoverWindow::Kind::frameless);
    auto* content = new QWidget();
    content->setFixedSize(200, 100);
    window.setContent(content);
    std::vector<Grab> asked;
    int keyboardRefusals = 5;
    window.setGrabber([&](QWindow&, Grab grab) {
        asked.push_back(grab);
        return grab == Grab::pointer || keyboardRefusals-- <= 0;
    });
    window.showAt(QRect(100, 100, 1, 1));
    EXPECT_FALSE(window.holdsInput());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.holdsInput(); }, 2000));
    std::vector<Grab> expected(6, Grab::keyboard);
    expected.push_back(Grab::pointer);
    EXPECT_EQ(asked, expected);

    window.hide();
    EXPECT_FALSE(window.holdsInput());
    asked.clear();
    keyboardRefusals = 1000;
    window.showAt(QRect(100, 100, 1, 1));
    window.hide();
    QTest::qWait(100);
    EXPECT_EQ(asked, std::vector<Grab> { Grab::keyboard }) << "a closed popup asked again";

    window.showAt(QRect(100, 100, 1, 1));
    keyboardRefusals = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.holdsInput(); }, 2000));
}

} // namespace
} // namespace corvane

int main(int argc, char** argv)
{
    // Test discovery runs the binary without the test's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
