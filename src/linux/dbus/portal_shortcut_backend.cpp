#include "linux/dbus/portal_shortcut_backend.h"

#include "qt/qt_key_combination.h"
#include "shortcuts/carbon_keys.h"
#include "shortcuts/unavailable_shortcut_backend.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QSet>
#include <QTimer>
#include <algorithm>

namespace corvane {
namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");

} // namespace

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.options;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.options;
    argument.endStructure();
    return argument;
}

namespace {

QString pathString(const QVariant& value)
{
    return value.canConvert<QDBusObjectPath>() ? value.value<QDBusObjectPath>().path() : value.toString();
}

} // namespace

QString portalTrigger(const KeyCombination& combination)
{
    const CarbonKey* key = carbonKeyForCode(combination.carbonKeyCode);
    if (!key) {
        return {};
    }
    QString trigger;
    const auto add = [&](std::int64_t bit, const char* name) {
        if (combination.carbonModifiers & bit) {
            trigger += QLatin1String(name) + QLatin1Char('+');
        }
    };
    add(carbon_modifiers::shift, "SHIFT");
    add(carbon_modifiers::control, "CTRL");
    add(carbon_modifiers::option, "ALT");
    add(carbon_modifiers::command, "LOGO");
    return trigger + QString::fromLatin1(key->keysymName.data(), static_cast<qsizetype>(key->keysymName.size()));
}

void registerPortalShortcutTypes()
{
    // By name, for the Activated slot: until a QDBusObjectPath has been made somewhere in the
    // program, connect() cannot resolve the slot's signature and silently fails.
    qRegisterMetaType<QDBusObjectPath>();
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

PortalShortcutBackend::PortalShortcutBackend(QDBusConnection bus, std::string currentDesktop)
    : bus_(std::move(bus))
    , currentDesktop_(std::move(currentDesktop))
{
    registerPortalShortcutTypes();
    bus_.connect(portalService, portalPath, shortcutsInterface, QStringLiteral("Activated"), this,
        SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));

    QDBusMessage probe = QDBusMessage::createMethodCall(
        portalService, portalPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    probe << shortcutsInterface << QStringLiteral("version");
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(probe), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* watcher) {
        watcher->deleteLater();
        probeFinished(!QDBusPendingReply<QDBusVariant>(*watcher).isError());
    });
}

PortalShortcutBackend::~PortalShortcutBackend()
{
    closeSession();
}

void PortalShortcutBackend::setEvents(Events events)
{
    events_ = std::move(events);
}

ShortcutStatus PortalShortcutBackend::bind(const std::string& name, const std::optional<KeyCombination>& combination)
{
    const auto found = names_.find(name);
    const bool changed = found == names_.end() || found->second != combination;
    names_[name] = combination;
    if (availability_ == Availability::missing) {
        return { ShortcutStatus::State::unavailable, noGlobalShortcutsReason(name, currentDesktop_) };
    }
    if (changed) {
        ++generation_;
        scheduleSession();
    }
    return combination ? ShortcutStatus { ShortcutStatus::State::active, {} } : ShortcutStatus {};
}

void PortalShortcutBackend::probeFinished(bool present)
{
    availability_ = present ? Availability::available : Availability::missing;
    if (!present) {
        for (const auto& [name, combination] : names_) {
            if (events_.statusChanged) {
                events_.statusChanged(
                    name, { ShortcutStatus::State::unavailable, noGlobalShortcutsReason(name, currentDesktop_) });
            }
        }
        return;
    }
    scheduleSession();
}

void PortalShortcutBackend::scheduleSession()
{
    // One session for a burst of changes (the first use binds every name in turn).
    if (sessionScheduled_ || availability_ != Availability::available) {
        return;
    }
    sessionScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        sessionScheduled_ = false;
        startSession();
    });
}

void PortalShortcutBackend::startSession()
{
    closeSession();
    const bool any = std::any_of(names_.begin(), names_.end(), [](const auto& entry) { return entry.second; });
    if (!any) {
        return;
    }
    request(RequestKind::createSession, QStringLiteral("CreateSession"), {},
        { { QStringLiteral("session_handle_token"), QStringLiteral("corvane%1").arg(++tokenCounter_) } });
}

void PortalShortcutBackend::closeSession()
{
    if (session_.isEmpty()) {
        return;
    }
    bus_.call(QDBusMessage::createMethodCall(portalService, session_, sessionInterface, QStringLiteral("Close")),
        QDBus::NoBlock);
    session_.clear();
}

void PortalShortcutBackend::request(
    RequestKind kind, const QString& method, QList<QVariant> arguments, QVariantMap options)
{
    // The request object's path is known before the call, so its Response cannot be missed.
    const QString token = QStringLiteral("corvane%1").arg(++tokenCounter_);
    QString sender = bus_.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString path = portalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    options.insert(QStringLiteral("handle_token"), token);
    bus_.connect(portalService, path, requestInterface, QStringLiteral("Response"), this,
        SLOT(response(uint, QVariantMap, QDBusMessage)));
    requests_[path] = { kind, generation_ };

    QDBusMessage message = QDBusMessage::createMethodCall(portalService, portalPath, shortcutsInterface, method);
    arguments.append(options);
    message.setArguments(arguments);
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, path](QDBusPendingCallWatcher* watcher) {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (reply.isError()) {
            const auto found = requests_.find(path);
            if (found != requests_.end() && found->second.generation == generation_) {
                reportAll({ ShortcutStatus::State::unavailable,
                              "The desktop's shortcut portal failed: " + reply.error().message().toStdString() },
                    true);
            }
            requests_.erase(path);
        } else if (reply.value().path() != path) {
            // An older portal answers on a path of its own choosing.
            const Request moved = requests_[path];
            requests_.erase(path);
            requests_[reply.value().path()] = moved;
            bus_.connect(portalService, reply.value().path(), requestInterface, QStringLiteral("Response"), this,
                SLOT(response(uint, QVariantMap, QDBusMessage)));
        }
    });
}

void PortalShortcutBackend::response(uint code, const QVariantMap& results, const QDBusMessage& message)
{
    const auto found = requests_.find(message.path());
    if (found == requests_.end()) {
        return;
    }
    const Request answered = found->second;
    requests_.erase(found);
    bus_.disconnect(portalService, message.path(), requestInterface, QStringLiteral("Response"), this,
        SLOT(response(uint, QVariantMap, QDBusMessage)));

    if (answered.kind == RequestKind::createSession) {
        const QString session = pathString(results.value(QStringLiteral("session_handle")));
        if (answered.generation != generation_) {
            if (code == 0 && !session.isEmpty()) {
                bus_.call(
                    QDBusMessage::createMethodCall(portalService, session, sessionInterface, QStringLiteral("Close")),
                    QDBus::NoBlock);
            }
            return;
        }
        // 2: the portal offers the interface but no backend of this desktop serves it
        // (xdg-desktop-portal-kde installed on another desktop fails every session so).
        if (code == 2) {
            probeFinished(false);
            return;
        }
        if (code != 0 || session.isEmpty()) {
            reportAll({ ShortcutStatus::State::unavailable, "The desktop refused to open a shortcut session." }, true);
            return;
        }
        session_ = session;
        bindShortcuts();
        return;
    }

    if (answered.generation != generation_) {
        return;
    }
    if (code == 1) {
        reportAll(
            { ShortcutStatus::State::unavailable, "The shortcuts were not confirmed in the desktop's dialog." }, true);
        return;
    }
    if (code != 0) {
        reportAll({ ShortcutStatus::State::unavailable, "The desktop refused the shortcuts." }, true);
        return;
    }
    QSet<QString> granted;
    for (const PortalShortcut& shortcut :
        qdbus_cast<QList<PortalShortcut>>(results.value(QStringLiteral("shortcuts")))) {
        granted.insert(shortcut.id);
    }
    for (const auto& [name, combination] : names_) {
        if (combination && events_.statusChanged) {
            events_.statusChanged(name,
                granted.contains(QString::fromStdString(name))
                    ? ShortcutStatus { ShortcutStatus::State::active, {} }
                    : ShortcutStatus { ShortcutStatus::State::conflict, shortcutText(*combination) });
        }
    }
}

void PortalShortcutBackend::bindShortcuts()
{
    QList<PortalShortcut> shortcuts;
    for (const auto& [name, combination] : names_) {
        if (combination) {
            shortcuts.append({ QString::fromStdString(name),
                { { QStringLiteral("description"), shortcutDescription(name) },
                    { QStringLiteral("preferred_trigger"), portalTrigger(*combination) } } });
        }
    }
    request(RequestKind::bindShortcuts, QStringLiteral("BindShortcuts"),
        { QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(shortcuts), QString() }, {});
}

void PortalShortcutBackend::reportAll(const ShortcutStatus& status, bool onlyBound)
{
    for (const auto& [name, combination] : names_) {
        if ((combination || !onlyBound) && events_.statusChanged) {
            events_.statusChanged(name, status);
        }
    }
}

void PortalShortcutBackend::activated(const QDBusObjectPath& session, const QString& id, qulonglong, const QVariantMap&)
{
    if (session.path() != session_ || session_.isEmpty() || !events_.pressed) {
        return;
    }
    const std::string name = id.toStdString();
    const auto found = names_.find(name);
    if (found != names_.end() && found->second) {
        events_.pressed(name);
    }
}

} // namespace corvane
