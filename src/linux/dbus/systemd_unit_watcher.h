#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <string>
#include <string_view>

namespace corvane {

// A unit that launchers create for an application: "app-…" (GNOME, KDE, Flatpak, autostart)
// or "snap.…" scopes and services. Session, slice and system units are none.
bool isApplicationUnitName(std::string_view unitName);

// Follows the systemd user manager on the session bus: an application unit appearing or
// going away is a launch or a termination. Subscribes without waiting for the answer, so a
// missing or hung manager costs nothing; it then simply never reports.
class SystemdUnitWatcher final : public QObject {
    Q_OBJECT

public:
    explicit SystemdUnitWatcher(QDBusConnection bus);
    ~SystemdUnitWatcher() override;
    Q_DISABLE_COPY_MOVE(SystemdUnitWatcher)

    void start();

Q_SIGNALS:
    // The name of each application unit that appeared, finished starting (its processes are
    // in it by then) or went away.
    void applicationUnitChanged(const std::string& unitName);

private Q_SLOTS:
    void unitChanged(const QString& unitName, const QDBusObjectPath& path);
    void jobRemoved(uint id, const QDBusObjectPath& job, const QString& unitName, const QString& result);

private:
    QDBusConnection bus_;
    bool started_ = false;
};

} // namespace corvane
