#include "../dialog_answerer.h"
#include "popover_test_support.h"
#include "ui/popover/background_group_row_view.h"

#include <QAccessible>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

namespace corvane {
namespace {

using testing::answerNextDialog;
using testing::DialogAnswer;
using testing::entry;
using testing::PopoverTest;

class PopoverKeyboardTest : public PopoverTest {
protected:
    void SetUp() override
    {
        fixture.addApp(1, "org.example.Alpha", "Alpha");
        fixture.addApp(2, "org.example.Beta", "Beta");
        fixture.addApp(3, "org.example.Gamma", "Gamma");
    }
    void openActive()
    {
        open();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }
    static QWidget* focused() { return QApplication::focusWidget(); }
    static void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        QApplication::processEvents();
    }
};

TEST_F(PopoverKeyboardTest, SearchHasFocusAndArrowsMoveFocusThroughTheRows)
{
    openActive();
    EXPECT_EQ(focused(), searchField());
    QTest::keyClicks(searchField(), QStringLiteral("a"));
    key(Qt::Key_Down);
    EXPECT_EQ(focused(), row(1));
    key(Qt::Key_Down);
    EXPECT_EQ(focused(), row(2));
    key(Qt::Key_End);
    EXPECT_EQ(focused(), row(3));
    key(Qt::Key_Down);
    EXPECT_EQ(focused(), row(3)) << "the last row keeps focus";
    key(Qt::Key_Home);
    key(Qt::Key_Up);
    EXPECT_EQ(focused(), searchField());
    // Typing filters the rows the arrows walk, also when typed on a row.
    key(Qt::Key_Down);
    ASSERT_EQ(focused(), row(1));
    key(Qt::Key_M);
    EXPECT_EQ(focused(), searchField());
    EXPECT_EQ(model->searchText(), "am");
    key(Qt::Key_Down);
    EXPECT_EQ(focused(), row(3));
}

TEST_F(PopoverKeyboardTest, SpaceTogglesAndEnterOrDeleteQuitsTheFocusedRow)
{
    openActive();
    key(Qt::Key_Down);
    ASSERT_EQ(focused(), row(1));
    key(Qt::Key_Space);
    EXPECT_FALSE(entry(*model, 1).isSelected);
    key(Qt::Key_Space);
    EXPECT_TRUE(entry(*model, 1).isSelected);

    key(Qt::Key_Return);
    EXPECT_EQ(fixture.workspace->find(1), nullptr);
    // Focus stays in the list, on the row that took the quit one's place.
    EXPECT_EQ(focused(), row(2));
    key(Qt::Key_Delete);
    EXPECT_EQ(fixture.workspace->find(2), nullptr);
    EXPECT_EQ(focused(), row(3));
}

TEST_F(PopoverKeyboardTest, AltEnterForceQuitsThroughTheSameConfirmation)
{
    openActive();
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    ASSERT_EQ(focused(), row(2));
    QTest::keyPress(row(2), Qt::Key_Alt, Qt::AltModifier);
    auto cancelled = answerNextDialog(QStringLiteral("Cancel"));
    QTest::keyPress(row(2), Qt::Key_Return, Qt::AltModifier);
    ASSERT_TRUE(cancelled->answered);
    EXPECT_EQ(cancelled->text, QStringLiteral("Do you want to force \"Beta\" to quit?"));
    EXPECT_NE(fixture.workspace->find(2), nullptr);
    EXPECT_TRUE(fixture.signals.empty());

    auto confirmed = answerNextDialog(QStringLiteral("Force Quit"));
    QTest::keyPress(row(2), Qt::Key_Return, Qt::AltModifier);
    ASSERT_TRUE(confirmed->answered);
    EXPECT_EQ(fixture.workspace->find(2), nullptr);
    EXPECT_TRUE(std::any_of(fixture.signals.begin(), fixture.signals.end(), [](const auto& sent) {
        return sent.first == 2 && sent.second == 9;
    }) || fixture.ended > 0);
}

// On X11 the alert's grab closes the popup around it; once answered the popup is back, with
// the keyboard on the row it left, and a confirmed quit is seen there.
TEST_F(PopoverKeyboardTest, AnAlertThatClosedThePopupGivesItBackWithTheRowFocused)
{
    build();
    QWidget popup;
    auto* layout = new QVBoxLayout(&popup);
    layout->addWidget(view.get());
    const auto unparent = qScopeGuard([this] { view->setParent(nullptr); });
    popup.show();
    popup.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&popup));
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    ASSERT_EQ(focused(), row(2));

    for (const QString& answer : { QStringLiteral("Cancel"), QStringLiteral("Force Quit") }) {
        SCOPED_TRACE(answer.toStdString());
        QTest::keyPress(row(2), Qt::Key_Alt, Qt::AltModifier);
        QTimer::singleShot(0, &popup, [&popup] { popup.hide(); });
        auto seen = answerNextDialog(answer);
        QTest::keyPress(row(2), Qt::Key_Return, Qt::AltModifier);
        ASSERT_TRUE(seen->answered);
        EXPECT_TRUE(popup.isVisible());
        QApplication::processEvents();
        if (answer == QStringLiteral("Cancel")) {
            EXPECT_EQ(focused(), row(2));
            EXPECT_NE(fixture.workspace->find(2), nullptr);
        } else {
            EXPECT_EQ(fixture.workspace->find(2), nullptr);
        }
    }
}

TEST_F(PopoverKeyboardTest, MenuKeyAndShiftF10OpenTheRowMenu)
{
    openActive();
    key(Qt::Key_Down);
    for (const auto& [keyCode, modifiers] : std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> {
             { Qt::Key_Menu, Qt::NoModifier }, { Qt::Key_F10, Qt::ShiftModifier } }) {
        auto seen = answerNextDialog(DialogAnswer { QString(), Qt::Key_Escape });
        key(keyCode, modifiers);
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen->answered; })) << keyCode;
        QApplication::processEvents();
        EXPECT_EQ(seen->actions, QStringList { QStringLiteral("Never Quit This App") });
    }
    // Choosing the item protects the app.
    auto chosen = answerNextDialog(QStringLiteral("Never Quit This App"));
    key(Qt::Key_Menu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chosen->answered; }));
    QApplication::processEvents();
    EXPECT_TRUE(entry(*model, 1).isWhitelisted);
    // A protected row has no quit: Enter does nothing.
    key(Qt::Key_Return);
    EXPECT_NE(fixture.workspace->find(1), nullptr);
}

TEST_F(PopoverKeyboardTest, LeftAndRightFoldAGroupAndArrowsEnterItsMembers)
{
    fixture.addApp(10, "org.example.Sync", "Sync");
    fixture.addApp(11, "org.example.Indexer", "Indexer", ActivationPolicy::accessory);
    fixture.addApp(12, "org.example.Uploader", "Uploader", ActivationPolicy::accessory);
    fixture.parents = { { 11, 10 }, { 12, 10 } };
    fixture.settings->setViewBackgroundApps(true);
    openActive();
    auto* group = find<BackgroundGroupRowView>(QStringLiteral("group-11"));
    ASSERT_NE(group, nullptr);
    key(Qt::Key_Down);
    key(Qt::Key_End);
    ASSERT_EQ(focused(), group->header());
    key(Qt::Key_Right);
    EXPECT_TRUE(group->isExpanded());
    key(Qt::Key_Down);
    ASSERT_EQ(group->memberRows().size(), 2U);
    EXPECT_EQ(focused(), group->memberRows().front());
    key(Qt::Key_Left);
    EXPECT_EQ(focused(), group->header());
    key(Qt::Key_Left);
    EXPECT_FALSE(group->isExpanded());
    key(Qt::Key_Space);
    EXPECT_TRUE(group->isExpanded());
}

TEST_F(PopoverKeyboardTest, EscapeClearsTheSearchThenCloses)
{
    openActive();
    QTest::keyClicks(searchField(), QStringLiteral("be"));
    key(Qt::Key_Escape);
    EXPECT_EQ(model->searchText(), "");
    EXPECT_TRUE(view->isVisible());
    key(Qt::Key_Escape);
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(model->pollingTimer(), nullptr);
}

TEST_F(PopoverKeyboardTest, TabReachesEveryControlAndTheListOnce)
{
    openActive();
    QTest::keyClicks(searchField(), QStringLiteral("a"));
    std::vector<QString> order;
    for (int i = 0; i < 6; ++i) {
        key(Qt::Key_Tab);
        QWidget* now = focused();
        order.push_back(qobject_cast<AppRowView*>(now) ? QStringLiteral("row") : now->objectName());
    }
    const std::vector<QString> expected { QStringLiteral("clearSearchButton"), QStringLiteral("row"),
        QStringLiteral("settingsButton"), QStringLiteral("quitAllButton"), QStringLiteral("selectAllCheckBox"),
        QStringLiteral("searchField") };
    EXPECT_EQ(order, expected);
    key(Qt::Key_Backtab);
    EXPECT_EQ(focused()->objectName(), QStringLiteral("selectAllCheckBox"));
}

TEST_F(PopoverKeyboardTest, AsItsOwnPopupWindowItFollowsItsContentAndEscapeClosesIt)
{
    build();
    view->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    openActive();
    EXPECT_EQ(view->width(), 360);
    const int threeRows = view->height();
    fixture.addApp(4, "org.example.Delta", "Delta");
    model->refresh();
    QTest::qWait(300);
    EXPECT_EQ(view->height(), threeRows + 46) << "one more row, 44 tall plus the spacing";
    EXPECT_EQ(focused(), searchField());
    key(Qt::Key_Escape);
    EXPECT_FALSE(view->isVisible());
    EXPECT_FALSE(view->isForceQuit());
    EXPECT_EQ(model->pollingTimer(), nullptr);
}

QString accessibleName(QObject* object)
{
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(object);
    return interface ? interface->text(QAccessible::Name) : QString();
}

TEST_F(PopoverKeyboardTest, RowsReadAsAScreenReaderUserExpects)
{
    fixture.settings->setResourceDisplay(ResourceDisplay::both);
    fixture.settings->addToNeverQuitList("org.example.Gamma");
    openActive();
    fixture.counters[1] = { 0, 0, 512ULL * 1024 * 1024, 0 };
    model->updateResourceUsage();
    fixture.ticks += 1'000'000'000ULL;
    fixture.counters[1].userTime += 30'000'000ULL;
    model->updateResourceUsage();

    QAccessibleInterface* alpha = QAccessible::queryAccessibleInterface(row(1));
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->role(), QAccessible::ListItem);
    EXPECT_EQ(alpha->text(QAccessible::Name), QStringLiteral("Alpha, CPU 3.0 %, memory 512 MB, selected"));
    EXPECT_TRUE(alpha->state().checkable);
    EXPECT_TRUE(alpha->state().checked);
    model->toggleSelection(1);
    EXPECT_EQ(alpha->text(QAccessible::Name), QStringLiteral("Alpha, CPU 3.0 %, memory 512 MB, not selected"));
    EXPECT_FALSE(alpha->state().checked);
    EXPECT_EQ(accessibleName(row(3)), QStringLiteral("Gamma, protected"));

    QAccessibleInterface* gear = QAccessible::queryAccessibleInterface(find(QStringLiteral("settingsButton")));
    EXPECT_EQ(gear->text(QAccessible::Name), QStringLiteral("Settings"));
    EXPECT_EQ(gear->role(), QAccessible::Button);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(rowList())->role(), QAccessible::List);

    // Every control that can take focus has a name.
    for (QWidget* widget : view->findChildren<QWidget*>()) {
        if (widget->isVisible() && widget->focusPolicy() != Qt::NoFocus) {
            EXPECT_FALSE(accessibleName(widget).isEmpty())
                << widget->metaObject()->className() << " " << widget->objectName().toStdString();
        }
    }
}

TEST_F(PopoverKeyboardTest, RowsHiddenBySearchAreGoneForAssistiveTechnology)
{
    openActive();
    typeSearch(QStringLiteral("be"));
    QTest::qWait(300);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(rowList());
    ASSERT_NE(list, nullptr);
    QStringList names;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* child = list->child(i);
        if (child && !child->state().invisible) {
            names << child->text(QAccessible::Name);
        }
    }
    EXPECT_EQ(names, QStringList { QStringLiteral("Beta, selected") });
}

} // namespace
} // namespace corvane
