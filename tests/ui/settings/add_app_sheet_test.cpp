#include "settings_test_support.h"
#include "ui/settings/add_app_sheet.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace corvane::testing {
namespace {

class AddAppSheetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }

    std::unique_ptr<AddAppSheet> makeSheet()
    {
        auto sheet = std::make_unique<AddAppSheet>(world.settings, world.workspace, world.collator);
        sheet->show();
        return sheet;
    }

    static QStringList listedNames(const AddAppSheet& sheet)
    {
        QStringList names;
        for (const QLabel* label : sheet.findChildren<QLabel*>(QStringLiteral("addAppName"))) {
            names << label->text();
        }
        return names;
    }

    static qreal opacityOf(const AddAppSheet& sheet, pid_t pid)
    {
        auto* row = sheet.findChild<QWidget*>(QStringLiteral("addAppRow-%1").arg(pid));
        auto* effect = row ? qobject_cast<QGraphicsOpacityEffect*>(row->graphicsEffect()) : nullptr;
        return effect ? effect->opacity() : -1.0;
    }

    SettingsWorld world;
};

TEST_F(AddAppSheetTest, ListsOnlyRunningRegularAppsWithAnIdByNameWithTheNamelessFirst)
{
    world.workspace.apps = {
        makeFakeApp(10, "org.mozilla.firefox", "Firefox"), makeFakeApp(11, "org.gnome.Nautilus", "files"),
        makeFakeApp(12, "org.example.Tray", "Tray Tool", ActivationPolicy::accessory),
        makeFakeApp(13, "org.example.Helper", "Helper", ActivationPolicy::prohibited),
        makeFakeApp(14, std::nullopt, "No Id"), makeFakeApp(15, "", "Empty Id"),
        makeFakeApp(16, "org.example.Nameless", std::nullopt), makeFakeApp(17, "org.gnome.Calculator", "Calculator"),
        makeFakeApp(18, corvaneBundleIdentifier, "Corvane"), // its settings window makes it regular
    };
    const auto sheet = makeSheet();
    EXPECT_EQ(sheet->size(), QSize(360, 400));
    EXPECT_EQ(listedNames(*sheet),
        (QStringList { QStringLiteral("Unknown"), QStringLiteral("Calculator"), QStringLiteral("files"),
            QStringLiteral("Firefox") }));
    EXPECT_EQ(sheet->findChild<QWidget*>(QStringLiteral("addAppEmptyState")), nullptr);
    // The regular apps without an id are named below, with the reason.
    auto* note = sheet->findChild<QLabel*>(QStringLiteral("addAppUnlistedNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(),
        QStringLiteral("Not listed, as apps without a desktop entry cannot be protected: No Id, Empty Id"));
}

TEST_F(AddAppSheetTest, NoNoteWhenEveryRunningAppCanBeListed)
{
    world.workspace.apps = { makeFakeApp(10, "org.mozilla.firefox", "Firefox"),
        makeFakeApp(14, std::nullopt, "Tray Only", ActivationPolicy::accessory) };
    const auto sheet = makeSheet();
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("addAppUnlistedNote")), nullptr);
}

TEST_F(AddAppSheetTest, ProtectedAppsStayListedDimmedAndAddTurnsIntoAddedAtOnce)
{
    world.workspace.apps
        = { makeFakeApp(20, "org.mozilla.firefox", "Firefox"), makeFakeApp(21, "org.gnome.Calculator", "Calculator") };
    world.settings.addToNeverQuitList("org.gnome.Calculator");
    const auto sheet = makeSheet();

    auto* addFirefox = child<QPushButton>(*sheet, QStringLiteral("addAppAdd-20"));
    auto* addedFirefox = child<QLabel>(*sheet, QStringLiteral("addAppAdded-20"));
    EXPECT_TRUE(addFirefox->isVisible());
    EXPECT_FALSE(addedFirefox->isVisible());
    EXPECT_DOUBLE_EQ(opacityOf(*sheet, 20), 1.0);
    EXPECT_FALSE(child<QPushButton>(*sheet, QStringLiteral("addAppAdd-21"))->isVisible());
    EXPECT_EQ(child<QLabel>(*sheet, QStringLiteral("addAppAdded-21"))->text(), QStringLiteral("Added"));
    EXPECT_DOUBLE_EQ(opacityOf(*sheet, 21), 0.5);

    EXPECT_EQ(addFirefox->text(), QStringLiteral("Add"));
    QTest::mouseClick(addFirefox, Qt::LeftButton);
    EXPECT_TRUE(world.settings.neverQuitApps().contains("org.mozilla.firefox"));
    EXPECT_FALSE(addFirefox->isVisible());
    EXPECT_TRUE(addedFirefox->isVisible());
    EXPECT_DOUBLE_EQ(opacityOf(*sheet, 20), 0.5);

    // A removal made elsewhere while the sheet is up offers the app again.
    world.settings.removeFromNeverQuitList("org.gnome.Calculator");
    EXPECT_TRUE(child<QPushButton>(*sheet, QStringLiteral("addAppAdd-21"))->isVisible());
    EXPECT_DOUBLE_EQ(opacityOf(*sheet, 21), 1.0);
}

TEST_F(AddAppSheetTest, WithoutRunningAppsItSaysSo)
{
    world.workspace.apps = { makeFakeApp(30, "org.example.Tray", "Tray", ActivationPolicy::accessory) };
    const auto sheet = makeSheet();
    EXPECT_NE(sheet->findChild<QWidget*>(QStringLiteral("addAppEmptyState")), nullptr);
    EXPECT_EQ(
        child<QLabel>(*sheet, QStringLiteral("addAppEmptyMessage"))->text(), QStringLiteral("No running apps found"));
    EXPECT_TRUE(listedNames(*sheet).isEmpty());
}

TEST_F(AddAppSheetTest, DoneAndEscapeCloseIt)
{
    world.workspace.apps = { makeFakeApp(40, "org.mozilla.firefox", "Firefox") };
    for (const bool useEscape : { false, true }) {
        const auto sheet = makeSheet();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        if (useEscape) {
            QTest::keyClick(sheet.get(), Qt::Key_Escape);
        } else {
            auto* done = child<QPushButton>(*sheet, QStringLiteral("addAppDoneButton"));
            EXPECT_EQ(done->text(), QStringLiteral("Done"));
            QTest::mouseClick(done, Qt::LeftButton);
        }
        EXPECT_FALSE(sheet->isVisible()) << useEscape;
        EXPECT_TRUE(world.settings.neverQuitApps().empty());
    }
}

} // namespace
} // namespace corvane::testing
