#include "linux/dbus/bus_peer.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <algorithm>

namespace corvane {

int BusBudget::nextTimeoutMs() const
{
    if (deadline == std::chrono::steady_clock::time_point::max()) {
        return perCallMs;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, perCallMs));
}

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

bool isTimeout(const QDBusMessage& reply)
{
    const QString error = reply.errorName();
    return error == QDBusError::errorString(QDBusError::NoReply)
        || error == QDBusError::errorString(QDBusError::Timeout);
}

} // namespace corvane
