#include "linux/kwin/kwin_script_loader.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace corvane {

namespace {

const QString service = QStringLiteral("org.kde.KWin");
const QString scriptingPath = QStringLiteral("/Scripting");
const QString scriptingInterface = QStringLiteral("org.kde.kwin.Scripting");
const QString scriptInterface = QStringLiteral("org.kde.kwin.Script");

QDBusMessage scriptingCall(const QString& method, const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, scriptingPath, scriptingInterface, method);
    call.setArguments(arguments);
    return call;
}

// KWin 6 puts a loaded script under /Scripting/Script<id>, KWin 5 under /<id>.
QString scriptPath(int id, bool newPath)
{
    return newPath ? QStringLiteral("/Scripting/Script%1").arg(id) : QStringLiteral("/%1").arg(id);
}

} // namespace

KWinScriptLoader::KWinScriptLoader(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , bus_(std::move(bus))
{
}

KWinScriptLoader::~KWinScriptLoader()
{
    while (!scripts_.empty()) {
        unload(scripts_.begin()->first);
    }
}

bool KWinScriptLoader::available(const QDBusConnection& bus)
{
    const QDBusConnectionInterface* daemon = bus.isConnected() ? bus.interface() : nullptr;
    return daemon && daemon->isServiceRegistered(service).value();
}

void KWinScriptLoader::run(const QString& pluginName, const QString& source, Done done)
{
    const auto fail = [&done](const QString& error) {
        if (done) {
            done(false, error);
        }
    };
    unload(pluginName);
    // KWin runs as this user and reads the file itself; the runtime directory is private to us.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::tempPath();
    }
    auto file = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/corvane-kwin-XXXXXX.js"));
    if (!file->open() || file->write(source.toUtf8()) < 0 || !file->flush()) {
        fail(QStringLiteral("cannot write the script: %1").arg(file->errorString()));
        return;
    }
    const QString path = file->fileName();
    file->close();
    const QString kwinName
        = QStringLiteral("%1-%2-%3").arg(pluginName).arg(QCoreApplication::applicationPid()).arg(++runs_);
    scripts_[pluginName] = Loaded { kwinName, std::move(file) };

    const QDBusPendingCall pending = bus_.asyncCall(scriptingCall(QStringLiteral("loadScript"), { path, kwinName }));
    auto* watcher = new QDBusPendingCallWatcher(pending, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, pluginName, kwinName, done](auto* call) {
        call->deleteLater();
        const QDBusPendingReply<int> reply = *call;
        if (!isCurrent(pluginName, kwinName)) {
            return; // unloaded or replaced meanwhile
        }
        QString error;
        if (reply.isError()) {
            error = reply.error().message();
        } else if (reply.value() < 0) {
            error = QStringLiteral("KWin did not load the script");
        }
        if (!error.isEmpty()) {
            scripts_.erase(pluginName);
            if (done) {
                done(false, error);
            }
            return;
        }
        start(reply.value(), pluginName, kwinName, true, done);
    });
}

void KWinScriptLoader::start(int id, const QString& pluginName, const QString& kwinName, bool newPath, const Done& done)
{
    const QDBusMessage call
        = QDBusMessage::createMethodCall(service, scriptPath(id, newPath), scriptInterface, QStringLiteral("run"));
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, id, pluginName, kwinName, newPath, done](auto* pending) {
            pending->deleteLater();
            const QDBusPendingReply<> reply = *pending;
            // Replaced while starting: the newer run answers for the name (this one's object is gone).
            if (!isCurrent(pluginName, kwinName)) {
                return;
            }
            if (reply.isError() && newPath && reply.error().type() == QDBusError::UnknownObject) {
                start(id, pluginName, kwinName, false, done);
                return;
            }
            if (reply.isError()) {
                unload(pluginName);
            }
            if (done) {
                done(!reply.isError(), reply.isError() ? reply.error().message() : QString());
            }
        });
}

bool KWinScriptLoader::isCurrent(const QString& pluginName, const QString& kwinName) const
{
    const auto loaded = scripts_.find(pluginName);
    return loaded != scripts_.end() && loaded->second.kwinName == kwinName;
}

void KWinScriptLoader::unload(const QString& pluginName)
{
    const auto loaded = scripts_.find(pluginName);
    if (loaded == scripts_.end()) {
        return;
    }
    // Sent before anything that follows on this connection, so a load under the same name comes
    // after it; nothing waits for the answer.
    bus_.call(scriptingCall(QStringLiteral("unloadScript"), { loaded->second.kwinName }), QDBus::NoBlock);
    scripts_.erase(loaded);
}

} // namespace corvane
