#include "../dialog_answerer.h"
#include "popover_test_support.h"
#include "ui/controls/elided_label.h"
#include "ui/controls/icon_view.h"
#include "ui/popover/background_group_row_view.h"

#include <QAbstractButton>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

namespace corvane {
namespace {

using testing::answerNextDialog;
using testing::DialogAnswer;
using testing::entry;
using testing::PopoverTest;

class MenuPopoverViewTest : public PopoverTest {
protected:
    void addThree()
    {
        fixture.addApp(1, "org.example.Alpha", "Alpha");
        fixture.addApp(2, "org.example.Beta", "Beta");
        fixture.addApp(3, "org.example.Gamma", "Gamma");
    }
};

TEST_F(MenuPopoverViewTest, QuitAllIsDisabledWithoutSelectionInBothModes)
{
    addThree();
    fixture.settings->setDeselectAppsByDefault(true);
    open();
    for (const bool force : { false, true }) {
        SCOPED_TRACE(force);
        force ? pressAlt() : releaseAlt();
        ASSERT_EQ(view->isForceQuit(), force);
        EXPECT_FALSE(quitAll()->isEnabled());
        QTest::mouseClick(checkBox(2), Qt::LeftButton);
        EXPECT_TRUE(quitAll()->isEnabled());
        EXPECT_TRUE(entry(*model, 2).isSelected);
        QTest::mouseClick(checkBox(2), Qt::LeftButton);
        EXPECT_FALSE(quitAll()->isEnabled());
    }
}

TEST_F(MenuPopoverViewTest, AltSwitchesLabelsAndEveryQuitButton)
{
    addThree();
    open();
    EXPECT_EQ(quitAll()->text(), QStringLiteral("Quit All"));
    EXPECT_EQ(quitButton(1)->property("symbol").toString(), QStringLiteral("power.circle"));
    EXPECT_EQ(quitButton(1)->toolTip(), QStringLiteral("Quit"));

    pressAlt();
    EXPECT_TRUE(quitAll()->isForceQuit());
    EXPECT_EQ(quitAll()->text(), QStringLiteral("Force Quit All"));
    for (const pid_t pid : { 1, 2, 3 }) {
        EXPECT_EQ(quitButton(pid)->property("symbol").toString(), QStringLiteral("xmark.circle.fill"));
        EXPECT_EQ(quitButton(pid)->toolTip(), QStringLiteral("Force Quit"));
    }
    // Any key event carries the modifier state: a key without Alt leaves force mode.
    QTest::keyClick(searchField(), Qt::Key_Right);
    EXPECT_FALSE(view->isForceQuit());
    QTest::keyPress(searchField(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_TRUE(view->isForceQuit());
    releaseAlt();
    EXPECT_EQ(quitAll()->text(), QStringLiteral("Quit All"));
    EXPECT_EQ(quitButton(1)->property("symbol").toString(), QStringLiteral("power.circle"));
}

TEST_F(MenuPopoverViewTest, OpensInNormalModeAndFollowsAltOnlyWhileShown)
{
    addThree();
    open();
    pressAlt();
    ASSERT_TRUE(view->isForceQuit());
    close();
    EXPECT_FALSE(view->isForceQuit());
    // Closed: Alt is not watched.
    pressAlt();
    EXPECT_FALSE(view->isForceQuit());
    // Alt already held at opening: normal until the next modifier change.
    open();
    EXPECT_FALSE(view->isForceQuit());
    EXPECT_EQ(quitAll()->text(), QStringLiteral("Quit All"));
    releaseAlt();
    pressAlt();
    EXPECT_TRUE(view->isForceQuit());
}

// "Default quit mode: Force": every opening is in force mode, and Alt held is normal.
TEST_F(MenuPopoverViewTest, ForceAsDefaultQuitModeOpensInForceModeAndAltTurnsItBack)
{
    addThree();
    fixture.settings->setDefaultQuitMode(QuitMode::force);
    open();
    EXPECT_TRUE(view->isForceQuit());
    EXPECT_EQ(quitAll()->text(), QStringLiteral("Force Quit All"));
    EXPECT_EQ(quitButton(1)->toolTip(), QStringLiteral("Force Quit"));
    pressAlt();
    EXPECT_FALSE(view->isForceQuit());
    EXPECT_EQ(quitAll()->text(), QStringLiteral("Quit All"));
    releaseAlt();
    EXPECT_TRUE(view->isForceQuit());
    close();
    fixture.settings->setDefaultQuitMode(QuitMode::normal);
    open();
    EXPECT_FALSE(view->isForceQuit());
}

// Nothing else says that Alt changes every quit: the footer does, while the pointer is over the
// popup and Alt is up.
TEST_F(MenuPopoverViewTest, TheFooterSaysWhatAltDoesWhileThePointerIsOverThePopup)
{
    addThree();
    open();
    auto* hint = find<QLabel>(QStringLiteral("modifierHint"));
    ASSERT_NE(hint, nullptr);
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), view->mapToGlobal(QPointF(10, 10)));
    QApplication::sendEvent(view.get(), &enter);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), QStringLiteral("Alt: force quit"));
    pressAlt();
    EXPECT_FALSE(hint->isVisible()) << "held, the labels say it already";
    releaseAlt();
    EXPECT_TRUE(hint->isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.get(), &leave);
    EXPECT_FALSE(hint->isVisible());

    close();
    fixture.settings->setDefaultQuitMode(QuitMode::force);
    open();
    QApplication::sendEvent(view.get(), &enter);
    EXPECT_EQ(hint->text(), QStringLiteral("Alt: normal quit"));
}

TEST_F(MenuPopoverViewTest, QuitAllInNormalModeQuitsAtOnceWithoutAlert)
{
    addThree();
    open();
    auto seen = answerNextDialog(QStringLiteral("Cancel"));
    QTest::mouseClick(quitAll(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(seen->answered);
    EXPECT_TRUE(model->apps().empty());
    EXPECT_EQ(fixture.ended, 3);
    EXPECT_EQ(summary(), QStringLiteral("0 apps running"));
}

TEST_F(MenuPopoverViewTest, ForceQuitAllAsksWithTheCountAndCancelChangesNothing)
{
    addThree();
    open();
    pressAlt();
    auto cancelled = answerNextDialog(QStringLiteral("Cancel"));
    QTest::mouseClick(quitAll(), Qt::LeftButton, Qt::AltModifier);
    ASSERT_TRUE(cancelled->answered);
    EXPECT_EQ(cancelled->text, QStringLiteral("Do you want to force quit 3 selected apps?"));
    EXPECT_EQ(model->apps().size(), 3U);
    EXPECT_TRUE(fixture.signals.empty());
    EXPECT_EQ(fixture.ended, 0);

    auto confirmed = answerNextDialog(QStringLiteral("Force Quit All"));
    QTest::mouseClick(quitAll(), Qt::LeftButton, Qt::AltModifier);
    ASSERT_TRUE(confirmed->answered);
    EXPECT_TRUE(model->apps().empty());
    for (const pid_t pid : { 1, 2, 3 }) {
        EXPECT_EQ(fixture.workspace->find(pid), nullptr);
    }
}

TEST_F(MenuPopoverViewTest, HiddenSelectedRecordsAreCountedAndQuit)
{
    addThree();
    open();
    typeSearch(QStringLiteral("alp"));
    ASSERT_EQ(shownPids(), std::vector<pid_t> { 1 });
    pressAlt();
    auto seen = answerNextDialog(QStringLiteral("Force Quit All"));
    QTest::mouseClick(quitAll(), Qt::LeftButton, Qt::AltModifier);
    ASSERT_TRUE(seen->answered);
    EXPECT_EQ(seen->text, QStringLiteral("Do you want to force quit 3 selected apps?"));
    EXPECT_TRUE(model->apps().empty());
}

TEST_F(MenuPopoverViewTest, EmptyStateOnlyForASearchThatMatchesNothing)
{
    open();
    auto* empty = find(QStringLiteral("emptyState"));
    EXPECT_FALSE(empty->isVisible()) << "an empty list with no search shows nothing";
    EXPECT_EQ(find<QScrollArea>(QStringLiteral("appListScrollArea"))->height(), 0);

    addThree();
    model->refresh();
    typeSearch(QStringLiteral("zzz"));
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(find<QLabel>(QStringLiteral("emptyStateText"))->text(), QStringLiteral("No apps found"));
    // A background entry that matches is enough to hide it.
    fixture.addApp(20, "org.example.Zzzsync", "Zzzsync", ActivationPolicy::accessory);
    fixture.settings->setViewBackgroundApps(true);
    model->refresh();
    EXPECT_FALSE(empty->isVisible());
}

TEST_F(MenuPopoverViewTest, FooterUsesOneKeyPerCaseOverAllRecords)
{
    addThree();
    open();
    EXPECT_EQ(summary(), QStringLiteral("3 apps running"));
    fixture.settings->addToNeverQuitList("org.example.Beta");
    EXPECT_EQ(summary(), QStringLiteral("3 apps · 1 protected"));
    typeSearch(QStringLiteral("alp"));
    EXPECT_EQ(summary(), QStringLiteral("3 apps · 1 protected")) << "the search does not change the counts";
    fixture.settings->removeFromNeverQuitList("org.example.Beta");
    EXPECT_EQ(summary(), QStringLiteral("3 apps running"));
}

TEST_F(MenuPopoverViewTest, SelectAllFollowsEveryRecordIncludingHiddenOnes)
{
    open();
    auto* selectAll = find<QCheckBox>(QStringLiteral("selectAllCheckBox"));
    EXPECT_FALSE(selectAll->isChecked()) << "off for an empty list";
    addThree();
    model->refresh();
    EXPECT_TRUE(selectAll->isChecked());
    typeSearch(QStringLiteral("alp"));
    model->toggleSelection(3); // hidden by the search
    EXPECT_EQ(selectAll->checkState(), Qt::PartiallyChecked);
    QTest::mouseClick(selectAll, Qt::LeftButton);
    EXPECT_EQ(model->selectedCount(), 3U);
    EXPECT_TRUE(selectAll->isChecked());
    QTest::mouseClick(selectAll, Qt::LeftButton);
    EXPECT_EQ(model->selectedCount(), 0U);
    EXPECT_FALSE(selectAll->isChecked());
}

// A protected app is never selected, so it must not hold the checkbox off: it covers what it can
// select, shows a partial selection as mixed, and deselects everything from all selected.
TEST_F(MenuPopoverViewTest, SelectAllCoversTheUnprotectedRowsAndShowsAMixedSelection)
{
    addThree();
    fixture.settings->addToNeverQuitList("org.example.Beta");
    open();
    auto* selectAll = find<QCheckBox>(QStringLiteral("selectAllCheckBox"));
    EXPECT_EQ(selectAll->checkState(), Qt::Checked);
    QTest::mouseClick(selectAll, Qt::LeftButton);
    EXPECT_EQ(model->selectedCount(), 0U);
    EXPECT_EQ(selectAll->checkState(), Qt::Unchecked);
    QTest::mouseClick(checkBox(1), Qt::LeftButton);
    EXPECT_EQ(selectAll->checkState(), Qt::PartiallyChecked);
    QTest::mouseClick(selectAll, Qt::LeftButton);
    EXPECT_EQ(model->selectedCount(), 2U);
    EXPECT_FALSE(entry(*model, 2).isSelected);
    EXPECT_EQ(selectAll->checkState(), Qt::Checked);
    // Space on it, as from the keyboard, works the same.
    selectAll->setFocus();
    QTest::keyClick(selectAll, Qt::Key_Space);
    EXPECT_EQ(model->selectedCount(), 0U);
}

TEST_F(MenuPopoverViewTest, ClearButtonEmptiesTheSearchAndHides)
{
    addThree();
    open();
    auto* clear = find<QToolButton>(QStringLiteral("clearSearchButton"));
    EXPECT_FALSE(clear->isVisible());
    typeSearch(QStringLiteral("be"));
    EXPECT_TRUE(clear->isVisible());
    EXPECT_EQ(model->searchText(), "be");
    EXPECT_EQ(shownPids(), std::vector<pid_t> { 2 });
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(searchField()->text(), QString());
    EXPECT_EQ(model->searchText(), "");
    EXPECT_FALSE(clear->isVisible());
    EXPECT_EQ(shownPids(), (std::vector<pid_t> { 1, 2, 3 }));
}

TEST_F(MenuPopoverViewTest, EveryOpeningStartsWithAnEmptySearchAndTheWholeList)
{
    addThree();
    build();
    view->popoverWillShow();
    open();
    typeSearch(QStringLiteral("zzz"));
    EXPECT_TRUE(find(QStringLiteral("emptyState"))->isVisible());
    close();
    view->popoverWillShow();
    open();
    EXPECT_EQ(searchField()->text(), QString());
    EXPECT_EQ(model->searchText(), "");
    EXPECT_FALSE(find(QStringLiteral("emptyState"))->isVisible());
    EXPECT_FALSE(find(QStringLiteral("clearSearchButton"))->isVisible());
    EXPECT_EQ(shownPids(), (std::vector<pid_t> { 1, 2, 3 }));
}

// Rows of one name are told apart by their windows' titles; a name alone in the list shows none.
TEST_F(MenuPopoverViewTest, RowsThatShareANameShowTheirWindowTitleAndPid)
{
    fixture.addApp(1, "org.example.Term", "Terminal")->setWindowTitle("~/src/corvane");
    fixture.addApp(2, "org.example.Term", "Terminal")->setWindowTitle("top");
    fixture.addApp(3, "org.example.Mail", "Mail")->setWindowTitle("Inbox (3)");
    open();
    auto* first = find<ElidedLabel>(QStringLiteral("row-1-title"));
    auto* second = find<ElidedLabel>(QStringLiteral("row-2-title"));
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->text(), QStringLiteral("~/src/corvane"));
    EXPECT_EQ(second->text(), QStringLiteral("top"));
    EXPECT_EQ(row(2)->toolTip(), QStringLiteral("top\nProcess 2"));
    EXPECT_FALSE(find<ElidedLabel>(QStringLiteral("row-3-title"))->isVisible());
    EXPECT_EQ(row(3)->toolTip(), QString());

    // Alone again, the row is a plain row; a new title follows at the next refresh.
    fixture.end(2);
    model->refresh();
    QTest::qWait(350);
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(row(1)->toolTip(), QString());
    fixture.addApp(4, "org.example.Term", "Terminal")->setWindowTitle("htop");
    fixture.workspace->find(1)->setWindowTitle("~/src");
    model->refresh();
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->text(), QStringLiteral("~/src"));
}

TEST_F(MenuPopoverViewTest, RowsFollowTheModelAndKeepTheirWidgets)
{
    addThree();
    open();
    AppRowView* beta = row(2);
    ASSERT_NE(beta, nullptr);
    fixture.counters[2] = { 0, 0, 512ULL * 1024 * 1024, 0 };
    model->updateResourceUsage();
    EXPECT_EQ(row(2), beta) << "a figures-only update changes labels, not widgets";
    EXPECT_EQ(find<QLabel>(QStringLiteral("row-2-cpu-text"))->text(), QStringLiteral("0.0%"));
    // A row that leaves the list goes; the others stay the same widgets.
    fixture.end(1);
    model->refresh();
    QTest::qWait(350);
    EXPECT_EQ(row(1), nullptr);
    EXPECT_EQ(row(2), beta);
}

TEST_F(MenuPopoverViewTest, ProtectionThroughTheRowMenuUpdatesBadgeAndFooter)
{
    addThree();
    open();
    auto seen = answerNextDialog(QStringLiteral("Never Quit This App"));
    row(2)->openContextMenu(row(2)->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen->answered; }));
    QApplication::processEvents();
    EXPECT_EQ(seen->actions, QStringList { QStringLiteral("Never Quit This App") });
    EXPECT_TRUE(fixture.settings->neverQuitApps().contains("org.example.Beta"));
    auto* badge = find(QStringLiteral("row-2-protected"));
    ASSERT_NE(badge, nullptr);
    EXPECT_TRUE(badge->isVisible());
    EXPECT_FALSE(quitButton(2)->isVisible());
    EXPECT_FALSE(checkBox(2)->isEnabled());
    EXPECT_FALSE(checkBox(2)->isChecked());
    EXPECT_EQ(summary(), QStringLiteral("3 apps · 1 protected"));

    auto removed = answerNextDialog(QStringLiteral("Remove Protection"));
    row(2)->openContextMenu(row(2)->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return removed->answered; }));
    QApplication::processEvents();
    EXPECT_EQ(removed->actions, QStringList { QStringLiteral("Remove Protection") });
    EXPECT_FALSE(badge->isVisible());
    EXPECT_TRUE(quitButton(2)->isVisible());
    EXPECT_FALSE(checkBox(2)->isChecked()) << "unprotecting does not select";
    EXPECT_EQ(summary(), QStringLiteral("3 apps running"));
}

// An app nothing names (no desktop entry, no id of its own) cannot go on the list of ids: its
// item is shown disabled, with the reason under it, rather than doing nothing.
TEST_F(MenuPopoverViewTest, AnAppWithoutAnIdOffersNoProtectionAndSaysWhy)
{
    fixture.addApp(5, std::nullopt, "XClock");
    open();
    row(5)->openContextMenu(row(5)->mapToGlobal(QPoint(10, 10)));
    QPointer<QMenu> menu = row(5)->contextMenu();
    ASSERT_TRUE(menu);
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Never Quit This App"));
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Apps without a desktop entry cannot be protected"));
    EXPECT_FALSE(actions[1]->isEnabled());
    menu->close();
}

// The menu belongs to its row: when the row's app quits while the menu is open, or the
// popup closes, the menu goes and its action can no longer act.
TEST_F(MenuPopoverViewTest, ARowMenuClosesWhenItsRowGoesOrThePopupCloses)
{
    addThree();
    open();
    row(2)->openContextMenu(row(2)->mapToGlobal(QPoint(10, 10)));
    QPointer<QMenu> menu = row(2)->contextMenu();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    QPointer<QAction> action = menu->actions().value(0);
    fixture.end(2);
    model->refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu || !menu->isVisible(); }));
    if (action) {
        action->trigger(); // what a click that raced the removal would do
    }
    QTest::qWait(350);
    EXPECT_EQ(row(2), nullptr);
    EXPECT_FALSE(menu) << "the menu went with its row";
    EXPECT_TRUE(fixture.settings->neverQuitApps().empty());

    row(3)->openContextMenu(row(3)->mapToGlobal(QPoint(10, 10)));
    menu = row(3)->contextMenu();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    close();
    EXPECT_TRUE(!menu || !menu->isVisible()) << "no menu left on screen alone";
    open();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(MenuPopoverViewTest, ProtectionFromElsewhereRunsTheProtectionPass)
{
    addThree();
    open();
    // The settings window edits the set directly.
    fixture.settings->setNeverQuitApps({ "org.example.Gamma" });
    EXPECT_TRUE(entry(*model, 3).isWhitelisted);
    EXPECT_TRUE(find(QStringLiteral("row-3-protected"))->isVisible());
}

// "Never Quit This App" on a full disk: the row stays unprotected and the popup says why, until
// it is next opened.
TEST_F(MenuPopoverViewTest, AProtectionThatCouldNotBeSavedIsNotShownAndSaysWhy)
{
    addThree();
    open();
    auto* failure = view->findChild<QLabel*>(QStringLiteral("saveFailureLabel"));
    ASSERT_NE(failure, nullptr);
    EXPECT_FALSE(failure->isVisible());
    fixture.database->setFailWrites(true, "no space left on device");
    model->toggleWhitelist(2);
    EXPECT_FALSE(entry(*model, 2).isWhitelisted);
    EXPECT_TRUE(fixture.settings->neverQuitApps().empty());
    EXPECT_TRUE(failure->isVisible());
    EXPECT_EQ(failure->text(), QStringLiteral("Could not save the setting: no space left on device"));
    view->popoverWillShow();
    EXPECT_FALSE(failure->isVisible());
}

TEST_F(MenuPopoverViewTest, ForceQuitOfARowAsksWithItsNameAndIcon)
{
    addThree();
    fixture.workspace->find(2)->setIcon(testing::colourIcon(Qt::blue));
    open();
    pressAlt();
    auto cancelled = answerNextDialog(QStringLiteral("Cancel"));
    QTest::mouseClick(quitButton(2), Qt::LeftButton, Qt::AltModifier);
    ASSERT_TRUE(cancelled->answered);
    EXPECT_EQ(cancelled->text, QStringLiteral("Do you want to force \"Beta\" to quit?"));
    EXPECT_TRUE(cancelled->hasIconPixmap);
    EXPECT_EQ(model->apps().size(), 3U);

    auto confirmed = answerNextDialog(QStringLiteral("Force Quit"));
    QTest::mouseClick(quitButton(2), Qt::LeftButton, Qt::AltModifier);
    ASSERT_TRUE(confirmed->answered);
    EXPECT_EQ(fixture.workspace->find(2), nullptr);
    EXPECT_EQ(fixture.workspace->apps.size(), 2U);
}

// The quit runs beside the event loop: the row of an app being quit says so and takes no
// second quit; one that stays says "Still running" and offers Force Quit, after the usual
// confirmation; ended apps leave.
TEST_F(MenuPopoverViewTest, RowsTellHowTheirQuitWent)
{
    addThree();
    fixture.refuse(2); // takes the request and stays, as an app that asks to save does
    open();
    QTest::mouseClick(quitAll(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(shownPids(), (std::vector<pid_t> { 2 }));
    auto* status = find<QLabel>(QStringLiteral("row-2-status"));
    auto* forceQuit = find<QToolButton>(QStringLiteral("row-2-forceQuit"));
    ASSERT_NE(status, nullptr);
    ASSERT_NE(forceQuit, nullptr);
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), QStringLiteral("Quitting…"));
    EXPECT_FALSE(quitButton(2)->isEnabled());
    EXPECT_FALSE(forceQuit->isVisible());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("row-2-cpu"))->isVisible());
    EXPECT_TRUE(row(2)->accessibleName().contains(QStringLiteral("Quitting…")));
    // Asked again while it runs: no second request reaches the app.
    QTest::mouseClick(quitAll(), Qt::LeftButton);
    QTest::keyClick(row(2), Qt::Key_Return);
    EXPECT_EQ(fixture.workspace->find(2)->terminateCalls, 1);

    fixture.scheduler->advance(1.6);
    QApplication::processEvents();
    EXPECT_EQ(status->text(), QStringLiteral("Still running"));
    EXPECT_TRUE(forceQuit->isVisible());
    EXPECT_TRUE(quitButton(2)->isEnabled());
    EXPECT_TRUE(entry(*model, 2).isSelected);
    EXPECT_TRUE(row(2)->accessibleName().contains(QStringLiteral("Still running")));
    EXPECT_TRUE(fixture.signals.empty());

    auto cancelled = answerNextDialog(QStringLiteral("Cancel"));
    QTest::mouseClick(forceQuit, Qt::LeftButton);
    ASSERT_TRUE(cancelled->answered);
    EXPECT_EQ(cancelled->text, QStringLiteral("Do you want to force \"Beta\" to quit?"));
    EXPECT_TRUE(fixture.signals.empty());
    auto confirmed = answerNextDialog(QStringLiteral("Force Quit"));
    QTest::mouseClick(forceQuit, Qt::LeftButton);
    ASSERT_TRUE(confirmed->answered);
    QApplication::processEvents();
    EXPECT_EQ(fixture.signals, (std::vector<std::pair<pid_t, int>> { { 2, 9 } }));
    EXPECT_TRUE(model->apps().empty());
    EXPECT_EQ(fixture.sleeps, 0);
}

// A hung app leads the list whatever the order, says so, and offers Force Quit at once.
TEST_F(MenuPopoverViewTest, AHungAppLeadsTheListWithForceQuitAtHand)
{
    addThree();
    fixture.workspace->find(3)->notResponding = true;
    open();
    EXPECT_EQ(shownPids(), (std::vector<pid_t> { 3, 1, 2 }));
    auto* status = find<QLabel>(QStringLiteral("row-3-status"));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), QStringLiteral("Not responding"));
    EXPECT_TRUE(find<QToolButton>(QStringLiteral("row-3-forceQuit"))->isVisible());
    EXPECT_TRUE(row(3)->accessibleName().contains(QStringLiteral("Not responding")));
    EXPECT_FALSE(find<QLabel>(QStringLiteral("row-1-status"))->isVisible());

    auto confirmed = answerNextDialog(QStringLiteral("Force Quit"));
    QTest::mouseClick(find<QToolButton>(QStringLiteral("row-3-forceQuit")), Qt::LeftButton);
    ASSERT_TRUE(confirmed->answered);
    EXPECT_EQ(confirmed->text, QStringLiteral("Do you want to force \"Gamma\" to quit?"));
    QApplication::processEvents();
    EXPECT_EQ(fixture.signals, (std::vector<std::pair<pid_t, int>> { { 3, 9 } }));
    EXPECT_EQ(shownPids(), (std::vector<pid_t> { 1, 2 }));
}

TEST_F(MenuPopoverViewTest, LifecyclePollsOnlyWhileShown)
{
    addThree();
    build();
    EXPECT_TRUE(model->apps().empty()) << "nothing runs before the popup opens";
    const int enumerations = fixture.workspace->runningApplicationsCalls;
    open();
    EXPECT_GT(fixture.workspace->runningApplicationsCalls, enumerations);
    EXPECT_EQ(model->apps().size(), 3U);
    ASSERT_NE(model->pollingTimer(), nullptr);
    const auto timer = model->pollingTimer();
    EXPECT_EQ(fixture.workspace->launched.size(), 1U);
    EXPECT_EQ(fixture.workspace->terminated.size(), 1U);
    close();
    EXPECT_EQ(model->pollingTimer(), nullptr);
    EXPECT_FALSE(timer->isValid());
    // Closed, it observes nothing: a workspace nobody observes need not follow the windows.
    EXPECT_EQ(fixture.workspace->launched.size(), 0U);
    EXPECT_EQ(fixture.workspace->terminated.size(), 0U);
    // While closed, launches and terminations leave the list alone: it catches up on opening,
    // with one enumeration's worth of calls even when the window's willShow came first.
    const int perRefresh = [&] {
        const int before = fixture.workspace->runningApplicationsCalls;
        model->refresh();
        return fixture.workspace->runningApplicationsCalls - before;
    }();
    ASSERT_GT(perRefresh, 0);
    fixture.addApp(4, "org.example.Delta", "Delta");
    const int closedCalls = fixture.workspace->runningApplicationsCalls;
    fixture.workspace->launched.notify(fixture.workspace->find(4));
    fixture.workspace->terminated.notify(fixture.workspace->find(1));
    EXPECT_EQ(fixture.workspace->runningApplicationsCalls, closedCalls);
    EXPECT_EQ(model->apps().size(), 3U);
    view->popoverWillShow();
    open();
    EXPECT_EQ(fixture.workspace->runningApplicationsCalls, closedCalls + perRefresh);
    EXPECT_EQ(model->apps().size(), 4U);
    EXPECT_NE(model->pollingTimer(), nullptr);
    // Open, they refresh it at once.
    fixture.addApp(5, "org.example.Echo", "Echo");
    fixture.workspace->launched.notify(fixture.workspace->find(5));
    EXPECT_EQ(model->apps().size(), 5U);
}

TEST_F(MenuPopoverViewTest, GearAsksForTheSettings)
{
    open();
    QSignalSpy spy(view.get(), &MenuPopoverView::settingsRequested);
    QTest::mouseClick(find<QToolButton>(QStringLiteral("settingsButton")), Qt::LeftButton);
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(MenuPopoverViewTest, ListGrowsToFourHundredThenScrollsAndBuildsRowsLazily)
{
    for (pid_t pid = 100; pid < 400; ++pid) {
        fixture.addApp(pid, "org.example.App" + std::to_string(pid), "App " + std::to_string(pid));
    }
    open();
    auto* scroll = find<QScrollArea>(QStringLiteral("appListScrollArea"));
    EXPECT_EQ(scroll->height(), 400);
    EXPECT_EQ(view->width(), 360);
    EXPECT_LT(rowList()->builtRowCount(), 40) << "only rows near the viewport are built";
    const int built = rowList()->builtRowCount();
    fixture.ticks += 1000;
    for (pid_t pid = 100; pid < 400; ++pid) {
        fixture.counters[pid] = { 1000, 0, 1024ULL * 1024 * static_cast<unsigned>(pid), 0 };
    }
    const auto widgetsBefore = view->findChildren<QWidget*>().size();
    model->updateResourceUsage();
    EXPECT_EQ(view->findChildren<QWidget*>().size(), widgetsBefore) << "no widget made or destroyed by a poll";
    EXPECT_EQ(rowList()->builtRowCount(), built);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    EXPECT_NE(find(QStringLiteral("row-399")), nullptr);

    // Few rows: the list is as tall as they are, once the count animation has run.
    typeSearch(QStringLiteral("App 12"));
    QTest::qWait(300);
    ASSERT_EQ(shownPids().size(), 10U); // App 120 to App 129
    EXPECT_EQ(scroll->height(), 400);
    typeSearch(QStringLiteral("3"));
    QTest::qWait(300);
    ASSERT_EQ(shownPids().size(), 1U);
    EXPECT_EQ(scroll->height(), 2 * 4 + 44);
}

TEST_F(MenuPopoverViewTest, ChangesAnimateAndTheQuitAllButtonShrinksWhileHeld)
{
    addThree();
    open();
    EXPECT_FALSE(rowList()->isAnimating()) << "what the list holds at opening appears at once";
    typeSearch(QStringLiteral("gam"));
    EXPECT_TRUE(rowList()->isAnimating());
    QTest::qWait(300);
    EXPECT_FALSE(rowList()->isAnimating());

    QTest::mousePress(quitAll(), Qt::LeftButton);
    QTest::qWait(150);
    EXPECT_DOUBLE_EQ(quitAll()->scale(), 0.96);
    QTest::mouseMove(quitAll(), QPoint(-50, -50));
    QTest::mouseRelease(quitAll(), Qt::LeftButton, {}, QPoint(-50, -50));
    QTest::qWait(150);
    EXPECT_DOUBLE_EQ(quitAll()->scale(), 1.0);
    EXPECT_EQ(model->apps().size(), 3U) << "released outside, nothing was quit";

    // A quit removes its row at once and lets it fade where it was.
    QTest::mouseClick(quitButton(3), Qt::LeftButton);
    EXPECT_EQ(rowList()->count(), 0);
    EXPECT_TRUE(rowList()->isAnimating());
}

TEST_F(MenuPopoverViewTest, NoTextIsCutWithALargeFont)
{
    addThree();
    fixture.settings->addToNeverQuitList("org.example.Beta");
    fixture.settings->setResourceDisplay(ResourceDisplay::both);
    const QFont original = QApplication::font();
    QFont large = original;
    large.setPointSizeF(original.pointSizeF() * 1.5);
    QApplication::setFont(large);
    open();
    pressAlt();
    for (QLabel* label : view->findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty()) {
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
            EXPECT_GE(label->height(), label->fontMetrics().height()) << label->text().toStdString();
        }
    }
    EXPECT_GE(quitAll()->width(), quitAll()->fontMetrics().horizontalAdvance(quitAll()->text()));
    EXPECT_GE(quitAll()->height(), quitAll()->fontMetrics().height());
    QApplication::setFont(original);
}

class BackgroundSectionTest : public MenuPopoverViewTest {
protected:
    void SetUp() override
    {
        fixture.addApp(10, "org.example.Sync", "Sync");
        fixture.addApp(11, "org.example.Indexer", "Indexer", ActivationPolicy::accessory);
        fixture.addApp(12, "org.example.Uploader", "Uploader", ActivationPolicy::accessory);
        fixture.addApp(13, "org.example.Clock", "Clock", ActivationPolicy::accessory);
        fixture.parents = { { 11, 10 }, { 12, 10 } };
        fixture.settings->setViewBackgroundApps(true);
        // Protection never reaches background entries.
        fixture.settings->addToNeverQuitList("org.example.Clock");
    }
    BackgroundGroupRowView* group() const { return find<BackgroundGroupRowView>(QStringLiteral("group-11")); }
};

TEST_F(BackgroundSectionTest, FirstMemberIsNamedByItsGroupInTheAlert)
{
    open();
    ASSERT_NE(group(), nullptr);
    EXPECT_EQ(find<QLabel>(QStringLiteral("group-11-name"))->text(), QStringLiteral("Sync"));
    group()->setExpanded(true);
    pressAlt();
    const std::vector<std::pair<pid_t, QString>> cases { { 11, QStringLiteral("Sync") },
        { 12, QStringLiteral("Uploader") } };
    for (const auto& [pid, name] : cases) {
        auto seen = answerNextDialog(QStringLiteral("Cancel"));
        QTest::mouseClick(quitButton(pid), Qt::LeftButton, Qt::AltModifier);
        ASSERT_TRUE(seen->answered) << pid;
        EXPECT_EQ(seen->text, QStringLiteral("Do you want to force \"%1\" to quit?").arg(name));
    }
    EXPECT_TRUE(fixture.signals.empty());
    // Confirmed, the member itself is quit.
    auto confirmed = answerNextDialog(QStringLiteral("Force Quit"));
    QTest::mouseClick(quitButton(12), Qt::LeftButton, Qt::AltModifier);
    ASSERT_TRUE(confirmed->answered);
    EXPECT_EQ(fixture.workspace->find(12), nullptr);
    EXPECT_NE(fixture.workspace->find(11), nullptr);
}

TEST_F(BackgroundSectionTest, BackgroundRowsAreInertButTheirQuitWorks)
{
    fixture.settings->setResourceDisplay(ResourceDisplay::both);
    open();
    auto* clock = row(13);
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(find(QStringLiteral("row-13-protected")), nullptr);
    EXPECT_EQ(find<QLabel>(QStringLiteral("row-13-cpu-text"))->text(), QStringLiteral("\u2014"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("row-13-memory-text"))->text(), QStringLiteral("\u2014"));
    const bool checked = checkBox(13)->isChecked();
    QTest::mouseClick(checkBox(13), Qt::LeftButton);
    EXPECT_EQ(checkBox(13)->isChecked(), checked);
    const auto neverQuit = fixture.settings->neverQuitApps();
    auto seen = answerNextDialog(QStringLiteral("Never Quit This App"));
    clock->openContextMenu(clock->mapToGlobal(QPoint(5, 5)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen->answered; }));
    QApplication::processEvents();
    EXPECT_EQ(fixture.settings->neverQuitApps(), neverQuit);
    EXPECT_EQ(model->apps().size(), 1U);

    QTest::mouseClick(quitButton(13), Qt::LeftButton);
    EXPECT_EQ(fixture.workspace->find(13), nullptr);
    // The section follows at the next refresh, which the termination brings.
    model->refresh();
    EXPECT_EQ(row(13) && row(13)->isVisible(), false);
}

TEST_F(BackgroundSectionTest, GroupExpansionSurvivesARefreshThatKeepsItsFirstMember)
{
    open();
    group()->setExpanded(true);
    model->refresh();
    ASSERT_NE(group(), nullptr);
    EXPECT_TRUE(group()->isExpanded());
    fixture.settings->setViewBackgroundApps(false);
    EXPECT_FALSE(find(QStringLiteral("backgroundSection"))->isVisible());
}

} // namespace
} // namespace corvane
