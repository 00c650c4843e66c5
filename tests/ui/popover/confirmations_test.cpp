#include "../dialog_answerer.h"
#include "popover_test_support.h"
#include "ui/popover/confirmations.h"

#include <QAbstractButton>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>

namespace corvane {
namespace {

using testing::answerNextDialog;
using testing::DialogAnswer;

class ConfirmationsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::testApplication(); }
};

TEST_F(ConfirmationsTest, BulkAlertTextsButtonsAndAnswers)
{
    struct Case {
        DialogAnswer answer;
        bool result;
    };
    const std::vector<Case> cases {
        { { QStringLiteral("Force Quit All"), std::nullopt }, true },
        { { QStringLiteral("Cancel"), std::nullopt }, false },
        // Enter lands on Cancel: a force quit takes a deliberate choice.
        { { QString(), Qt::Key_Return }, false },
        { { QString(), Qt::Key_Escape }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.buttonText.toStdString() + std::to_string(c.answer.key.value_or(Qt::Key_unknown)));
        auto seen = answerNextDialog(c.answer);
        EXPECT_EQ(confirmForceQuitAll(1, nullptr), c.result);
        ASSERT_TRUE(seen->answered);
        EXPECT_EQ(seen->text, QStringLiteral("Do you want to force quit 1 selected apps?"));
        EXPECT_EQ(seen->informativeText, QStringLiteral("You will lose any unsaved changes in these apps."));
        EXPECT_EQ(seen->icon, QMessageBox::Critical);
        // Their order on screen is the desktop's button layout.
        EXPECT_THAT(
            seen->buttons, ::testing::UnorderedElementsAre(QStringLiteral("Force Quit All"), QStringLiteral("Cancel")));
        EXPECT_EQ(seen->defaultButton, QStringLiteral("Cancel"));
        EXPECT_EQ(seen->escapeButton, QStringLiteral("Cancel"));
    }
}

TEST_F(ConfirmationsTest, SingleAlertQuotesTheNameVerbatimAndShowsTheIcon)
{
    auto seen = answerNextDialog(QStringLiteral("Force Quit"));
    EXPECT_TRUE(
        confirmForceQuit(QStringLiteral("<b>Tool</b> %1"), QtImage::iconOf(testing::colourIcon(Qt::green)), nullptr));
    ASSERT_TRUE(seen->answered);
    EXPECT_EQ(seen->text, QStringLiteral("Do you want to force \"<b>Tool</b> %1\" to quit?"));
    EXPECT_EQ(seen->textFormat, Qt::PlainText) << "a name from a desktop entry is never markup";
    EXPECT_EQ(seen->informativeText, QStringLiteral("You will lose any unsaved changes."));
    EXPECT_TRUE(seen->hasIconPixmap);
    EXPECT_THAT(seen->buttons, ::testing::UnorderedElementsAre(QStringLiteral("Force Quit"), QStringLiteral("Cancel")));

    auto withoutIcon = answerNextDialog(DialogAnswer { QString(), Qt::Key_Return });
    EXPECT_FALSE(confirmForceQuit(QStringLiteral("Tool"), QIcon(), nullptr));
    ASSERT_TRUE(withoutIcon->answered);
    EXPECT_EQ(withoutIcon->icon, QMessageBox::Critical);
}

// Enter presses the button the focus is on: Cancel when the alert opens, "Force Quit" once Tab
// has moved there, and Cancel again when it comes back.
TEST_F(ConfirmationsTest, EnterPressesTheFocusedButton)
{
    struct Case {
        int tabs;
        bool result;
    };
    for (const Case c : { Case { 0, false }, Case { 1, true }, Case { 2, false } }) {
        SCOPED_TRACE(c.tabs);
        QString focusedAtOpening;
        QTimer::singleShot(20, [&] {
            QMessageBox* alert = openForceQuitAlert();
            ASSERT_NE(alert, nullptr);
            focusedAtOpening = alert->focusWidget() ? alert->focusWidget()->objectName() : QString();
            for (int i = 0; i < c.tabs; ++i) {
                QTest::keyClick(alert->focusWidget(), Qt::Key_Tab);
            }
            QTest::keyClick(alert->focusWidget(), Qt::Key_Return);
        });
        EXPECT_EQ(confirmForceQuit(QStringLiteral("Tool"), QIcon(), nullptr), c.result);
        EXPECT_EQ(focusedAtOpening, QStringLiteral("cancelButton"));
    }
}

// Asked again while an alert is open (a request handled inside its loop), no second one comes:
// the open one answers for both, and the later question answers no at once.
TEST_F(ConfirmationsTest, AQuestionWhileOneIsOpenRaisesItInsteadOfStackingAnother)
{
    std::vector<bool> inner;
    int shown = 0;
    QString countAfterRaise;
    QTimer::singleShot(20, [&] {
        QMessageBox* open = openForceQuitAlert();
        ASSERT_NE(open, nullptr);
        inner.push_back(confirmForceQuitAll(5, nullptr));
        inner.push_back(confirmForceQuit(QStringLiteral("Tool"), QIcon(), nullptr));
        raiseForceQuitAlert(*open, 7);
        countAfterRaise = open->text();
        for (QWidget* window : QApplication::topLevelWidgets()) {
            shown += qobject_cast<QMessageBox*>(window) && window->isVisible() ? 1 : 0;
        }
        open->findChild<QAbstractButton*>(QStringLiteral("confirmButton"))->click();
    });
    EXPECT_TRUE(confirmForceQuitAll(2, nullptr));
    EXPECT_EQ(inner, (std::vector<bool> { false, false }));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(countAfterRaise, QStringLiteral("Do you want to force quit 7 selected apps?"));
    EXPECT_EQ(openForceQuitAlert(), nullptr);
}

} // namespace
} // namespace corvane
