#include "../dialog_answerer.h"
#include "popover_test_support.h"
#include "ui/popover/confirmations.h"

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

} // namespace
} // namespace corvane
