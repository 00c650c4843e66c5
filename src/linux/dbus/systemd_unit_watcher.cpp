#include "linux/dbus/systemd_unit_watcher.h"

#include <QDBusMessage>

namespace corvane {

namespace {

const QString managerService = QStringLiteral("org.freedesktop.systemd1");
const QString managerPath = QStringLiteral("/org/freedesktop/systemd1");
const QString managerInterface = QStringLiteral("org.freedesktop.systemd1.Manager");

} // namespace

bool isApplicationUnitName(std::string_view unitName)
{
    const bool unitType = unitName.ends_with(".scope") || unitName.ends_with(".service");
    return unitType && (unitName.starts_with("app-") || unitName.starts_with("snap."));
}

SystemdUnitWatcher::SystemdUnitWatcher(QDBusConnection bus)
    : bus_(std::move(bus))
{
    // The signals carry object paths: QtDBus delivers them only as a registered type.
    qRegisterMetaType<QDBusObjectPath>();
}

SystemdUnitWatcher::~SystemdUnitWatcher() = default;

void SystemdUnitWatcher::start()
{
    if (started_ || !bus_.isConnected()) {
        return;
    }
    started_ = true;
    bus_.connect(managerService, managerPath, managerInterface, QStringLiteral("UnitNew"), this,
        SLOT(unitChanged(QString, QDBusObjectPath)));
    bus_.connect(managerService, managerPath, managerInterface, QStringLiteral("UnitRemoved"), this,
        SLOT(unitChanged(QString, QDBusObjectPath)));
    // A launcher creates the unit first and moves the app into it when the unit starts.
    bus_.connect(managerService, managerPath, managerInterface, QStringLiteral("JobRemoved"), this,
        SLOT(jobRemoved(uint, QDBusObjectPath, QString, QString)));
    // The manager sends unit signals only to subscribed clients, and drops the subscription
    // when this connection closes. The answer is not awaited.
    QDBusMessage subscribe
        = QDBusMessage::createMethodCall(managerService, managerPath, managerInterface, QStringLiteral("Subscribe"));
    subscribe.setAutoStartService(false);
    bus_.send(subscribe);
}

void SystemdUnitWatcher::unitChanged(const QString& unitName, const QDBusObjectPath& path)
{
    (void)path;
    const std::string name = unitName.toStdString();
    if (isApplicationUnitName(name)) {
        emit applicationUnitChanged(name);
    }
}

void SystemdUnitWatcher::jobRemoved(uint id, const QDBusObjectPath& job, const QString& unitName, const QString& result)
{
    (void)id;
    (void)job;
    (void)result;
    unitChanged(unitName, {});
}

} // namespace corvane
