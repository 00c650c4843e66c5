// Shows one state of the settings window with made-up apps, for screenshots under Xvfb:
//   settings_gallery <general|general-end|general-gnome|editor|shortcuts|about|sheet|sheet-empty|save-failed>
//   [--dark]
// The window stays up until the process is ended.
#include "fakes/fake_login_item.h"
#include "fakes/fake_shortcut_backend.h"
#include "fakes/fake_updater.h"
#include "fakes/fake_workspace.h"
#include "fakes/memory_defaults_database.h"
#include "fakes/simple_collator.h"
#include "qt/qt_image.h"
#include "qt/translations.h"
#include "settings/app_settings.h"
#include "shortcuts/defaults_global_shortcuts.h"
#include "ui/settings/general_settings_view.h"
#include "ui/settings/settings_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTimer>
#include <cstring>
#include <iostream>

using namespace corvane;
using namespace corvane::testing;

namespace {

QPalette darkPalette()
{
    QPalette p;
    const QColor window(0x2b, 0x2b, 0x2d);
    const QColor base(0x1f, 0x1f, 0x21);
    const QColor text(0xec, 0xec, 0xee);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3c));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x4c));
    p.setColor(QPalette::Midlight, QColor(0x42, 0x42, 0x44));
    p.setColor(QPalette::Mid, QColor(0x36, 0x36, 0x38));
    p.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1a));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, QColor(0x2f, 0x7a, 0xe5));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x8e, 0x8e, 0x93));
    for (const auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText }) {
        p.setColor(QPalette::Disabled, role, QColor(0x6e, 0x6e, 0x73));
    }
    return p;
}

// A stand-in app icon: a coloured tile with the name's initial.
ImageHandle tileIcon(const QColor& colour, QChar initial)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(4, 4, 56, 56), 13, 13);
    QFont font = painter.font();
    font.setPixelSize(34);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(4, 4, 56, 56), Qt::AlignCenter, QString(initial));
    painter.end();
    return QtImage::make(QIcon(pixmap));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Corvane"));
    installTranslations(app);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QString state = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("general");
    if (argc > 2 && std::strcmp(argv[2], "--dark") == 0) {
        QApplication::setPalette(darkPalette());
    }

    auto database = std::make_shared<MemoryDefaultsDatabase>();
    AppSettings settings(database);
    FakeUpdater updater;
    updater.setCanCheck(true);
    FakeLoginItem loginItem;
    FakeWorkspace workspace;
    SimpleCollator collator;
    workspace.names = { { "org.gnome.Nautilus", "Files" }, { "org.keepassxc.KeePassXC", "KeePassXC" } };
    workspace.apps = {
        makeFakeApp(101, "org.mozilla.firefox", "Firefox"), makeFakeApp(102, "org.gnome.Nautilus", "Files"),
        makeFakeApp(103, "org.keepassxc.KeePassXC", "KeePassXC"),
        makeFakeApp(104, "org.gnome.Calculator", "Calculator"), makeFakeApp(105, "org.example.Nameless", std::nullopt),
        makeFakeApp(106, "com.spotify.Client", "Spotify"),
        makeFakeApp(107, std::nullopt, "XClock"), // no desktop entry: cannot be protected
    };
    const std::pair<const char*, QColor> tiles[] = { { "org.mozilla.firefox", QColor(0xe6, 0x6b, 0x1f) },
        { "org.gnome.Nautilus", QColor(0x3d, 0x8f, 0xd8) }, { "org.keepassxc.KeePassXC", QColor(0x4c, 0xaf, 0x50) },
        { "org.gnome.Calculator", QColor(0x6b, 0x6b, 0x70) }, { "com.spotify.Client", QColor(0x1d, 0xb9, 0x54) } };
    for (const auto& app : workspace.apps) {
        for (const auto& [id, colour] : tiles) {
            if (app->bundleIdentifier() == id) {
                const auto icon = tileIcon(colour, QString::fromStdString(app->localizedName().value_or("?")).at(0));
                app->setIcon(icon);
                workspace.icons[id] = icon;
            }
        }
    }
    if (state == QLatin1String("editor") || state == QLatin1String("sheet")) {
        for (const char* id :
            { "org.keepassxc.KeePassXC", "com.apple.Safari", "org.gnome.Nautilus", "org.example.unlisted-tool" }) {
            settings.addToNeverQuitList(id);
        }
    }
    if (state == QLatin1String("sheet-empty")) {
        workspace.apps.clear();
    }
    if (state == QLatin1String("general-gnome")) {
        // GNOME Shell without Corvane's extension.
        workspace.setupCommand = "gnome-extensions enable corvane@corvane.github.io";
    }

    auto desktop = std::make_shared<FakeShortcutBackend::State>();
    DefaultsGlobalShortcuts shortcuts(*database, std::make_unique<FakeShortcutBackend>(desktop));
    shortcuts.setCombination(
        "activateMenu", KeyCombination { 8, carbon_modifiers::control | carbon_modifiers::option });
    SettingsView window(SettingsServices { settings, updater, loginItem, shortcuts, workspace, collator });
    GeneralSettingsView* general = window.generalPane();
    if (state == QLatin1String("save-failed")) {
        // "Play sound on quit" clicked on a full disk.
        QTimer::singleShot(200, general, [general, database] {
            database->setFailWrites(true, "no space left on device");
            general->findChild<QAbstractButton*>(QStringLiteral("playSoundsToggle"))->click();
        });
    }
    if (state == QLatin1String("shortcuts")) {
        window.tabs()->setCurrentIndex(1);
    }
    if (state == QLatin1String("about")) {
        window.tabs()->setCurrentIndex(2);
    }
    if (state == QLatin1String("editor")) {
        QTimer::singleShot(200, general, [general] {
            auto* scroll = general->findChild<QScrollArea*>(QStringLiteral("generalSettingsScroll"));
            auto* editor = general->findChild<QWidget*>(QStringLiteral("neverQuitListEditor"));
            scroll->ensureWidgetVisible(editor, 0, 40);
        });
    }
    if (state == QLatin1String("general-end")) {
        QTimer::singleShot(200, general, [general] {
            auto* scroll = general->findChild<QScrollArea*>(QStringLiteral("generalSettingsScroll"));
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        });
    }
    if (state.startsWith(QLatin1String("sheet"))) {
        QTimer::singleShot(
            300, general, [general] { general->findChild<QPushButton*>(QStringLiteral("addAppButton"))->click(); });
    }
    if (state != QLatin1String("shortcuts") && state != QLatin1String("about")) {
        window.tabs()->setCurrentIndex(0);
    }
    // As the program opens it: placed and fitted to the screen.
    const int tab = window.tabs()->currentIndex();
    window.present();
    window.tabs()->setCurrentIndex(tab);
    return QApplication::exec();
}
