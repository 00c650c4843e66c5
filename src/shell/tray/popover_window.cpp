#include "shell/tray/popover_window.h"

#include "shell/tray/popup_placement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace corvane {

namespace {

Qt::WindowFlags flagsFor(PopoverWindow::Kind kind)
{
    if (kind == PopoverWindow::Kind::grabbingPopup) {
        return Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;
    }
    return Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
}

bool grabThroughQt(QWindow& window, PopoverWindow::Grab grab)
{
    return grab == PopoverWindow::Grab::keyboard ? window.setKeyboardGrabEnabled(true)
                                                 : window.setMouseGrabEnabled(true);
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
    if (kind_ == Kind::grabbingPopup && QGuiApplication::platformName() == QLatin1String("xcb")) {
        grabber_ = &grabThroughQt;
    }
    grabRetry_.setInterval(grabRetryInterval);
    connect(&grabRetry_, &QTimer::timeout, this, &PopoverWindow::takeInput);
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

void PopoverWindow::dismiss()
{
    userActed_ = true;
    close();
}

void PopoverWindow::startTakingInput()
{
    keyboardHeld_ = false;
    pointerHeld_ = false;
    userActed_ = false;
    if (!grabber_) {
        return;
    }
    // Qt grabs once, as the popup maps. Opened by a global shortcut, the key's passive grab
    // (ours, the desktop's shortcut service's or the window manager's) still holds the keyboard
    // then, that grab fails, and without it neither keys nor outside clicks reach the popup.
    grabClock_.start();
    takeInput();
    if (!holdsInput()) {
        grabRetry_.start();
    }
}

void PopoverWindow::takeInput()
{
    QWindow* handle = windowHandle();
    if (!isVisible() || !handle) {
        grabRetry_.stop();
        return;
    }
    // The keyboard first, as Qt does: the pointer alone would swallow clicks while keys still
    // went to the window behind.
    if (!keyboardHeld_) {
        keyboardHeld_ = grabber_(*handle, Grab::keyboard);
    }
    if (keyboardHeld_ && !pointerHeld_) {
        pointerHeld_ = grabber_(*handle, Grab::pointer);
    }
    if (holdsInput() || grabClock_.elapsed() >= grabRetryLimit.count()) {
        grabRetry_.stop();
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
    if (!event->spontaneous()) {
        startTakingInput();
    }
    Q_EMIT visibilityChanged(true);
}

void PopoverWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    qApp->removeEventFilter(this);
    grabRetry_.stop();
    keyboardHeld_ = false;
    pointerHeld_ = false;
    Q_EMIT visibilityChanged(false);
}

void PopoverWindow::closeEvent(QCloseEvent* event)
{
    // As its last window closes Corvane loses the focus, and a moment later Qt closes every
    // popup for that. A popup opened again within that moment, still waiting for the keyboard,
    // stays: it takes the focus with the keyboard. A close the user asked for (a click outside,
    // a key, the icon, `corvane --toggle`) always closes.
    if (grabRetry_.isActive() && !userActed_ && QGuiApplication::applicationState() != Qt::ApplicationActive) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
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
    if (event->spontaneous() && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)) {
        userActed_ = true;
    }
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
