#pragma once

#include "qt/popup_placer.h"

#include <QDBusConnection>
#include <QObject>
#include <QSize>
#include <QTimer>
#include <chrono>
#include <memory>

namespace corvane {

// Places the popup on GNOME Shell through Corvane's extension, which puts our window titled
// "Corvane" below our item in the top bar and gives it the keyboard: mutter places a Wayland
// client's window where it likes. The shell finds the item itself, so only the size goes over.
class GnomeShellPopupPlacer final : public QObject, public PopupPlacer {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GnomeShellPopupPlacer)

public:
    // Null when the extension does not answer within timeoutMs.
    static std::unique_ptr<GnomeShellPopupPlacer> connectToShell(QDBusConnection bus, int timeoutMs);

    void place(QWindow& window, const QRect& frame) override;

    // A window the shell has not mapped yet is not found: asked once more after this.
    static constexpr std::chrono::milliseconds retryDelay { 100 };

private:
    GnomeShellPopupPlacer(QDBusConnection bus, int timeoutMs);
    void send();

    QDBusConnection bus_;
    int timeoutMs_;
    QSize size_;
    bool inFlight_ = false;
    bool sendAgain_ = false; // placed again while a call was out
    bool mayRetry_ = false;
    QTimer retry_;
};

} // namespace corvane
