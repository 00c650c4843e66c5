#include "platform/linux/bus_peer.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace corvane {

std::optional<pid_t> busNameProcess(const QDBusConnection& bus, const QString& name, int timeoutMs)
{
    if (!bus.isConnected() || name.isEmpty()) {
        return std::nullopt;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("GetConnectionUnixProcessID"));
    call << name;
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    const uint pid = reply.arguments().constFirst().toUInt(&ok);
    if (!ok || pid == 0) {
        return std::nullopt;
    }
    return static_cast<pid_t>(pid);
}

} // namespace corvane
