#include "linux/dbus/dbus_notification_center.h"

#include "qt/translations.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace corvane {
namespace {

// Long enough for a server that is started on demand, short enough not to collect pending calls.
constexpr int callTimeoutMs = 10000;

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QDBusMessage methodCall(const char* method)
{
    return QDBusMessage::createMethodCall(QLatin1String(DBusNotificationCenter::service),
        QLatin1String(DBusNotificationCenter::path), QLatin1String(DBusNotificationCenter::interface),
        QLatin1String(method));
}

} // namespace

DBusNotificationCenter::DBusNotificationCenter(QDBusConnection connection, QObject* parent)
    : QObject(parent)
    , connection_(std::move(connection))
{
    if (!connection_.isConnected()) {
        return;
    }
    connection_.connect(QLatin1String(service), QLatin1String(path), QLatin1String(interface),
        QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint, uint)));
    connection_.connect(QLatin1String(service), QLatin1String(path), QLatin1String(interface),
        QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    queryCapabilities();
}

DBusNotificationCenter::~DBusNotificationCenter()
{
    if (connection_.isConnected()) {
        connection_.disconnect(QLatin1String(service), QLatin1String(path), QLatin1String(interface),
            QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint, uint)));
        connection_.disconnect(QLatin1String(service), QLatin1String(path), QLatin1String(interface),
            QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    }
}

void DBusNotificationCenter::queryCapabilities()
{
    if (capabilitiesPending_ || !connection_.isConnected()) {
        return;
    }
    capabilitiesPending_ = true;
    auto* watcher
        = new QDBusPendingCallWatcher(connection_.asyncCall(methodCall("GetCapabilities"), callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<QStringList> reply = *call;
        capabilitiesPending_ = false;
        if (!reply.isError()) {
            bodyMarkup_ = reply.value().contains(QStringLiteral("body-markup"));
        }
        call->deleteLater();
    });
}

void DBusNotificationCenter::add(const NotificationRequest& request)
{
    const QString identifier = fromUtf8(request.identifier);
    if (!connection_.isConnected()) {
        Q_EMIT requestFinished(identifier, false);
        return;
    }
    if (!bodyMarkup_) {
        queryCapabilities();
    }

    QString body = localizedText(request.bodyKey, request.bodyArguments);
    // App names come from other programs' desktop entries: a server that renders markup must
    // show them as text. Until the server has said, assume it does.
    if (bodyMarkup_.value_or(true)) {
        body = body.toHtmlEscaped();
    }
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QLatin1String(desktopEntry));
    if (!request.playSound) {
        hints.insert(QStringLiteral("suppress-sound"), true);
    }

    // Pairs of identifier and label, as the protocol lists them.
    QStringList actions;
    for (const auto& action : request.actions) {
        actions << fromUtf8(action.identifier) << localizedText(action.labelKey, {});
    }

    QDBusMessage message = methodCall("Notify");
    message << QLatin1String(appName) << serverIds_.value(identifier, 0u) << QString() << fromUtf8(request.title)
            << body << actions << hints << qint32(-1);

    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(message, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, identifier, onAction = request.onAction](QDBusPendingCallWatcher* call) {
            const QDBusPendingReply<quint32> reply = *call;
            const bool delivered = !reply.isError();
            if (delivered) {
                serverIds_.insert(identifier, reply.value());
                if (onAction) {
                    actionHandlers_.insert(reply.value(), onAction);
                } else {
                    actionHandlers_.remove(reply.value());
                }
            }
            call->deleteLater();
            Q_EMIT requestFinished(identifier, delivered);
        });
}

std::optional<quint32> DBusNotificationCenter::serverId(const std::string& identifier) const
{
    const auto found = serverIds_.constFind(fromUtf8(identifier));
    return found == serverIds_.constEnd() ? std::nullopt : std::optional(found.value());
}

void DBusNotificationCenter::onNotificationClosed(uint id, uint /*reason*/)
{
    serverIds_.removeIf([id](const auto& entry) { return entry.value() == id; });
    actionHandlers_.remove(id);
}

void DBusNotificationCenter::onActionInvoked(uint id, const QString& action)
{
    // A copy: the handler may add a notification, which changes the table.
    const auto handler = actionHandlers_.value(id);
    if (handler) {
        handler(action.toStdString());
    }
}

} // namespace corvane
