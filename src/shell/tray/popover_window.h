#pragma once

#include <QElapsedTimer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>

class QKeyEvent;
class QWindow;

namespace corvane {

// The window the popup's content lives in, placed next to the tray icon. On X11 it is a
// Qt::Popup: it takes the keyboard at once and an outside click closes it. Where a window
// cannot place itself or grab (native Wayland) it is a frameless window titled "Corvane" that
// closes when Corvane loses the focus.
class PopoverWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PopoverWindow)

public:
    enum class Kind { grabbingPopup, frameless };
    enum class Grab { keyboard, pointer };
    // Takes one grab for the window; false while another client holds it.
    using Grabber = std::function<bool(QWindow& window, Grab grab)>;
    // Keys the popup holds while it has the keyboard: the global shortcuts see them here.
    using KeyForwarder = std::function<bool(const QKeyEvent&)>;

    explicit PopoverWindow(Kind kind, QWidget* parent = nullptr);
    ~PopoverWindow() override;

    // Takes ownership; the window follows the content's size.
    void setContent(QWidget* content);
    [[nodiscard]] QWidget* content() const { return content_; }
    void setKeyForwarder(KeyForwarder forwarder) { keyForwarder_ = std::move(forwarder); }
    [[nodiscard]] Kind kind() const { return kind_; }
    // Replaces the X11 grab (through Qt's platform window), for tests.
    void setGrabber(Grabber grabber) { grabber_ = std::move(grabber); }
    // The popup holds the keyboard and the pointer: typing, Escape and an outside click reach it.
    [[nodiscard]] bool holdsInput() const { return keyboardHeld_ && pointerHeld_; }

    // How long an opening keeps asking for the grabs another client still holds: the
    // triggering key's own passive grab lasts until that key is released.
    static constexpr std::chrono::milliseconds grabRetryInterval { 20 };
    static constexpr std::chrono::milliseconds grabRetryLimit { 3000 };

    // Shows the window next to the anchor (global logical coordinates) on the anchor's screen,
    // and gives it the keyboard.
    void showAt(const QRect& anchor);
    // Closes the window on the user's behalf (the icon, `corvane --toggle`), even while it still
    // waits for the keyboard.
    void dismiss();
    [[nodiscard]] const QRect& anchor() const { return anchor_; }

Q_SIGNALS:
    void visibilityChanged(bool shown);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void startTakingInput();
    void takeInput();

    Kind kind_;
    QWidget* content_ = nullptr;
    QRect anchor_;
    KeyForwarder keyForwarder_;
    Grabber grabber_;
    QTimer grabRetry_;
    QElapsedTimer grabClock_;
    bool keyboardHeld_ = false;
    bool pointerHeld_ = false;
    // Since the opening the user pressed a key or a button, or asked to close: their close.
    bool userActed_ = false;
};

} // namespace corvane
