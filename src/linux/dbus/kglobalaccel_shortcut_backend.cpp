#include "linux/dbus/kglobalaccel_shortcut_backend.h"

#include "qt/qt_key_combination.h"
#include "shortcuts/carbon_keys.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace corvane {
namespace {

const QString path = QStringLiteral("/kglobalaccel");
const QString interface = QStringLiteral("org.kde.KGlobalAccel");
const QString component = QStringLiteral("corvane");
const QString componentPath = QStringLiteral("/component/corvane");
const QString componentInterface = QStringLiteral("org.kde.kglobalaccel.Component");

// setShortcut flags: the keys are present (not merely a default), and the daemon must not
// replace them with what it stored earlier: the defaults database is the one source.
constexpr uint setPresent = 2;
constexpr uint noAutoloading = 4;

QStringList actionId(const std::string& name)
{
    return { component, QString::fromStdString(name), QStringLiteral("Corvane"), shortcutDescription(name) };
}

QDBusMessage call(const QString& method)
{
    return QDBusMessage::createMethodCall(
        QString::fromLatin1(KGlobalAccelShortcutBackend::service), path, interface, method);
}

} // namespace

KGlobalAccelShortcutBackend::KGlobalAccelShortcutBackend(QDBusConnection bus)
    : bus_(std::move(bus))
{
    const QString name = QString::fromLatin1(service);
    bus_.connect(name, componentPath, componentInterface, QStringLiteral("globalShortcutPressed"), this,
        SLOT(shortcutPressed(QString, QString, qlonglong)));
    bus_.connect(name, path, interface, QStringLiteral("yourShortcutGotChanged"), this,
        SLOT(shortcutChanged(QStringList, QList<int>)));
    watcher_ = std::make_unique<QDBusServiceWatcher>(name, bus_, QDBusServiceWatcher::WatchForRegistration);
    connect(watcher_.get(), &QDBusServiceWatcher::serviceRegistered, this, [this] {
        for (auto& [actionName, action] : actions_) {
            registerAndSet(actionName, action);
        }
    });
}

KGlobalAccelShortcutBackend::~KGlobalAccelShortcutBackend() = default;

void KGlobalAccelShortcutBackend::setEvents(Events events)
{
    events_ = std::move(events);
}

ShortcutStatus KGlobalAccelShortcutBackend::bind(
    const std::string& name, const std::optional<KeyCombination>& combination)
{
    Action& action = actions_[name];
    action.combination = combination;
    ++action.generation;
    if (!bus_.isConnected()) {
        return { ShortcutStatus::State::unavailable, "The session bus is not available." };
    }
    registerAndSet(name, action);
    return combination ? ShortcutStatus { ShortcutStatus::State::active, {} } : ShortcutStatus {};
}

void KGlobalAccelShortcutBackend::registerAndSet(const std::string& name, Action& action)
{
    QDBusMessage doRegister = call(QStringLiteral("doRegister"));
    doRegister << actionId(name);
    bus_.call(doRegister, QDBus::NoBlock);

    QList<int> keys;
    const auto qtKey = action.combination ? qtKeyCombination(*action.combination) : std::nullopt;
    if (qtKey) {
        keys.append(qtKey->toCombined());
    }
    QDBusMessage setShortcut = call(QStringLiteral("setShortcut"));
    setShortcut << actionId(name) << QVariant::fromValue(keys) << (setPresent | noAutoloading);
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(setShortcut), this);
    const unsigned generation = action.generation;
    const std::optional<KeyCombination> asked = action.combination;
    connect(pending, &QDBusPendingCallWatcher::finished, this,
        [this, name, generation, asked, keys](QDBusPendingCallWatcher* watcher) {
            watcher->deleteLater();
            const auto found = actions_.find(name);
            if (found == actions_.end() || found->second.generation != generation || !asked || !events_.statusChanged) {
                return;
            }
            const QDBusPendingReply<QList<int>> reply = *watcher;
            if (reply.isError()) {
                events_.statusChanged(name,
                    { ShortcutStatus::State::unavailable,
                        "Plasma's shortcut service did not answer: " + reply.error().message().toStdString() });
                return;
            }
            // The daemon gives back the keys it really holds for us; another action holding the
            // combination leaves ours empty.
            const QList<int> held = reply.value();
            if (!held.contains(keys.value(0))) {
                events_.statusChanged(name, { ShortcutStatus::State::conflict, shortcutText(*asked) });
            } else {
                events_.statusChanged(name, { ShortcutStatus::State::active, {} });
            }
        });
}

void KGlobalAccelShortcutBackend::shortcutPressed(const QString& componentName, const QString& action, qlonglong)
{
    if (componentName != component || !events_.pressed) {
        return;
    }
    const std::string name = action.toStdString();
    const auto found = actions_.find(name);
    if (found != actions_.end() && found->second.combination) {
        events_.pressed(name);
    }
}

void KGlobalAccelShortcutBackend::shortcutChanged(const QStringList& changedId, const QList<int>& keys)
{
    if (changedId.size() < 2 || changedId.at(0) != component || !events_.combinationChanged) {
        return;
    }
    const std::string name = changedId.at(1).toStdString();
    const auto found = actions_.find(name);
    if (found == actions_.end()) {
        return;
    }
    // The first key is the one Corvane shows; a key its stored form has no position for
    // leaves Corvane's own combination as it is.
    std::optional<KeyCombination> combination;
    if (!keys.isEmpty() && keys.first() != 0) {
        combination = keyCombinationFromQt(QKeyCombination::fromCombined(keys.first()));
        if (!combination) {
            return;
        }
    }
    events_.combinationChanged(name, combination);
}

} // namespace corvane
