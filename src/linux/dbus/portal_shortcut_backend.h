#pragma once

#include "shortcuts/shortcut_backend.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <map>
#include <optional>
#include <string>

namespace corvane {

// One entry of the portal's a(sa{sv}) shortcut lists: an id and its options.
struct PortalShortcut {
    QString id;
    QVariantMap options;
};
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut);
// Registers PortalShortcut and its list with QtDBus (the back end does it itself).
void registerPortalShortcutTypes();

} // namespace corvane

Q_DECLARE_METATYPE(corvane::PortalShortcut)

namespace corvane {

// The trigger the portal is asked for, in the form the portal documents ("CTRL+ALT+q":
// SHIFT, CTRL, ALT, LOGO, then the keysym's name). Empty for a code with no Linux key.
QString portalTrigger(const KeyCombination& combination);

// Global shortcuts through the org.freedesktop.portal.GlobalShortcuts portal (Wayland
// desktops whose portal has it). All calls are asynchronous. The portal binds a session's
// shortcuts once, so a change closes the session and binds every combination anew in a fresh
// one; the answer (granted, refused, dialog cancelled) arrives as a status change. Without
// the portal interface every name is unavailable, with the command to bind in the system's
// keyboard settings instead.
class PortalShortcutBackend final : public QObject, public ShortcutBackend {
    Q_OBJECT

public:
    // currentDesktop (XDG_CURRENT_DESKTOP) words the guidance where the portal has no shortcuts.
    explicit PortalShortcutBackend(QDBusConnection bus, std::string currentDesktop = {});
    ~PortalShortcutBackend() override;
    Q_DISABLE_COPY_MOVE(PortalShortcutBackend)

    void setEvents(Events events) override;
    ShortcutStatus bind(const std::string& name, const std::optional<KeyCombination>& combination) override;

private:
    enum class Availability { probing, available, missing };
    enum class RequestKind { createSession, bindShortcuts };
    struct Request {
        RequestKind kind;
        unsigned generation;
    };

    void probeFinished(bool present);
    void scheduleSession();
    void startSession();
    void closeSession();
    // Calls a portal method whose answer comes as a Response signal on a request object.
    void request(RequestKind kind, const QString& method, QList<QVariant> arguments, QVariantMap options);
    void bindShortcuts();
    void reportAll(const ShortcutStatus& status, bool onlyBound);

private Q_SLOTS:
    // Slots by name: QtDBus connects bus signals only that way.
    void response(uint code, const QVariantMap& results, const QDBusMessage& message);
    void activated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp, const QVariantMap&);

private:
    QDBusConnection bus_;
    std::string currentDesktop_;
    Events events_;
    Availability availability_ = Availability::probing;
    std::map<std::string, std::optional<KeyCombination>> names_;
    std::map<QString, Request> requests_; // by request object path
    QString session_;
    // Bumped by each change: answers for an older set of combinations are stale.
    unsigned generation_ = 0;
    bool sessionScheduled_ = false;
    unsigned tokenCounter_ = 0;
};

} // namespace corvane
