#include "qt/qt_image.h"
#include "settings_test_support.h"
#include "ui/settings/add_app_sheet.h"
#include "ui/settings/never_quit_list_editor.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

namespace corvane::testing {
namespace {

class NeverQuitListEditorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }

    void SetUp() override
    {
        world.workspace.names
            = { { "org.gnome.Nautilus", "Files" }, { "io.mpv.Mpv", "mpv" }, { "dev.zed.Zed", "Zed" } };
        editor = std::make_unique<NeverQuitListEditor>(world.settings, world.workspace, world.collator);
        editor->resize(400, 300);
        editor->show();
    }

    QStringList shownNames() const
    {
        QStringList names;
        for (const QLabel* label : editor->findChildren<QLabel*>(QStringLiteral("neverQuitName"))) {
            names << label->text();
        }
        return names;
    }

    QLabel* badge() const { return child<QLabel>(*editor, QStringLiteral("protectedAppsCount")); }
    QLabel* hint() const { return child<QLabel>(*editor, QStringLiteral("neverQuitHint")); }

    SettingsWorld world;
    std::unique_ptr<NeverQuitListEditor> editor;
};

TEST_F(NeverQuitListEditorTest, AnEmptyListShowsTheHintAndNoBadge)
{
    EXPECT_FALSE(badge()->isVisibleTo(editor.get()));
    EXPECT_TRUE(hint()->isVisibleTo(editor.get()));
    EXPECT_EQ(hint()->text(),
        QStringLiteral(
            "No apps in the never-quit list. Right-click an app in the menu to protect it, or use \"Add App\" above."));
    EXPECT_TRUE(shownNames().isEmpty());
    EXPECT_EQ(child<QLabel>(*editor, QStringLiteral("protectedAppsTitle"))->text(), QStringLiteral("Protected Apps"));
}

TEST_F(NeverQuitListEditorTest, RowsAreNamedAndOrderedByTheirShownNamesWithoutRegardToCase)
{
    // Catalogue name, desktop-entry names (one in lower case), and an id known to no one.
    for (const char* id : { "dev.zed.Zed", "com.apple.Safari", "unknown.tool", "io.mpv.Mpv", "org.gnome.Nautilus" }) {
        world.settings.addToNeverQuitList(id);
    }
    EXPECT_EQ(shownNames(),
        (QStringList { QStringLiteral("Files"), QStringLiteral("mpv"), QStringLiteral("Safari"),
            QStringLiteral("unknown.tool"), QStringLiteral("Zed") }));
    EXPECT_TRUE(badge()->isVisibleTo(editor.get()));
    EXPECT_EQ(badge()->text(), QStringLiteral("5"));
    EXPECT_FALSE(hint()->isVisibleTo(editor.get()));
}

TEST_F(NeverQuitListEditorTest, DisplayNamesComeFromTheCatalogueThenTheDesktopEntryThenTheId)
{
    struct Case {
        const char* id;
        const char* installedName;
        const char* shown;
    };
    const Case cases[] = {
        { "com.apple.Safari", "Safari Technology Preview", "Safari" }, // the catalogue wins
        { "com.jetbrains.CLion", nullptr, "CLion" }, // a vendor family's name
        { "org.gnome.Nautilus", "Files", "Files" }, { "org.example.Tool", nullptr, "org.example.Tool" },
        { "org.example.Blank", "", "org.example.Blank" }, // an empty entry name is no name
        { "com.adobe.", nullptr, "com.adobe." }, // the family's empty name is no name either
    };
    for (const auto& c : cases) {
        world.workspace.names.clear();
        if (c.installedName) {
            world.workspace.names[c.id] = c.installedName;
        }
        world.settings.setNeverQuitApps({ c.id });
        EXPECT_EQ(shownNames(), QStringList { QString::fromUtf8(c.shown) }) << c.id;
    }
}

TEST_F(NeverQuitListEditorTest, RowsShowTheInstalledIconElseTheAppSymbol)
{
    QPixmap red(32, 32);
    red.fill(Qt::red);
    world.workspace.icons["org.gnome.Nautilus"] = QtImage::make(QIcon(red));
    world.settings.setNeverQuitApps({ "org.gnome.Nautilus", "unknown.tool" });
    const auto centre = [this](const char* id) {
        auto* row = child<QWidget>(*editor, QStringLiteral("neverQuitRow-%1").arg(QLatin1String(id)));
        const QImage image = child<QLabel>(*row, QStringLiteral("neverQuitIcon"))->pixmap().toImage();
        return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
    };
    EXPECT_EQ(centre("org.gnome.Nautilus"), QColor(Qt::red));
    const QColor symbol = centre("unknown.tool");
    EXPECT_TRUE(symbol.isValid() && symbol.alpha() > 0 && symbol != QColor(Qt::red));
}

TEST_F(NeverQuitListEditorTest, RemovingTheLastEntryBringsBackTheHint)
{
    world.settings.addToNeverQuitList("com.apple.Safari");
    world.settings.addToNeverQuitList("unknown.tool");
    EXPECT_EQ(badge()->text(), QStringLiteral("2"));

    auto* remove = child<QToolButton>(*editor, QStringLiteral("neverQuitRemove-unknown.tool"));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->toolTip(), QStringLiteral("Remove from never-quit list"));
    EXPECT_EQ(remove->accessibleName(), remove->toolTip());
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(world.settings.neverQuitApps(), (std::unordered_set<std::string> { "com.apple.Safari" }));
    EXPECT_EQ(shownNames(), QStringList { QStringLiteral("Safari") });
    EXPECT_EQ(badge()->text(), QStringLiteral("1"));

    QTest::mouseClick(child<QToolButton>(*editor, QStringLiteral("neverQuitRemove-com.apple.Safari")), Qt::LeftButton);
    EXPECT_TRUE(world.settings.neverQuitApps().empty());
    EXPECT_TRUE(shownNames().isEmpty());
    EXPECT_FALSE(badge()->isVisibleTo(editor.get()));
    EXPECT_TRUE(hint()->isVisibleTo(editor.get()));
    // The buttons that were pressed go away once control returns to the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(editor->findChildren<QToolButton*>().size(), 0);
}

// What a text renders as: rich text when Qt would read it so, as tooltips and AutoText labels do.
QString rendered(const QString& text, Qt::TextFormat format)
{
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text))) {
        return text;
    }
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// Ids and names come from desktop entries and the settings file: markup in them is shown as
// text, never rendered (a heading, or an image that loads a local file).
TEST_F(NeverQuitListEditorTest, MarkupInIdsAndNamesIsShownAsText)
{
    const QStringList ids { QStringLiteral("<h1>Big</h1>"), QStringLiteral("<img src=\"/etc/hostname\">x"),
        QStringLiteral("a&amp;b<hr>") };
    for (const QString& id : ids) {
        world.workspace.names[id.toStdString()] = "<b>" + id.toStdString() + "</b>";
        world.settings.addToNeverQuitList(id.toStdString());
    }
    const auto labels = editor->findChildren<QLabel*>(QStringLiteral("neverQuitName"));
    ASSERT_EQ(labels.size(), ids.size());
    QStringList tooltips;
    for (const QLabel* label : labels) {
        EXPECT_EQ(rendered(label->text(), label->textFormat()), label->text());
        tooltips << rendered(label->toolTip(), Qt::AutoText);
    }
    for (const QString& id : ids) {
        EXPECT_TRUE(tooltips.contains(id))
            << id.toStdString() << " in " << tooltips.join(QLatin1Char('|')).toStdString();
    }

    // The same names as running apps in the add-app sheet: every text and tooltip it shows.
    world.workspace.apps.clear();
    pid_t pid = 10;
    for (const QString& id : ids) {
        world.workspace.apps.push_back(makeFakeApp(pid++, id.toStdString() + ".run", id.toStdString()));
    }
    AddAppSheet sheet(world.settings, world.workspace, world.collator);
    sheet.show();
    QStringList shown;
    for (const QLabel* label : sheet.findChildren<QLabel*>()) {
        shown << rendered(label->text(), label->textFormat());
        EXPECT_EQ(rendered(label->toolTip(), Qt::AutoText), label->toolTip()) << label->toolTip().toStdString();
    }
    for (const QString& id : ids) {
        EXPECT_TRUE(shown.contains(id)) << id.toStdString();
    }
}

TEST_F(NeverQuitListEditorTest, AddAppAsksTheOwnerForTheSheet)
{
    QSignalSpy requested(editor.get(), &NeverQuitListEditor::addAppRequested);
    auto* add = child<QPushButton>(*editor, QStringLiteral("addAppButton"));
    EXPECT_EQ(add->text(), QStringLiteral("Add App"));
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(requested.count(), 1);
}

} // namespace
} // namespace corvane::testing
