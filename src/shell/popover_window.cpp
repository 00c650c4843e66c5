#include "shell/popover_window.h"

#include "shell/popup_placement.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace corvane {

namespace {

Qt::WindowFlags flagsFor(PopoverWindow::Kind kind)
{
    if (kind == PopoverWindow::Kind::grabbingPopup) {
        return Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;
    }
    return Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
}

} // namespace

PopoverWindow::PopoverWindow(Kind kind, QWidget* parent)
    : QWidget(parent, flagsFor(kind))
    , kind_(kind)
{
    setObjectName(QStringLiteral("popoverWindow"));
    setWindowTitle(QStringLiteral("Corvane"));
    // A click on the tray icon that closes the popup must not reach the icon again and
    // reopen it.
    setAttribute(Qt::WA_NoMouseReplay);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

PopoverWindow::~PopoverWindow() = default;

void PopoverWindow::setContent(QWidget* content)
{
    if (content_) {
        layout()->removeWidget(content_);
        delete content_;
    }
    content_ = content;
    if (content_) {
        layout()->addWidget(content_);
        setFocusProxy(content_);
    }
}

void PopoverWindow::showAt(const QRect& anchor)
{
    anchor_ = anchor;
    ensurePolished();
    adjustSize();
    place();
    show();
    raise();
    activateWindow();
    if (content_) {
        content_->setFocus(Qt::PopupFocusReason);
    }
}

void PopoverWindow::place()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) {
        return;
    }
    std::vector<ScreenArea> areas;
    areas.reserve(static_cast<std::size_t>(screens.size()));
    for (const QScreen* screen : screens) {
        areas.push_back({ screen->geometry(), screen->availableGeometry() });
    }
    const std::size_t index = screenIndexForAnchor(anchor_, areas);
    // The screen first: on monitors of different scale, a position means something only on
    // its own screen.
    setScreen(screens.at(static_cast<qsizetype>(index)));
    move(popupPosition(anchor_, size(), areas[index]));
}

void PopoverWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PopoverWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Keys reach the focused child first (the search field would take Ctrl+letters).
    qApp->installEventFilter(this);
    Q_EMIT visibilityChanged(true);
}

void PopoverWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    qApp->removeEventFilter(this);
    Q_EMIT visibilityChanged(false);
}

void PopoverWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The list fills in after the window is shown: keep it against the panel as it grows.
    if (isVisible() && anchor_.isValid()) {
        place();
    }
}

bool PopoverWindow::eventFilter(QObject* watched, QEvent* event)
{
    // While the popup holds the keyboard the desktop's grabs see nothing: pass the keys on.
    if (event->type() == QEvent::KeyPress && keyForwarder_) {
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this && keyForwarder_(*static_cast<QKeyEvent*>(event))) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PopoverWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (kind_ == Kind::frameless && event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow()) {
        close();
    }
}

} // namespace corvane
