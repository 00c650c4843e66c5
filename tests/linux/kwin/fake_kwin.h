#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QStringList>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace corvane {

// KWin's scripting service as Plasma 5 (scripts at /<id>) or 6 (at /Scripting/Script<id>) has it:
// a name is loaded once, and a script's file is read when it is run. An unloaded script's name
// stays taken, as in KWin 5.27 until the script is deleted on a later turn of its event loop
// (here, for good: the worst such a wait can be).
class FakeKWin final : public QDBusVirtualObject {
public:
    explicit FakeKWin(bool scriptsUnderScripting)
        : underScripting(scriptsUnderScripting)
    {
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member();
        if (message.path() == QStringLiteral("/Scripting") && member == QStringLiteral("loadScript")) {
            const QString file = message.arguments().at(0).toString();
            const QString plugin = message.arguments().at(1).toString();
            int id = -1;
            if (!loaded.count(plugin) && !unloads.contains(plugin) && !refuseLoads) {
                id = nextId++;
                loaded[plugin] = { id, file };
            }
            connection.send(message.createReply(QVariant(id)));
        } else if (message.path() == QStringLiteral("/Scripting") && member == QStringLiteral("unloadScript")) {
            const bool was = loaded.erase(message.arguments().at(0).toString()) != 0;
            unloads.push_back(message.arguments().at(0).toString());
            connection.send(message.createReply(QVariant(was)));
        } else if (member == QStringLiteral("run") && message.interface() == QStringLiteral("org.kde.kwin.Script")) {
            for (auto& [plugin, script] : loaded) {
                const QString path = underScripting ? QStringLiteral("/Scripting/Script%1").arg(script.id)
                                                    : QStringLiteral("/%1").arg(script.id);
                if (path == message.path()) {
                    QFile file(script.file);
                    ran.push_back(
                        { plugin, file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString() });
                    connection.send(message.createReply());
                    return true;
                }
            }
            connection.send(message.createErrorReply(QDBusError::UnknownObject, QStringLiteral("no such object")));
        } else {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
        }
        return true;
    }

    // The name a caller gave the loader, from the one KWin was given: the caller's, then this
    // process's pid and the run's number.
    static QString callerName(const QString& kwinName)
    {
        const QString suffix = QStringLiteral("-%1-").arg(QCoreApplication::applicationPid());
        const auto at = kwinName.lastIndexOf(suffix);
        return at < 0 ? QString() : kwinName.left(at);
    }
    [[nodiscard]] bool isLoaded(const QString& caller) const
    {
        for (const auto& [name, script] : loaded) {
            if (callerName(name) == caller) {
                return true;
            }
        }
        return false;
    }

    struct Script {
        int id;
        QString file;
    };
    bool underScripting;
    bool refuseLoads = false;
    int nextId = 0;
    std::map<QString, Script> loaded;
    std::vector<std::pair<QString, QString>> ran; // plugin, source read at run time
    QStringList unloads;
};

// Connections of their own to the test's bus, to call from as KWin or a stranger would; each is
// closed when the peers go.
class BusPeers {
public:
    BusPeers() = default;
    BusPeers(const BusPeers&) = delete;
    BusPeers& operator=(const BusPeers&) = delete;
    ~BusPeers()
    {
        for (const auto& name : names_) {
            QDBusConnection::disconnectFromBus(name);
        }
    }

    std::unique_ptr<QDBusConnection> connect(const QString& role)
    {
        names_.push_back(QStringLiteral("%1-%2").arg(role).arg(++count_));
        return std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, names_.back()));
    }

    // A connection of its own that serves kwin as org.kde.KWin; null where the bus refused.
    std::unique_ptr<QDBusConnection> serveAsKWin(FakeKWin& kwin)
    {
        auto bus = connect(QStringLiteral("kwin"));
        if (!bus->isConnected() || !bus->registerVirtualObject(QStringLiteral("/"), &kwin, QDBusConnection::SubPath)
            || !bus->registerService(QStringLiteral("org.kde.KWin"))) {
            return nullptr;
        }
        return bus;
    }

private:
    QStringList names_;
    static inline int count_ = 0;
};

} // namespace corvane
