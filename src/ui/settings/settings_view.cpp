#include "ui/settings/settings_view.h"

#include "ui/controls/symbol_icon.h"
#include "ui/settings/about_settings_view.h"
#include "ui/settings/check_for_updates_view_model.h"
#include "ui/settings/general_settings_view.h"
#include "ui/settings/shortcuts_settings_view.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace corvane {

namespace {

constexpr QSize contentSize(450, 560);
const char* const tabSymbols[] = { "gear", "keyboard", "info.circle" };

} // namespace

SettingsView::SettingsView(const SettingsServices& services, QWidget* parent)
    : QWidget(parent,
        Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
            | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("settingsWindow"));
    // The desktop adds the program's name: "Settings — Corvane".
    setWindowTitle(tr("Settings"));
    setFixedSize(contentSize);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 0);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("settingsTabs"));
    tabs_->setDocumentMode(true);
    tabs_->setUsesScrollButtons(false);
    tabs_->tabBar()->setExpanding(false);
    tabs_->setIconSize(QSize(16, 16));

    general_ = new GeneralSettingsView(
        services.settings, services.updater, services.loginItem, services.workspace, services.collator, tabs_);
    tabs_->addTab(general_, tr("General"));
    tabs_->addTab(new ShortcutsSettingsView(services.shortcuts, tabs_), tr("Shortcuts"));
    tabs_->addTab(new AboutSettingsView(services.updater, std::make_unique<CheckForUpdatesViewModel>(services.updater),
                      buildVersion(), tabs_),
        tr("About"));
    layout->addWidget(tabs_);
    updateTabIcons();

    // Ctrl+W, as the desktop closes other windows; Escape stays with the controls.
    auto* closeAction = new QAction(this);
    closeAction->setShortcut(QKeySequence::Close);
    closeAction->setShortcutContext(Qt::WindowShortcut);
    connect(closeAction, &QAction::triggered, this, &QWidget::close);
    addAction(closeAction);
}

SettingsView::~SettingsView() = default;

void SettingsView::present()
{
    if (!isVisible()) {
        tabs_->setCurrentIndex(0);
    }
    // The first time, in the middle of the screen the pointer is on (the popup's, when its gear
    // was clicked); afterwards wherever the user left it. At a large scale on a small screen the
    // designed size would put the title bar off screen: it shrinks to fit.
    const QScreen* screen = placed_ ? this->screen() : QGuiApplication::screenAt(QCursor::pos());
    if (screen) {
        const QRect available = screen->availableGeometry();
        QMargins frame(frameGeometry().left() - geometry().left(), frameGeometry().top() - geometry().top(),
            frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
        if (frame.isNull()) {
            // Not framed yet: about what a window manager adds.
            const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight);
            frame = QMargins(4, titleBar + 4, 4, 4);
        }
        setFixedSize(fittedSize(contentSize, available, frame));
        if (!placed_) {
            QRect placed(QPoint(), size());
            placed.moveCenter(available.center());
            placed.moveTop(std::max(placed.top(), available.top() + frame.top()));
            move(placed.topLeft());
        }
    }
    placed_ = true;
    if (isMinimized()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
    }
    show();
    raise();
    activateWindow();
}

QSize SettingsView::fittedSize(const QSize& designed, const QRect& available, const QMargins& frame)
{
    const QSize room(
        available.width() - frame.left() - frame.right(), available.height() - frame.top() - frame.bottom());
    // Below this nothing is usable any more; the window manager may then push it about.
    return designed.boundedTo(room).expandedTo(QSize(240, 240));
}

void SettingsView::closeEvent(QCloseEvent* event)
{
    // Hidden, not closed: the program lives on in the tray, and an accepted close of its last
    // visible window would end it.
    event->ignore();
    hide();
}

void SettingsView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        updateTabIcons();
    }
}

void SettingsView::updateTabIcons()
{
    const QColor tint = palette().color(QPalette::WindowText);
    for (int index = 0; index < tabs_->count(); ++index) {
        tabs_->setTabIcon(index, symbolIcon(QLatin1String(tabSymbols[index]), tint));
    }
}

} // namespace corvane
