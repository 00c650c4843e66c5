#include "linux/dbus/kde_actions_quit.h"

#include "linux/dbus/bus_peer.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QXmlStreamReader>
#include <algorithm>
#include <optional>
#include <vector>

namespace corvane {

namespace {

const QString actionInterface = QStringLiteral("org.qtproject.Qt.QAction");
// Bounds the search on a connection that exports a large object tree.
constexpr int maxIntrospections = 48;
constexpr qsizetype maxTopLevelNodes = 8;
constexpr qsizetype maxWindowsPerNode = 16;

bool isOwnedByApp(pid_t pid, const BusQuitTarget& app)
{
    return std::find(app.processes.begin(), app.processes.end(), pid) != app.processes.end();
}

// Names on the bus whose owner is one of the app's processes: "org.kde.<app>-<pid>" first
// (the name KDBusService takes for a multi-instance app, checked against its real owner),
// then the unique names of the app's connections.
QStringList connectionsOfApp(const QDBusConnection& bus, const BusQuitTarget& app, const BusBudget& budget)
{
    QDBusMessage list = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    const QDBusMessage names = bus.call(list, QDBus::Block, std::max(budget.nextTimeoutMs(), 1));
    if (names.type() != QDBusMessage::ReplyMessage || names.arguments().isEmpty()) {
        return {};
    }
    QStringList found;
    QStringList unique;
    for (const QString& name : names.arguments().constFirst().toStringList()) {
        if (name.startsWith(u':')) {
            unique.push_back(name);
            continue;
        }
        const qsizetype dash = name.lastIndexOf(u'-');
        bool numeric = false;
        const pid_t claimed = dash > 0 ? static_cast<pid_t>(name.mid(dash + 1).toInt(&numeric)) : 0;
        if (name.startsWith(QStringLiteral("org.kde.")) && numeric && isOwnedByApp(claimed, app)) {
            if (const auto owner = busNameProcess(bus, name, std::max(budget.nextTimeoutMs(), 1));
                owner && isOwnedByApp(*owner, app)) {
                found.push_back(name);
            }
        }
    }
    // One round of pipelined questions to the bus daemon rather than one round trip per name.
    std::vector<std::pair<QString, QDBusPendingCall>> pending;
    pending.reserve(static_cast<std::size_t>(unique.size()));
    for (const QString& name : unique) {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("GetConnectionUnixProcessID"));
        call << name;
        pending.emplace_back(name, bus.asyncCall(call, std::max(budget.nextTimeoutMs(), 1)));
    }
    for (auto& [name, call] : pending) {
        QDBusPendingReply<uint> reply = call;
        reply.waitForFinished();
        if (reply.isValid() && isOwnedByApp(static_cast<pid_t>(reply.value()), app)) {
            found.push_back(name);
        }
    }
    return found;
}

// Orders window nodes as KMainWindow numbers them: MainWindow_2 before MainWindow_10.
bool windowOrder(const QString& a, const QString& b)
{
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

class ActionFinder {
public:
    ActionFinder(const QDBusConnection& bus, QString service, const BusBudget& budget)
        : bus_(bus)
        , service_(std::move(service))
        , budget_(budget)
    {
    }

    // The file_quit action paths of the connection's main windows, hinted names first.
    std::vector<QString> find(const QStringList& hints)
    {
        std::vector<QString> actions;
        auto top = introspect(QStringLiteral("/"));
        if (!top) {
            return actions;
        }
        QStringList nodes = top->children;
        std::stable_partition(nodes.begin(), nodes.end(),
            [&hints](const QString& node) { return hints.contains(node, Qt::CaseInsensitive); });
        for (qsizetype i = 0; i < std::min(nodes.size(), maxTopLevelNodes) && !gaveUp_; ++i) {
            const QString appPath = u'/' + nodes[i];
            auto app = introspect(appPath);
            if (!app) {
                continue;
            }
            QStringList windows = app->children;
            std::sort(windows.begin(), windows.end(), windowOrder);
            for (qsizetype w = 0; w < std::min(windows.size(), maxWindowsPerNode) && !gaveUp_; ++w) {
                const QString actionsPath = appPath + u'/' + windows[w] + QStringLiteral("/actions");
                auto collection = introspect(actionsPath);
                if (!collection || !collection->children.contains(QStringLiteral("file_quit"))) {
                    continue;
                }
                const QString actionPath = actionsPath + QStringLiteral("/file_quit");
                auto action = introspect(actionPath);
                if (action && action->interfaces.contains(actionInterface)) {
                    actions.push_back(actionPath);
                }
            }
            // The app's own node holds its windows; further nodes belong to something else.
            if (!actions.empty()) {
                break;
            }
        }
        return actions;
    }

    [[nodiscard]] bool gaveUp() const { return gaveUp_; }
    // The connection left a question unanswered (or the time is up): the app is hung.
    [[nodiscard]] bool unresponsive() const { return unresponsive_; }

private:
    std::optional<IntrospectedNode> introspect(const QString& path)
    {
        if (gaveUp_ || ++calls_ > maxIntrospections) {
            gaveUp_ = true;
            return std::nullopt;
        }
        const int timeoutMs = budget_.nextTimeoutMs();
        if (timeoutMs == 0) {
            gaveUp_ = unresponsive_ = true;
            return std::nullopt;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            service_, path, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
        call.setAutoStartService(false);
        const QDBusMessage reply = bus_.call(call, QDBus::Block, timeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            // An app that does not answer now will not answer the next question either.
            unresponsive_ = unresponsive_ || isTimeout(reply);
            gaveUp_
                = gaveUp_ || unresponsive_ || reply.errorName() == QDBusError::errorString(QDBusError::ServiceUnknown);
            return std::nullopt;
        }
        return parseIntrospection(reply.arguments().constFirst().toString());
    }

    const QDBusConnection& bus_;
    QString service_;
    const BusBudget& budget_;
    int calls_ = 0;
    bool gaveUp_ = false;
    bool unresponsive_ = false;
};

// delivered here means enabled.
BusQuitResult isEnabled(const QDBusConnection& bus, const QString& service, const QString& path, int timeoutMs)
{
    if (timeoutMs == 0) {
        return BusQuitResult::unresponsive;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << actionInterface << QStringLiteral("enabled");
    const QDBusMessage reply = bus.call(get, QDBus::Block, timeoutMs);
    if (isTimeout(reply)) {
        return BusQuitResult::unresponsive;
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return BusQuitResult::unavailable;
    }
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    return value.typeId() == QMetaType::Bool && value.toBool() ? BusQuitResult::delivered : BusQuitResult::unavailable;
}

QStringList nameHints(const BusQuitTarget& app)
{
    QStringList hints;
    const std::size_t slash = app.executable.rfind('/');
    hints << QString::fromLocal8Bit(app.executable.substr(slash == std::string::npos ? 0 : slash + 1));
    const std::size_t dot = app.desktopId.rfind('.');
    hints << QString::fromStdString(app.desktopId.substr(dot == std::string::npos ? 0 : dot + 1));
    hints.removeAll(QString());
    return hints;
}

} // namespace

IntrospectedNode parseIntrospection(const QString& xml)
{
    IntrospectedNode node;
    QXmlStreamReader reader(xml);
    int depth = 0;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            // depth 1 is the node itself; its direct children are at depth 2.
            if (depth == 2 && reader.name() == QLatin1String("node")) {
                const QString name = reader.attributes().value(QLatin1String("name")).toString();
                if (!name.isEmpty() && !name.contains(u'/')) {
                    node.children.push_back(name);
                }
            } else if (depth == 2 && reader.name() == QLatin1String("interface")) {
                node.interfaces.push_back(reader.attributes().value(QLatin1String("name")).toString());
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    if (reader.hasError()) {
        return {};
    }
    return node;
}

BusQuitResult requestKdeQuit(const QDBusConnection& bus, const BusQuitTarget& app, const BusBudget& budget)
{
    if (!bus.isConnected() || app.processes.empty()) {
        return BusQuitResult::unavailable;
    }
    const QStringList hints = nameHints(app);
    for (const QString& service : connectionsOfApp(bus, app, budget)) {
        ActionFinder finder(bus, service, budget);
        bool delivered = false;
        for (const QString& path : finder.find(hints)) {
            const BusQuitResult enabled = isEnabled(bus, service, path, budget.nextTimeoutMs());
            if (enabled == BusQuitResult::unresponsive) {
                return delivered ? BusQuitResult::delivered : enabled;
            }
            if (enabled == BusQuitResult::unavailable) {
                continue;
            }
            QDBusMessage trigger
                = QDBusMessage::createMethodCall(service, path, actionInterface, QStringLiteral("trigger"));
            trigger.setAutoStartService(false);
            const QDBusMessage reply = bus.call(trigger, QDBus::Block, std::max(budget.nextTimeoutMs(), 1));
            if (reply.type() == QDBusMessage::ReplyMessage) {
                delivered = true;
            } else if (isTimeout(reply)) {
                // Most likely a prompt for unsaved work is up: the other windows wait for it.
                return BusQuitResult::delivered;
            }
        }
        if (delivered) {
            return BusQuitResult::delivered;
        }
        if (finder.unresponsive()) {
            return BusQuitResult::unresponsive;
        }
    }
    return BusQuitResult::unavailable;
}

} // namespace corvane
