#pragma once

#include "shortcuts/shortcut_backend.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QDBusServiceWatcher;

namespace corvane {

// Global shortcuts through Plasma's KGlobalAccel daemon, over plain D-Bus: each name is an
// action of the component "corvane", so the shortcuts also show in Plasma's own shortcut
// settings, on X11 and on Wayland. Calls are asynchronous (the GUI thread never waits on the
// daemon): bind answers "active" and a refusal arrives as a later conflict. The daemon holds
// our combination as given (no autoloading of what it stored before), and everything is
// registered again when the daemon restarts. A change made in Plasma's settings is taken over
// as if recorded in Corvane.
class KGlobalAccelShortcutBackend final : public QObject, public ShortcutBackend {
    Q_OBJECT

public:
    static constexpr const char* service = "org.kde.kglobalaccel";

    explicit KGlobalAccelShortcutBackend(QDBusConnection bus);
    ~KGlobalAccelShortcutBackend() override;
    Q_DISABLE_COPY_MOVE(KGlobalAccelShortcutBackend)

    void setEvents(Events events) override;
    ShortcutStatus bind(const std::string& name, const std::optional<KeyCombination>& combination) override;

private:
    struct Action {
        std::optional<KeyCombination> combination;
        // Replies to an older setShortcut are stale once the name is bound again.
        unsigned generation = 0;
    };

    void registerAndSet(const std::string& name, Action& action);

private Q_SLOTS:
    // A slot by name: QtDBus connects bus signals only that way.
    void shortcutPressed(const QString& component, const QString& action, qlonglong timestamp);
    // The user changed one of ours in Plasma's shortcut settings.
    void shortcutChanged(const QStringList& actionId, const QList<int>& keys);

private:
    QDBusConnection bus_;
    Events events_;
    std::map<std::string, Action> actions_;
    std::unique_ptr<QDBusServiceWatcher> watcher_;
};

} // namespace corvane
