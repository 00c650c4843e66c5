#pragma once

#include "ports/notification_center.h"
#include "ports/workspace.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>

namespace corvane {

// Notifications through org.freedesktop.Notifications on a D-Bus connection (the session bus
// in the program). Every call is asynchronous: without a bus or a server nothing happens and
// nothing waits. Our identifier is mapped to the server's id while the notification is shown,
// so a later request with the same identifier replaces it.
class DBusNotificationCenter final : public QObject, public NotificationCenter {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DBusNotificationCenter)

public:
    static constexpr const char* service = "org.freedesktop.Notifications";
    static constexpr const char* path = "/org/freedesktop/Notifications";
    static constexpr const char* interface = "org.freedesktop.Notifications";
    static constexpr const char* appName = "Corvane";
    static constexpr const char* desktopEntry = corvaneBundleIdentifier;

    explicit DBusNotificationCenter(
        QDBusConnection connection = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~DBusNotificationCenter() override;

    void add(const NotificationRequest& request) override;

    // The server's id for one of our identifiers, while that notification is open.
    [[nodiscard]] std::optional<quint32> serverId(const std::string& identifier) const;
    // Whether the server renders markup in the body; absent until it has said.
    [[nodiscard]] std::optional<bool> serverRendersMarkup() const { return bodyMarkup_; }

Q_SIGNALS:
    // The server answered a Notify call, or it failed (no bus, no server, an error).
    void requestFinished(const QString& identifier, bool delivered);

private Q_SLOTS:
    void onNotificationClosed(uint id, uint reason);
    void onActionInvoked(uint id, const QString& action);

private:
    void queryCapabilities();

    QDBusConnection connection_;
    QHash<QString, quint32> serverIds_;
    QHash<quint32, std::function<void(const std::string&)>> actionHandlers_;
    std::optional<bool> bodyMarkup_;
    bool capabilitiesPending_ = false;
};

} // namespace corvane
