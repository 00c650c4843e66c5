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
// copy behind. KWin itself sees a name of its own per run: it frees an unloaded script's name only
// later (KWin 5 deletes the script on a later turn of its event loop) and refuses a load under a
// name still taken, and a script a crashed Corvane left loaded keeps its name for good. Every call
// is asynchronous: the event loop never waits for the compositor.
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
    // done, if given, is called once, on the loader's thread, while the loader lives; not at all for
    // a run unloaded or replaced before KWin started it.
    void run(const QString& pluginName, const QString& source, Done done = {});
    // Stops and unloads the script under pluginName; nothing when none is loaded.
    void unload(const QString& pluginName);
    [[nodiscard]] bool isLoaded(const QString& pluginName) const { return scripts_.count(pluginName) != 0; }

private:
    struct Loaded {
        QString kwinName; // the caller's name, this process's pid and the run's number
        // KWin reads a script's file when it starts it: each file lives as long as its script.
        std::unique_ptr<QTemporaryFile> file;
    };

    void start(int id, const QString& pluginName, const QString& kwinName, bool newPath, const Done& done);
    [[nodiscard]] bool isCurrent(const QString& pluginName, const QString& kwinName) const;

    QDBusConnection bus_;
    std::map<QString, Loaded> scripts_;
    quint64 runs_ = 0;
};

} // namespace corvane
