#include "linux/dbus/tray_host_waiter.h"

#include "linux/x11/xembed_tray.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>

namespace corvane {

TrayHostWaiter::TrayHostWaiter(
    Probe probe, std::chrono::milliseconds timeout, std::chrono::milliseconds pollInterval, QObject* parent)
    : QObject(parent)
    , probe_(std::move(probe))
    , timeout_(timeout)
{
    timer_.setInterval(pollInterval);
    connect(&timer_, &QTimer::timeout, this, &TrayHostWaiter::poll);
}

void TrayHostWaiter::start()
{
    deadline_ = std::chrono::steady_clock::now() + timeout_;
    QTimer::singleShot(0, this, &TrayHostWaiter::poll);
}

void TrayHostWaiter::poll()
{
    if (done_) {
        return;
    }
    const TrayHost host = probe_();
    if (host != TrayHost::none || std::chrono::steady_clock::now() >= deadline_) {
        done_ = true;
        timer_.stop();
        Q_EMIT finished(host);
    } else if (!timer_.isActive()) {
        timer_.start();
    }
}

TrayHost TrayHostWaiter::probeDesktop()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(watcher)) {
        // As Qt decides: a watcher without a host shows nothing.
        QDBusMessage get = QDBusMessage::createMethodCall(watcher, QStringLiteral("/StatusNotifierWatcher"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << watcher << QStringLiteral("IsStatusNotifierHostRegistered");
        const QDBusMessage reply = bus.call(get, QDBus::Block, 1000);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            && qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool()) {
            return TrayHost::statusNotifier;
        }
    }
    if (const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        // Qt's own connection: its default screen is the one the icon would go to.
        if (xembedTrayManagerPresent(x11->connection(), 0)) {
            return TrayHost::xembed;
        }
    }
    return TrayHost::none;
}

} // namespace corvane
