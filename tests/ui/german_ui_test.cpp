// The program in German: run with LANGUAGE=de, as a German desktop session sets it, the popup
// and the settings window load the German catalogue and show its texts, plural forms included.
#include "fakes/fake_shortcut_backend.h"
#include "popover/popover_test_support.h"
#include "settings/settings_test_support.h"
#include "shortcuts/defaults_global_shortcuts.h"
#include "ui/settings/settings_view.h"

#include <QCheckBox>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QXmlStreamReader>
#include <map>

namespace corvane {
namespace {

using testing::PopoverTest;

// Every text a window shows in its labels, buttons, tabs, placeholders and tooltips.
QStringList shownTexts(const QWidget& root)
{
    QStringList texts;
    for (const auto* label : root.findChildren<QLabel*>()) {
        texts << label->text();
    }
    for (const auto* button : root.findChildren<QAbstractButton*>()) {
        texts << button->text() << button->toolTip();
    }
    for (const auto* edit : root.findChildren<QLineEdit*>()) {
        texts << edit->placeholderText();
    }
    for (const auto* tabs : root.findChildren<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            texts << tabs->tabText(i);
        }
    }
    return texts;
}

class GermanPopoverTest : public PopoverTest { };

TEST_F(GermanPopoverTest, ThePopupSpeaksGermanWithTheRightPluralForms)
{
    fixture.addApp(1, "org.example.Alpha", "Alpha");
    open();
    EXPECT_EQ(summary(), QStringLiteral("1 App läuft"));
    fixture.addApp(2, "org.example.Beta", "Beta");
    fixture.addApp(3, "org.example.Gamma", "Gamma");
    model->refresh();
    QApplication::processEvents();
    EXPECT_EQ(summary(), QStringLiteral("3 Apps laufen"));
    fixture.settings->addToNeverQuitList("org.example.Beta");
    EXPECT_EQ(summary(), QStringLiteral("3 Apps · 1 geschützt"));

    const QStringList texts = shownTexts(*view);
    for (const auto* expected : { "Alle beenden", "Geschützt", "Beenden", "Einstellungen", "Alle auswählen" }) {
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    }
    EXPECT_EQ(searchField()->placeholderText(), QStringLiteral("Suchen"));
    EXPECT_EQ(checkBox(1)->accessibleName(), QStringLiteral("Alpha auswählen"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("modifierHint"))->text(), QStringLiteral("Alt: sofort beenden"));
    pressAlt();
    EXPECT_EQ(quitAll()->text(), QStringLiteral("Alle sofort beenden"));
    releaseAlt();
    // No English text of the popup's own is left (app names are shown as they are).
    for (const auto* english : { "Quit All", "Protected", "Search", "Settings", "Select all", "apps running" }) {
        EXPECT_FALSE(shownTexts(*view).join(u'\n').contains(QString::fromUtf8(english))) << english;
    }
}

class GermanSettingsTest : public PopoverTest {
protected:
    testing::SettingsWorld world;
    std::shared_ptr<FakeShortcutBackend::State> desktop = std::make_shared<FakeShortcutBackend::State>();
    DefaultsGlobalShortcuts shortcuts { *world.database, std::make_unique<FakeShortcutBackend>(desktop) };
};

TEST_F(GermanSettingsTest, TheSettingsWindowSpeaksGerman)
{
    world.settings.addToNeverQuitList("org.example.Beta");
    SettingsView window(SettingsServices {
        world.settings, world.updater, world.loginItem, shortcuts, world.workspace, world.collator });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("settingsTabs"));
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Einstellungen"));
    EXPECT_EQ(QStringList({ tabs->tabText(0), tabs->tabText(1), tabs->tabText(2) }),
        QStringList({ QStringLiteral("Allgemein"), QStringLiteral("Tastenkürzel"), QStringLiteral("Über") }));

    const QStringList texts = shownTexts(window);
    for (const auto* expected : { "Corvane bei der Anmeldung öffnen", "Dateimanager in der App-Liste zeigen",
             "Geschützte Apps", "App hinzufügen", "Alle Einstellungen zurücksetzen", "Globale Tastenkürzel",
             "Alle beenden:", "Veröffentlicht unter der MIT-Lizenz · github.com/corvane/corvane",
             "Version " CORVANE_VERSION }) {
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    }
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("protectedAppsCount"))->text(), QStringLiteral("1"));
}

// One message of a .ts file: its context and source, and each of its translation's forms.
struct Message {
    QString context;
    QString source;
    QStringList forms;
    bool finished = true;
    bool numerus = false;
};

std::vector<Message> readCatalogue(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader xml(&file);
    std::vector<Message> messages;
    QString context;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (xml.name() == u"name") {
            context = xml.readElementText();
        } else if (xml.name() == u"message") {
            messages.push_back({ context, {}, {}, true, xml.attributes().value(QLatin1String("numerus")) == u"yes" });
        } else if (xml.name() == u"source") {
            messages.back().source = xml.readElementText();
        } else if (xml.name() == u"translation") {
            messages.back().finished = xml.attributes().value(QLatin1String("type")).isEmpty();
            // A plural message holds numerusform children, read as the loop reaches them.
            if (!messages.back().numerus) {
                if (QString text = xml.readElementText(); !text.isEmpty()) {
                    messages.back().forms << text;
                }
            }
        } else if (xml.name() == u"numerusform") {
            messages.back().forms << xml.readElementText();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return messages;
}

QSet<QString> placeholders(const QString& text)
{
    static const QRegularExpression marker(QStringLiteral("%(?:[1-9]|L?n)"));
    QSet<QString> found;
    for (auto match = marker.globalMatch(text); match.hasNext();) {
        found.insert(match.next().captured());
    }
    return found;
}

// A German text that drops or invents a placeholder loses an app's name or a count; a message
// lupdate added but nobody translated shows in English.
TEST(GermanCatalogueTest, EveryMessageIsTranslatedWithTheEnglishPlaceholders)
{
    const auto german = readCatalogue(QStringLiteral(CORVANE_TRANSLATIONS_DIR "/corvane_de.ts"));
    std::map<std::pair<QString, QString>, Message> english;
    for (auto& message : readCatalogue(QStringLiteral(CORVANE_TRANSLATIONS_DIR "/corvane_en.ts"))) {
        english[{ message.context, message.source }] = message;
    }
    ASSERT_GT(german.size(), 100u);
    ASSERT_EQ(german.size(), english.size()) << "both catalogues hold every message; run update_translations";
    for (const auto& message : german) {
        SCOPED_TRACE((message.context + u' ' + message.source).toStdString());
        EXPECT_TRUE(message.finished);
        ASSERT_FALSE(message.forms.isEmpty());
        const auto& wording = english.at({ message.context, message.source });
        // The English wording of a key is its translation; of any other text, the text itself.
        const QString reference = wording.forms.isEmpty() ? message.source : wording.forms.back();
        for (const auto& form : message.forms) {
            EXPECT_EQ(placeholders(form), placeholders(reference)) << form.toStdString();
        }
    }
}

} // namespace
} // namespace corvane
