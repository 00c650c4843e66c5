#include "../dialog_answerer.h"
#include "settings_test_support.h"
#include "ui/settings/add_app_sheet.h"
#include "ui/settings/general_settings_view.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <vector>

namespace corvane::testing {
namespace {

using Call = FakeLoginItem::Call;

class GeneralSettingsViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }

    void SetUp() override { makeView(); }

    void makeView()
    {
        view.reset();
        view = std::make_unique<GeneralSettingsView>(
            world.settings, world.updater, world.loginItem, world.workspace, world.collator);
        view->resize(450, 560);
        view->show();
    }

    QCheckBox* toggle(const char* name) const { return child<QCheckBox>(*view, QLatin1String(name)); }
    QComboBox* picker(const char* name) const { return child<QComboBox>(*view, QLatin1String(name)); }

    // A click as the user makes it, on a check box's indicator (a disabled control ignores it).
    static void click(QAbstractButton* button)
    {
        const bool isCheckBox = qobject_cast<QCheckBox*>(button) != nullptr;
        QTest::mouseClick(
            button, Qt::LeftButton, {}, isCheckBox ? QPoint(6, button->height() / 2) : button->rect().center());
    }

    SettingsWorld world;
    std::unique_ptr<GeneralSettingsView> view;
};

TEST_F(GeneralSettingsViewTest, SectionsComeInOrder)
{
    QStringList headers;
    for (const QLabel* header : view->findChildren<QLabel*>(QStringLiteral("sectionHeader"))) {
        headers << header->text();
    }
    EXPECT_EQ(headers,
        (QStringList { QStringLiteral("Startup"), QStringLiteral("Updates"), QStringLiteral("Sounds"),
            QStringLiteral("Protection"), QStringLiteral("Never-Quit List"), QStringLiteral("Extras"),
            QStringLiteral("Display"), QStringLiteral("Quit"), QStringLiteral("Auto Quit") }));
    EXPECT_EQ(child<QPushButton>(*view, QStringLiteral("resetAllSettingsButton"))->text(),
        QStringLiteral("Reset All Settings"));
}

// Only where the desktop hides windows until the user turns something on does the pane say how.
TEST_F(GeneralSettingsViewTest, SaysHowToLetCorvaneSeeEveryWindowOnlyWhereItCannot)
{
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("windowListSetupCaption")), nullptr);
    world.workspace.setupCommand = "gnome-extensions enable corvane@corvane.github.io";
    makeView();
    const auto* caption = view->findChild<QLabel*>(QStringLiteral("windowListSetupCaption"));
    ASSERT_NE(caption, nullptr);
    EXPECT_TRUE(caption->text().contains(QStringLiteral("“gnome-extensions enable corvane@corvane.github.io”")))
        << caption->text().toStdString();
    QStringList headers;
    for (const QLabel* header : view->findChildren<QLabel*>(QStringLiteral("sectionHeader"))) {
        headers << header->text();
    }
    ASSERT_FALSE(headers.isEmpty());
    EXPECT_EQ(headers.front(), QStringLiteral("Windows"));
}

struct ToggleCase {
    const char* objectName;
    const char* text;
    std::function<bool(const AppSettings&)> get;
    std::function<void(AppSettings&, bool)> set;
};

const std::vector<ToggleCase>& toggleCases()
{
    static const std::vector<ToggleCase> cases {
        { "playSoundsToggle", "Play sound on quit", &AppSettings::playSounds, &AppSettings::setPlaySounds },
        { "neverQuitMusicAppsToggle", "Never quit music apps", &AppSettings::neverQuitMusicApps,
            &AppSettings::setNeverQuitMusicApps },
        { "deselectAppsByDefaultToggle", "Deselect apps by default", &AppSettings::deselectAppsByDefault,
            &AppSettings::setDeselectAppsByDefault },
        { "includeFinderWindowsToggle", "Include the file manager in app list", &AppSettings::includeFinderWindows,
            &AppSettings::setIncludeFinderWindows },
        { "viewBackgroundAppsToggle", "View background apps", &AppSettings::viewBackgroundApps,
            &AppSettings::setViewBackgroundApps },
        { "autoQuitEnabledToggle", "Auto-quit inactive apps", &AppSettings::autoQuitEnabled,
            &AppSettings::setAutoQuitEnabled },
    };
    return cases;
}

TEST_F(GeneralSettingsViewTest, EachToggleWritesItsPreferenceAndShowsOutsideChanges)
{
    world.settings.setViewBackgroundApps(true); // so that the grouping toggle can be operated too
    std::vector<ToggleCase> cases = toggleCases();
    cases.push_back({ "groupBackgroundInstancesToggle", "Group background instances",
        &AppSettings::groupBackgroundInstances, &AppSettings::setGroupBackgroundInstances });
    for (const auto& c : cases) {
        QCheckBox* box = toggle(c.objectName);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QString::fromUtf8(c.text));
        const bool before = c.get(world.settings);
        EXPECT_EQ(box->isChecked(), before) << c.objectName;
        click(box);
        EXPECT_EQ(c.get(world.settings), !before) << c.objectName;
        const std::string key = c.objectName;
        c.set(world.settings, before); // as the popup's menu or another window would
        EXPECT_EQ(box->isChecked(), before) << c.objectName;
    }
}

TEST_F(GeneralSettingsViewTest, DependentControlsAreDisabledWithTheirStoredValuesKept)
{
    struct Case {
        const char* controller;
        const char* dependent;
        std::function<void(AppSettings&)> storeDependentValue;
        std::function<bool(const AppSettings&)> dependentValueKept;
    };
    const Case cases[] = {
        { "viewBackgroundAppsToggle", "groupBackgroundInstancesToggle",
            [](AppSettings& s) { s.setGroupBackgroundInstances(false); },
            [](const AppSettings& s) { return !s.groupBackgroundInstances(); } },
        { "autoQuitEnabledToggle", "autoQuitMinutesPicker", [](AppSettings& s) { s.setAutoQuitMinutes(120); },
            [](const AppSettings& s) { return s.autoQuitMinutes() == 120; } },
    };
    for (const auto& c : cases) {
        auto* controller = toggle(c.controller);
        auto* dependent = child<QWidget>(*view, QLatin1String(c.dependent));
        ASSERT_FALSE(controller->isChecked());
        EXPECT_FALSE(dependent->isEnabled()) << c.dependent;
        EXPECT_TRUE(dependent->isVisible()) << c.dependent;

        click(controller);
        EXPECT_TRUE(dependent->isEnabled()) << c.dependent;
        c.storeDependentValue(world.settings);
        click(controller);
        EXPECT_FALSE(dependent->isEnabled()) << c.dependent;
        EXPECT_TRUE(c.dependentValueKept(world.settings)) << c.dependent;
    }
    // Shown, though not operable.
    EXPECT_FALSE(toggle("groupBackgroundInstancesToggle")->isChecked());
    EXPECT_EQ(picker("autoQuitMinutesPicker")->currentText(), QStringLiteral("2 hours"));
    click(toggle("groupBackgroundInstancesToggle"));
    EXPECT_FALSE(world.settings.groupBackgroundInstances());
}

TEST_F(GeneralSettingsViewTest, PickersOfferExactlyTheirOptionsAndWriteTheirValues)
{
    struct Option {
        const char* text;
        QVariant value;
    };
    struct Case {
        const char* objectName;
        const char* label;
        std::vector<Option> options;
        std::function<QVariant(const AppSettings&)> stored;
    };
    const auto raw = [](std::string_view text) { return QVariant(QString::fromLatin1(text.data(), text.size())); };
    const Case cases[] = {
        { "sortOrderPicker", "Sort by",
            { { "Name (A-Z)", raw("alphabetical") }, { "CPU Usage", raw("cpuUsage") },
                { "Memory Usage", raw("memoryUsage") } },
            [&](const AppSettings& s) { return raw(rawValue(s.sortOrder())); } },
        { "resourceDisplayPicker", "Show resources",
            { { "CPU Only", raw("cpuOnly") }, { "Memory Only", raw("memoryOnly") }, { "Both", raw("both") },
                { "None", raw("none") } },
            [&](const AppSettings& s) { return raw(rawValue(s.resourceDisplay())); } },
        { "defaultQuitModePicker", "Default quit mode", { { "Normal", raw("normal") }, { "Force", raw("force") } },
            [&](const AppSettings& s) { return raw(rawValue(s.defaultQuitMode())); } },
        { "autoQuitMinutesPicker", "After",
            { { "5 minutes", 5LL }, { "10 minutes", 10LL }, { "15 minutes", 15LL }, { "30 minutes", 30LL },
                { "1 hour", 60LL }, { "2 hours", 120LL }, { "4 hours", 240LL }, { "8 hours", 480LL } },
            [](const AppSettings& s) { return QVariant(static_cast<qlonglong>(s.autoQuitMinutes())); } },
    };
    world.settings.setAutoQuitEnabled(true);
    for (const auto& c : cases) {
        QComboBox* box = picker(c.objectName);
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(box->count(), static_cast<int>(c.options.size())) << c.objectName;
        // Announced by its label, not only by the value it shows: on Linux a combo box's name is
        // its value, and the label reaches the screen reader as the "labelled by" relation.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
        ASSERT_NE(accessible, nullptr);
        QStringList labels;
        for (const auto& [other, relation] : accessible->relations(QAccessible::Label)) {
            labels << other->text(QAccessible::Name);
        }
        EXPECT_EQ(labels, QStringList { QString::fromUtf8(c.label) }) << c.objectName;
        // Choose every option, last first, so that each choice is a change.
        for (int index = box->count() - 1; index >= 0; --index) {
            EXPECT_EQ(box->itemText(index), QString::fromUtf8(c.options[static_cast<std::size_t>(index)].text));
            box->setCurrentIndex(index);
            EXPECT_EQ(c.stored(world.settings), c.options[static_cast<std::size_t>(index)].value)
                << c.objectName << " " << index;
        }
    }
    // An outside change selects the matching option.
    world.settings.setResourceDisplay(ResourceDisplay::none);
    world.settings.setAutoQuitMinutes(480);
    EXPECT_EQ(picker("resourceDisplayPicker")->currentText(), QStringLiteral("None"));
    EXPECT_EQ(picker("autoQuitMinutesPicker")->currentText(), QStringLiteral("8 hours"));
}

TEST_F(GeneralSettingsViewTest, AStoredDurationThatNoOptionOffersIsKept)
{
    world.settings.setAutoQuitMinutes(45); // written by hand into the settings file
    EXPECT_EQ(picker("autoQuitMinutesPicker")->currentIndex(), -1);
    world.settings.setAutoQuitEnabled(true);
    EXPECT_EQ(world.settings.autoQuitMinutes(), 45);
}

TEST_F(GeneralSettingsViewTest, TheLoginItemFollowsTheToggleAndAFailedCallPutsItBackWithoutAnotherCall)
{
    struct Case {
        const char* name;
        bool registerFails;
        bool unregisterFails;
        bool startOn; // the flag as stored when the pane is made
        std::vector<Call> expectedCalls;
        bool expectedOn;
        bool errorShown;
    };
    const Case cases[] = {
        { "register succeeds", false, false, false, { Call::registerItem }, true, false },
        { "unregister succeeds", false, false, true, { Call::unregisterItem }, false, false },
        { "register fails", true, false, false, { Call::registerItem }, false, true },
        { "unregister fails", false, true, true, { Call::unregisterItem }, true, true },
        { "always fails, turning on", true, true, false, { Call::registerItem }, false, true },
        { "always fails, turning off", true, true, true, { Call::unregisterItem }, true, true },
    };
    for (const auto& c : cases) {
        view.reset();
        world.settings.setOpenAtLogin(c.startOn); // while no pane exists: no call
        world.loginItem = FakeLoginItem {};
        world.loginItem.registerFails = c.registerFails;
        world.loginItem.unregisterFails = c.unregisterFails;
        makeView();
        EXPECT_TRUE(world.loginItem.calls.empty()) << c.name; // showing the pane calls nothing

        auto* box = toggle("openAtLoginToggle");
        EXPECT_EQ(box->text(), QStringLiteral("Open Corvane at login"));
        EXPECT_EQ(box->isChecked(), c.startOn) << c.name;
        click(box);
        EXPECT_EQ(world.loginItem.calls, c.expectedCalls) << c.name;
        EXPECT_EQ(world.settings.openAtLogin(), c.expectedOn) << c.name;
        EXPECT_EQ(box->isChecked(), c.expectedOn) << c.name;
        auto* error = child<QLabel>(*view, QStringLiteral("loginItemError"));
        EXPECT_EQ(error->isVisibleTo(view.get()), c.errorShown) << c.name;
        if (c.errorShown) {
            EXPECT_EQ(error->text(), QString::fromStdString(world.loginItem.failureReason));
        }
    }
}

// On a full disk a click changes nothing: the control shows the stored value again, the pane
// says why, and a login-item toggle whose flag could not be saved registers nothing.
TEST_F(GeneralSettingsViewTest, AChangeThatCouldNotBeSavedGoesBackAndSaysWhy)
{
    world.database->setFailWrites(true, "no space left on device");
    auto* failure = child<QLabel>(*view, QStringLiteral("saveFailureLabel"));
    EXPECT_FALSE(failure->isVisibleTo(view.get()));

    click(toggle("playSoundsToggle"));
    EXPECT_FALSE(world.settings.playSounds());
    EXPECT_FALSE(toggle("playSoundsToggle")->isChecked());
    EXPECT_TRUE(failure->isVisibleTo(view.get()));
    EXPECT_EQ(failure->text(), QStringLiteral("Could not save the setting: no space left on device"));
    EXPECT_EQ(failure->textFormat(), Qt::PlainText);

    click(toggle("openAtLoginToggle"));
    EXPECT_FALSE(world.settings.openAtLogin());
    EXPECT_FALSE(toggle("openAtLoginToggle")->isChecked());
    EXPECT_TRUE(world.loginItem.calls.empty());

    world.database->setFailWrites(false);
    click(toggle("playSoundsToggle"));
    EXPECT_TRUE(world.settings.playSounds());
}

TEST_F(GeneralSettingsViewTest, AnErrorGoesOnceACallSucceeds)
{
    world.loginItem.registerFails = true;
    click(toggle("openAtLoginToggle"));
    auto* error = child<QLabel>(*view, QStringLiteral("loginItemError"));
    EXPECT_TRUE(error->isVisibleTo(view.get()));
    world.loginItem.registerFails = false;
    click(toggle("openAtLoginToggle"));
    EXPECT_TRUE(world.settings.openAtLogin());
    EXPECT_FALSE(error->isVisibleTo(view.get()));
}

// A reset empties the never-quit list as well: it asks first, Cancel the default.
TEST_F(GeneralSettingsViewTest, ResetAsksFirstAndCancelKeepsEverything)
{
    world.settings.setPlaySounds(false);
    world.settings.addToNeverQuitList("com.apple.Safari");
    for (const DialogAnswer& answer : { DialogAnswer { QStringLiteral("Cancel"), std::nullopt },
             DialogAnswer { QString(), Qt::Key_Return }, DialogAnswer { QString(), Qt::Key_Escape } }) {
        auto seen = answerNextDialog(answer);
        click(child<QPushButton>(*view, QStringLiteral("resetAllSettingsButton")));
        ASSERT_TRUE(seen->answered);
        EXPECT_EQ(seen->text, QStringLiteral("Reset all settings? This also empties the never-quit list."));
        EXPECT_EQ(seen->defaultButton, QStringLiteral("Cancel"));
        EXPECT_EQ(seen->escapeButton, QStringLiteral("Cancel"));
        EXPECT_FALSE(world.settings.playSounds());
        EXPECT_EQ(world.settings.neverQuitApps().size(), 1U);
    }
}

TEST_F(GeneralSettingsViewTest, ResetOnceConfirmedRestoresTheDefaultsAndUnregistersTheLoginItem)
{
    click(toggle("openAtLoginToggle"));
    click(toggle("playSoundsToggle"));
    world.settings.setSortOrder(SortOrder::memoryUsage);
    world.settings.setAutoQuitEnabled(true);
    world.settings.setAutoQuitMinutes(240);
    world.settings.addToNeverQuitList("com.apple.Safari");
    ASSERT_EQ(world.loginItem.calls, (std::vector<Call> { Call::registerItem }));

    auto confirmed = answerNextDialog(QStringLiteral("Reset"));
    click(child<QPushButton>(*view, QStringLiteral("resetAllSettingsButton")));
    ASSERT_TRUE(confirmed->answered);
    EXPECT_FALSE(world.settings.openAtLogin());
    EXPECT_FALSE(world.settings.playSounds());
    EXPECT_EQ(world.settings.sortOrder(), SortOrder::alphabetical);
    EXPECT_FALSE(world.settings.autoQuitEnabled());
    EXPECT_EQ(world.settings.autoQuitMinutes(), 30);
    EXPECT_TRUE(world.settings.neverQuitApps().empty());
    EXPECT_EQ(world.loginItem.calls, (std::vector<Call> { Call::registerItem, Call::unregisterItem }));
    EXPECT_FALSE(world.loginItem.registered);
    // Every control shows the defaults.
    EXPECT_FALSE(toggle("openAtLoginToggle")->isChecked());
    EXPECT_FALSE(toggle("playSoundsToggle")->isChecked());
    EXPECT_TRUE(toggle("neverQuitMusicAppsToggle")->isChecked());
    EXPECT_EQ(picker("sortOrderPicker")->currentText(), QStringLiteral("Name (A-Z)"));
    EXPECT_EQ(picker("autoQuitMinutesPicker")->currentText(), QStringLiteral("30 minutes"));
    EXPECT_FALSE(picker("autoQuitMinutesPicker")->isEnabled());
    EXPECT_TRUE(child<QLabel>(*view, QStringLiteral("neverQuitHint"))->isVisibleTo(view.get()));

    // A reset that leaves the flag off calls nothing.
    auto again = answerNextDialog(QStringLiteral("Reset"));
    click(child<QPushButton>(*view, QStringLiteral("resetAllSettingsButton")));
    ASSERT_TRUE(again->answered);
    EXPECT_EQ(world.loginItem.calls.size(), 2U);
}

TEST_F(GeneralSettingsViewTest, AResetWhoseUnregistrationFailsKeepsTheFlagOn)
{
    click(toggle("openAtLoginToggle"));
    world.loginItem.unregisterFails = true;
    world.loginItem.registerFails = true;
    auto confirmed = answerNextDialog(QStringLiteral("Reset"));
    click(child<QPushButton>(*view, QStringLiteral("resetAllSettingsButton")));
    ASSERT_TRUE(confirmed->answered);
    EXPECT_TRUE(world.settings.openAtLogin());
    EXPECT_TRUE(toggle("openAtLoginToggle")->isChecked());
    EXPECT_EQ(world.loginItem.calls, (std::vector<Call> { Call::registerItem, Call::unregisterItem }));
}

TEST_F(GeneralSettingsViewTest, TheUpdatesToggleIsTheUpdatersOwnFlag)
{
    auto* box = toggle("automaticUpdatesToggle");
    EXPECT_EQ(box->text(), QStringLiteral("Automatically check for updates"));
    EXPECT_FALSE(box->isChecked());
    click(box);
    EXPECT_TRUE(world.updater.automaticallyChecksForUpdates());
    EXPECT_EQ(world.database->totalWriteCount(), 0U); // nothing of it in the settings store

    world.updater.setAutomaticallyChecksForUpdates(false); // changed outside this pane
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(child<QLabel>(*view, QStringLiteral("updatesUnavailableReason"))->isVisibleTo(view.get()));
}

TEST_F(GeneralSettingsViewTest, WithoutAFeedTheUpdatesToggleIsDisabledAndSaysWhy)
{
    world.updater.setUnavailableReason("Updates for this copy come from your distribution.");
    makeView();
    auto* box = toggle("automaticUpdatesToggle");
    EXPECT_FALSE(box->isEnabled());
    auto* reason = child<QLabel>(*view, QStringLiteral("updatesUnavailableReason"));
    EXPECT_TRUE(reason->isVisibleTo(view.get()));
    EXPECT_EQ(reason->text(), QStringLiteral("Updates for this copy come from your distribution."));
    click(box);
    EXPECT_EQ(world.updater.setAutomaticCalls, 0);
}

TEST_F(GeneralSettingsViewTest, AddAppShowsTheSheetModallyUntilItIsDone)
{
    world.workspace.apps = { makeFakeApp(50, "org.mozilla.firefox", "Firefox") };
    QWidget window;
    auto* pane = new GeneralSettingsView(
        world.settings, world.updater, world.loginItem, world.workspace, world.collator, &window);
    window.resize(450, 560);
    pane->resize(450, 560);
    window.show();
    EXPECT_FALSE(pane->isShowingAddAppSheet());
    click(child<QPushButton>(*pane, QStringLiteral("addAppButton")));
    ASSERT_TRUE(pane->isShowingAddAppSheet());
    AddAppSheet* sheet = pane->addAppSheet();
    EXPECT_EQ(sheet->parentWidget(), &window);
    EXPECT_TRUE(sheet->isModal());
    EXPECT_TRUE(sheet->isVisible());

    click(child<QPushButton>(*sheet, QStringLiteral("addAppAdd-50")));
    // The section behind the sheet already shows the new row.
    EXPECT_NE(pane->findChild<QWidget*>(QStringLiteral("neverQuitRow-org.mozilla.firefox")), nullptr);
    click(child<QPushButton>(*sheet, QStringLiteral("addAppDoneButton")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pane->isShowingAddAppSheet(); }));
}

} // namespace
} // namespace corvane::testing
