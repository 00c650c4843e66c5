#pragma once

#include <QRect>
#include <QWidget>
#include <functional>

class QKeyEvent;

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
    // Keys the popup holds while it has the keyboard: the global shortcuts see them here.
    using KeyForwarder = std::function<bool(const QKeyEvent&)>;

    explicit PopoverWindow(Kind kind, QWidget* parent = nullptr);
    ~PopoverWindow() override;

    // Takes ownership; the window follows the content's size.
    void setContent(QWidget* content);
    [[nodiscard]] QWidget* content() const { return content_; }
    void setKeyForwarder(KeyForwarder forwarder) { keyForwarder_ = std::move(forwarder); }
    [[nodiscard]] Kind kind() const { return kind_; }

    // Shows the window next to the anchor (global logical coordinates) on the anchor's screen,
    // and gives it the keyboard.
    void showAt(const QRect& anchor);
    [[nodiscard]] const QRect& anchor() const { return anchor_; }

Q_SIGNALS:
    void visibilityChanged(bool shown);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    Kind kind_;
    QWidget* content_ = nullptr;
    QRect anchor_;
    KeyForwarder keyForwarder_;
};

} // namespace corvane
