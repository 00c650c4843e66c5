// Shows the popup in one named scene on the current display, for screenshots and the
// accessibility check: prints "ready" once it is on screen, then runs until stopped.
#include "../../applist/app_list_test_support.h"
#include "qt/qt_image.h"
#include "qt/translations.h"
#include "ui/popover/background_group_row_view.h"
#include "ui/popover/menu_popover_view.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <string>

namespace {

using corvane::ActivationPolicy;
using corvane::testing::ModelFixture;

corvane::ImageHandle letterIcon(const QColor& colour, QChar letter)
{
    QIcon icon;
    for (const int side : { 24, 48, 64 }) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(0, 0, side, side), side * 0.22, side * 0.22);
        painter.fillPath(shape, colour);
        QFont font = painter.font();
        font.setPixelSize(side * 6 / 10);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, side, side), Qt::AlignCenter, QString(letter));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return corvane::QtImage::make(icon);
}

QPalette darkPalette()
{
    QPalette p;
    const QColor window(0x2b, 0x2b, 0x2e);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, QColor(0xec, 0xec, 0xec));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, QColor(0xec, 0xec, 0xec));
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3d));
    p.setColor(QPalette::ButtonText, QColor(0xec, 0xec, 0xec));
    p.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, QColor(0xec, 0xec, 0xec));
    p.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x94));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    return p;
}

struct SampleApp {
    pid_t pid;
    const char* bundleId;
    const char* name;
    QColor colour;
    double cpuPercent;
    double memoryMB;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    corvane::installTranslations(app);
    const QStringList args = QApplication::arguments();
    const QString scene = args.size() > 1 ? args.at(1) : QStringLiteral("light");
    const bool dark = scene.startsWith(QLatin1String("dark"));
    if (dark) {
        QApplication::setPalette(darkPalette());
    }

    ModelFixture fixture;
    const std::vector<SampleApp> samples {
        { 101, "org.mozilla.firefox", "Firefox", QColor(0xe6, 0x60, 0x00), 12.34, 812.6 },
        { 102, "org.gnome.Nautilus", "Files", QColor(0x4a, 0x86, 0xcf), 0.0, 64.2 },
        { 103, "com.spotify.Client", "Spotify", QColor(0x1d, 0xb9, 0x54), 3.0, 512.4 },
        { 104, "org.gimp.GIMP", "GNU Image Manipulation Program with a Very Long Name Indeed", QColor(0x80, 0x6a, 0x50),
            153.27, 2048.0 },
        { 105, "org.keepassxc.KeePassXC", "KeePassXC", QColor(0x6c, 0xac, 0x4d), 0.4, 96.0 },
        { 106, "org.gnome.TextEditor", "Text Editor", QColor(0xd9, 0x3b, 0x3b), 0.1, 48.7 },
        { 107, "org.telegram.desktop", "Telegram", QColor(0x2a, 0xa1, 0xda), 1.8, 301.0 },
    };
    fixture.settings->setNeverQuitMusicApps(false);
    for (const auto& sample : samples) {
        auto added = fixture.addApp(sample.pid, std::string(sample.bundleId), sample.name);
        if (sample.pid != 106) {
            added->setIcon(letterIcon(sample.colour, QChar::fromLatin1(sample.name[0])));
        }
    }
    // Background apps: two helpers of one parent (a group) and one on its own.
    fixture.addApp(201, std::string("org.example.SyncHelper"), "Sync Helper", ActivationPolicy::accessory);
    fixture.addApp(202, std::string("org.example.SyncIndexer"), "Sync Indexer", ActivationPolicy::accessory);
    fixture.addApp(203, std::string("org.example.Clock"), "Clock", ActivationPolicy::accessory);
    fixture.addApp(200, std::string("org.example.Sync"), "Sync");
    fixture.parents = { { 201, 200 }, { 202, 200 } };
    if (scene.contains(QLatin1String("instances"))) {
        // Two windows of one program: their titles tell them apart.
        fixture.addApp(108, std::string("org.gnome.Terminal"), "Terminal")->setWindowTitle("~/src/corvane — build");
        fixture.addApp(109, std::string("org.gnome.Terminal"), "Terminal")
            ->setWindowTitle("top - 03:40:12 up 4 days, 2 users, load average: 0.52, 0.58, 0.59");
    }
    fixture.settings->setViewBackgroundApps(true);
    fixture.settings->addToNeverQuitList("org.keepassxc.KeePassXC");
    if (scene.contains(QLatin1String("both"))) {
        fixture.settings->setResourceDisplay(corvane::ResourceDisplay::both);
    }

    if (scene.contains(QLatin1String("defaultforce"))) {
        fixture.settings->setDefaultQuitMode(corvane::QuitMode::force);
    }

    auto model = fixture.makeModel();
    corvane::MenuPopoverView view(fixture.settings, model, fixture.workspace);
    // "popup" scenes make the view itself the tray's popup window.
    view.setWindowFlags(scene.contains(QLatin1String("popup")) ? Qt::Popup | Qt::FramelessWindowHint
                                                               : Qt::FramelessWindowHint | Qt::Tool);
    view.move(20, 20);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) {
        std::fprintf(stderr, "the popup was not exposed\n");
        return 1;
    }
    // A second sample gives the CPU figures.
    fixture.ticks += 1'000'000'000ULL;
    for (const auto& sample : samples) {
        fixture.counters[sample.pid] = { static_cast<std::uint64_t>(sample.cpuPercent * 1e7), 0,
            static_cast<std::uint64_t>(sample.memoryMB * 1024 * 1024), 0 };
    }
    model->updateResourceUsage();
    fixture.ticks += 1'000'000'000ULL;
    for (const auto& sample : samples) {
        fixture.counters[sample.pid].userTime += static_cast<std::uint64_t>(sample.cpuPercent * 1e7);
    }
    model->updateResourceUsage();

    if (scene.contains(QLatin1String("mixed"))) {
        model->toggleSelection(101);
    }
    if (scene.contains(QLatin1String("force")) && !scene.contains(QLatin1String("defaultforce"))) {
        QTest::keyPress(&view, Qt::Key_Alt, Qt::AltModifier);
    }
    if (scene.contains(QLatin1String("group"))) {
        for (auto* group : view.findChildren<corvane::BackgroundGroupRowView*>()) {
            group->setExpanded(true);
        }
        QTest::qWait(300);
        auto* scroll = view.findChild<QScrollArea*>(QStringLiteral("appListScrollArea"));
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    }
    if (scene.contains(QLatin1String("savefailed"))) {
        // "Never Quit This App" on a full disk.
        fixture.database->setFailWrites(true, "no space left on device");
        model->toggleWhitelist(model->apps().front().pid);
    }
    if (scene.contains(QLatin1String("empty"))) {
        auto* search = view.findChild<QLineEdit*>(QStringLiteral("searchField"));
        QTest::keyClicks(search, QStringLiteral("zzz"));
    }
    // Let every animation settle before anyone looks.
    QTest::qWait(400);
    view.repaint();
    // Where the popup is, in device pixels, for cropping a screenshot to it.
    const qreal ratio = view.devicePixelRatioF();
    const QPoint origin = view.mapToGlobal(QPoint(0, 0));
    std::printf("ready %llu %d %d %d %d\n", static_cast<unsigned long long>(view.winId()), qRound(origin.x() * ratio),
        qRound(origin.y() * ratio), qRound(view.width() * ratio), qRound(view.height() * ratio));
    std::fflush(stdout);
    return QApplication::exec();
}
