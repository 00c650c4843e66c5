#include "platform/linux/gtk_actions_quit.h"

#include "platform/linux/bus_peer.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusSignature>
#include <QDBusVariant>

#include <algorithm>

namespace corvane {

namespace {

const QString actionsInterface = QStringLiteral("org.gtk.Actions");

bool ownedByApp(const QDBusConnection& bus, const QString& name, const AppDescription& app, int timeoutMs)
{
    const auto pid = busNameProcess(bus, name, timeoutMs);
    return pid && std::find(app.processes.begin(), app.processes.end(), *pid) != app.processes.end();
}

// Describe("quit") answers (bgav): enabled, parameter signature, state.
bool quitActionUsable(const QDBusConnection& bus, const QString& name, const QString& path, int timeoutMs)
{
    QDBusMessage call = QDBusMessage::createMethodCall(name, path, actionsInterface, QStringLiteral("Describe"));
    call << QStringLiteral("quit");
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()
        || reply.signature() != QLatin1String("(bgav)")) {
        return false;
    }
    const auto argument = reply.arguments().constFirst().value<QDBusArgument>();
    bool enabled = false;
    QDBusSignature parameter;
    argument.beginStructure();
    argument >> enabled >> parameter;
    return enabled && parameter.signature().isEmpty();
}

} // namespace

bool requestGtkQuit(const QDBusConnection& bus, const AppDescription& app, int timeoutMs)
{
    if (!bus.isConnected()) {
        return false;
    }
    for (const auto& window : app.windows) {
        if (window.gtkUniqueBusName.empty() || window.gtkApplicationObjectPath.empty()) {
            continue;
        }
        const QString name = QString::fromStdString(window.gtkUniqueBusName);
        const QString path = QString::fromStdString(window.gtkApplicationObjectPath);
        if (!ownedByApp(bus, name, app, timeoutMs) || !quitActionUsable(bus, name, path, timeoutMs)) {
            continue;
        }
        QDBusMessage activate = QDBusMessage::createMethodCall(name, path, actionsInterface, QStringLiteral("Activate"));
        // An empty QVariantList is written as "av"; QList<QDBusVariant> is no type QtDBus knows
        // and would fail to marshal, so the activation would never be sent.
        activate << QStringLiteral("quit") << QVariant::fromValue(QVariantList{}) << QVariant::fromValue(QVariantMap{});
        const QDBusMessage reply = bus.call(activate, QDBus::Block, timeoutMs);
        return reply.type() == QDBusMessage::ReplyMessage;
    }
    return false;
}

} // namespace corvane
