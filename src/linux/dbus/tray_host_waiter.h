#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace corvane {

enum class TrayHost { none, statusNotifier, xembed };

// Qt picks the tray protocol once per process, when the first tray icon is made: an icon made
// before the desktop's tray is up would stay on the wrong one or show nowhere. So at start,
// wait (boundedly) for a StatusNotifierItem host or an XEmbed tray manager.
class TrayHostWaiter final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayHostWaiter)

public:
    using Probe = std::function<TrayHost()>;

    TrayHostWaiter(Probe probe, std::chrono::milliseconds timeout, std::chrono::milliseconds pollInterval,
        QObject* parent = nullptr);

    // Probes at once and then every poll interval; finished() comes once, with the host found
    // or none at the time-out, never from inside start().
    void start();

    // On this desktop: the session bus's StatusNotifierWatcher with a host registered, else an
    // XEmbed manager on the X display (when Qt runs on xcb).
    static TrayHost probeDesktop();

Q_SIGNALS:
    void finished(corvane::TrayHost host);

private:
    void poll();

    Probe probe_;
    std::chrono::steady_clock::time_point deadline_;
    std::chrono::milliseconds timeout_;
    QTimer timer_;
    bool done_ = false;
};

} // namespace corvane
