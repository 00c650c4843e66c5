#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>

class QTemporaryFile;

namespace corvane {

// Runs JavaScript inside KWin (Plasma 5 and 6) over org.kde.kwin.Scripting: what a Wayland client
// cannot do to its own windows (place them, keep them above, keep them off the task manager) or
// learn about others' (list them), a KWin script can.
//
// Each script runs under a plugin name of the caller's; running a name again first unloads the
// script loaded under it, so a caller that runs its script again with new values leaves no stale
// copy behind. Every call is asynchronous: the event loop never waits for the compositor.
class KWinScriptLoader final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KWinScriptLoader)

public:
    // ok false: KWin refused or did not answer; error says why.
    using Done = std::function<void(bool ok, const QString& error)>;

    explicit KWinScriptLoader(QDBusConnection bus, QObject* parent = nullptr);
    // Unloads every script still loaded.
    ~KWinScriptLoader() override;

    // Whether KWin's scripting service is on the bus (Plasma, on Wayland or X11).
    [[nodiscard]] static bool available(const QDBusConnection& bus);

    // Loads source under pluginName, replacing the script loaded under it before, and starts it.
    // done, if given, is called once, on the loader's thread, while the loader lives.
    void run(const QString& pluginName, const QString& source, Done done = {});
    // Stops and unloads the script under pluginName; nothing when none is loaded.
    void unload(const QString& pluginName);
    [[nodiscard]] bool isLoaded(const QString& pluginName) const { return scripts_.count(pluginName) != 0; }

private:
    void start(int id, const QString& pluginName, bool newPath, const Done& done);

    QDBusConnection bus_;
    // KWin reads a script's file when it starts it: each file lives as long as its script.
    std::map<QString, std::unique_ptr<QTemporaryFile>> scripts_;
};

} // namespace corvane
