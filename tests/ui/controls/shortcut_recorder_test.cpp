#include "fakes/fake_shortcut_backend.h"
#include "fakes/memory_defaults_database.h"
#include "shortcuts/defaults_global_shortcuts.h"
#include "shortcuts/stored_shortcut.h"
#include "ui/controls/shortcut_recorder.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace corvane {
namespace {

int argc = 1;
char name[] = "shortcut_recorder_test";
char* argv[] = { name, nullptr };

constexpr KeyCombination ctrlAltQ { 12, carbon_modifiers::control | carbon_modifiers::option };

class ShortcutRecorderTest : public ::testing::Test {
protected:
    // Never destroyed: QTest's own pointing device is a static that must not outlive it.
    static void SetUpTestSuite() { [[maybe_unused]] static auto* app = new QApplication(argc, argv); }

    void SetUp() override
    {
        recorder = std::make_unique<ShortcutRecorder>(shortcuts, "quitAll");
        recorder->show();
        record = recorder->findChild<QPushButton*>(QStringLiteral("recordButton"));
        clear = recorder->findChild<QToolButton*>(QStringLiteral("clearButton"));
        status = recorder->findChild<QLabel*>(QStringLiteral("statusLabel"));
        ASSERT_TRUE(record && clear && status);
    }

    std::optional<std::string> stored() const { return defaults.stringForKey("shortcut.quitAll"); }

    std::shared_ptr<FakeShortcutBackend::State> desktop = std::make_shared<FakeShortcutBackend::State>();
    MemoryDefaultsDatabase defaults;
    DefaultsGlobalShortcuts shortcuts { defaults, std::make_unique<FakeShortcutBackend>(desktop) };
    std::unique_ptr<ShortcutRecorder> recorder;
    QPushButton* record = nullptr;
    QToolButton* clear = nullptr;
    QLabel* status = nullptr;
};

TEST_F(ShortcutRecorderTest, RecordsTheFirstCombinationWithACommandModifier)
{
    EXPECT_EQ(record->text(), QStringLiteral("Record Shortcut"));
    EXPECT_FALSE(clear->isVisible());
    QTest::mouseClick(record, Qt::LeftButton);
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_EQ(record->text(), QStringLiteral("Type shortcut…"));

    // Modifiers alone wait; a bare letter and Shift with a letter are refused, and said why.
    QTest::keyPress(record, Qt::Key_Control, Qt::ControlModifier);
    QTest::keyClick(record, Qt::Key_Q);
    QTest::keyClick(record, Qt::Key_Q, Qt::ShiftModifier);
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_FALSE(status->isHidden());
    EXPECT_FALSE(status->text().isEmpty());
    EXPECT_EQ(stored(), std::nullopt);

    QTest::keyClick(record, Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(stored(), encodeStoredShortcut(ctrlAltQ));
    EXPECT_EQ(record->text(), QStringLiteral("Ctrl+Alt+Q"));
    EXPECT_EQ(record->accessibleDescription(), QStringLiteral("Ctrl+Alt+Q"));
    EXPECT_TRUE(status->isHidden());
    EXPECT_TRUE(clear->isVisible());
    EXPECT_EQ(desktop->held.at("quitAll"), ctrlAltQ);
}

TEST_F(ShortcutRecorderTest, AFunctionKeyAloneAndShiftedPunctuationAreTheirPositions)
{
    QTest::keyClick(record, Qt::Key_Space);
    ASSERT_TRUE(recorder->isRecording()) << "keyboard reachable";
    QTest::keyClick(record, Qt::Key_F5);
    EXPECT_EQ(shortcuts.combination("quitAll"), (KeyCombination { 96, 0 }));

    recorder->startRecording();
    QTest::keyClick(record, Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(
        shortcuts.combination("quitAll"), (KeyCombination { 18, carbon_modifiers::control | carbon_modifiers::shift }));
    EXPECT_EQ(record->text(), QStringLiteral("Ctrl+Shift+1"));
}

TEST_F(ShortcutRecorderTest, EscapeCancelsAndBackspaceOrDeleteClears)
{
    shortcuts.setCombination("quitAll", ctrlAltQ);
    EXPECT_EQ(record->text(), QStringLiteral("Ctrl+Alt+Q")) << "follows changes made elsewhere";

    recorder->startRecording();
    QTest::keyClick(record, Qt::Key_Escape);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(shortcuts.combination("quitAll"), ctrlAltQ);
    EXPECT_EQ(record->text(), QStringLiteral("Ctrl+Alt+Q"));

    for (const Qt::Key key : { Qt::Key_Backspace, Qt::Key_Delete }) {
        shortcuts.setCombination("quitAll", ctrlAltQ);
        recorder->startRecording();
        QTest::keyClick(record, key);
        EXPECT_FALSE(recorder->isRecording());
        EXPECT_EQ(shortcuts.combination("quitAll"), std::nullopt);
        EXPECT_EQ(record->text(), QStringLiteral("Record Shortcut"));
        EXPECT_TRUE(desktop->held.empty());
    }

    shortcuts.setCombination("quitAll", ctrlAltQ);
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(shortcuts.combination("quitAll"), std::nullopt);
    EXPECT_FALSE(clear->isVisible());
}

TEST_F(ShortcutRecorderTest, ShowsAConflictAndAnUnavailableDesktopInWords)
{
    desktop->takenByOthers.insert({ 12, ctrlAltQ.carbonModifiers });
    recorder->startRecording();
    QTest::keyClick(record, Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(status->isHidden());
    EXPECT_TRUE(status->text().contains(QStringLiteral("another program"))) << status->text().toStdString();

    desktop->unavailableReason = "Use the system keyboard settings.";
    DefaultsGlobalShortcuts elsewhere(defaults, std::make_unique<FakeShortcutBackend>(desktop));
    ShortcutRecorder onWayland(elsewhere, "activateMenu");
    onWayland.show();
    EXPECT_EQ(onWayland.findChild<QLabel*>(QStringLiteral("statusLabel"))->text(),
        QStringLiteral("Use the system keyboard settings."));
}

} // namespace
} // namespace corvane
