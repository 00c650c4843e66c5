#include "linux/dbus/gtk_actions_quit.h"

#include "linux/dbus/bus_peer.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

namespace {

const QString actionsInterface = QStringLiteral("org.gtk.Actions");

bool ownedByApp(const QDBusConnection& bus, const QString& name, const BusQuitTarget& app, int timeoutMs)
{
    const auto pid = busNameProcess(bus, name, timeoutMs);
    return pid && std::find(app.processes.begin(), app.processes.end(), *pid) != app.processes.end();
}

// Describe("quit") answers (bgav): enabled, parameter signature, state.
BusQuitResult describeQuit(const QDBusConnection& bus, const QString& name, const QString& path, int timeoutMs)
{
    QDBusMessage call = QDBusMessage::createMethodCall(name, path, actionsInterface, QStringLiteral("Describe"));
    call << QStringLiteral("quit");
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    if (isTimeout(reply)) {
        return BusQuitResult::unresponsive;
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()
        || reply.signature() != QLatin1String("(bgav)")) {
        return BusQuitResult::unavailable;
    }
    const auto argument = reply.arguments().constFirst().value<QDBusArgument>();
    bool enabled = false;
    // Read as text: a QDBusSignature takes the empty signature of a parameterless action for
    // an invalid one and says so on stderr.
    QString parameter;
    argument.beginStructure();
    argument >> enabled >> parameter;
    return enabled && parameter.isEmpty() ? BusQuitResult::delivered : BusQuitResult::unavailable;
}

} // namespace

BusQuitResult requestGtkQuit(const QDBusConnection& bus, const BusQuitTarget& app, const BusBudget& budget)
{
    if (!bus.isConnected()) {
        return BusQuitResult::unavailable;
    }
    std::vector<std::pair<std::string, std::string>> asked;
    for (const auto& object : app.gtkApplications) {
        if (object.first.empty() || object.second.empty()) {
            continue;
        }
        // Every window of a GApplication names the same object.
        if (std::find(asked.begin(), asked.end(), object) != asked.end()) {
            continue;
        }
        asked.push_back(object);
        const QString name = QString::fromStdString(object.first);
        const QString path = QString::fromStdString(object.second);
        if (budget.nextTimeoutMs() == 0) {
            return BusQuitResult::unresponsive;
        }
        if (!ownedByApp(bus, name, app, budget.nextTimeoutMs())) {
            continue;
        }
        const int describeMs = budget.nextTimeoutMs();
        const BusQuitResult usable
            = describeMs == 0 ? BusQuitResult::unresponsive : describeQuit(bus, name, path, describeMs);
        if (usable == BusQuitResult::unresponsive) {
            return usable;
        }
        if (usable == BusQuitResult::unavailable) {
            continue;
        }
        QDBusMessage activate
            = QDBusMessage::createMethodCall(name, path, actionsInterface, QStringLiteral("Activate"));
        // An empty QVariantList is written as "av"; QList<QDBusVariant> is no type QtDBus knows
        // and would fail to marshal, so the activation would never be sent.
        activate << QStringLiteral("quit") << QVariant::fromValue(QVariantList {})
                 << QVariant::fromValue(QVariantMap {});
        const QDBusMessage reply = bus.call(activate, QDBus::Block, std::max(budget.nextTimeoutMs(), 1));
        if (reply.type() == QDBusMessage::ReplyMessage || isTimeout(reply)) {
            return BusQuitResult::delivered;
        }
        return BusQuitResult::unavailable;
    }
    return BusQuitResult::unavailable;
}

} // namespace corvane
