#pragma once

#include "linux/kwin/kwin_callee.h"
#include "linux/kwin/kwin_script_loader.h"
#include "linux/x11/window_source.h"

#include <QDBusConnection>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class QDBusMessage;

namespace corvane {

// One window as the list script reports it.
struct KWinWindow {
    std::string id; // KWin's internalId, a UUID in braces
    pid_t pid = 0;
    std::string appId; // desktopFileName, else resourceClass
    std::string title;
    bool active = false;

    bool operator==(const KWinWindow&) const = default;
};

// The windows in a report: a JSON array of {id, pid, appId, title, active}. Nothing when the
// report is not such an array; entries without an id are left out.
std::optional<std::vector<KWinWindow>> parseKWinWindows(const QString& report);

// The windows of a Plasma session (Wayland or X11), through a KWin script: a Wayland client
// learns nothing of others' windows, KWin knows them all. The script sends the whole list to
// an object of ours on the session bus whenever a window comes, goes, is renamed or activated
// (a burst in one report), so nothing is polled; only calls from KWin's connection are taken.
// A window is closed by a one-shot script, as its close button would.
class KWinWindowSource final : public WindowSource {
    Q_OBJECT

public:
    // Runs the list script through loader (shared with whoever else scripts KWin); the list is
    // empty until its first report. ownPid: this process, whose popup is not an app's window.
    KWinWindowSource(std::shared_ptr<KWinScriptLoader> loader, QDBusConnection bus, qint64 ownPid);
    ~KWinWindowSource() override;
    Q_DISABLE_COPY_MOVE(KWinWindowSource)

    [[nodiscard]] std::vector<WindowRecord> windows() override;
    bool closeWindows(const std::vector<WindowRecord>& windows) override;
    [[nodiscard]] std::uint32_t activeWindow() override;
    [[nodiscard]] bool isConnected() const override { return connected_; }
    [[nodiscard]] WindowRecord::Origin origin() const override { return WindowRecord::Origin::toplevel; }

    // The script that reports to service (a bus name) at objectPath, leaving out ownPid's popup.
    [[nodiscard]] static QString listScript(const QString& service, const QString& objectPath, qint64 ownPid);
    // The script that closes the windows with these ids.
    [[nodiscard]] static QString closeScript(const std::vector<std::string>& ids);
    // Where the reports go on our connection.
    static const QString objectPath;

private:
    void receive(const QDBusMessage& message);
    void unloadCloseScripts();
    void runListScript();
    void onKWinOwnerChanged(const QString& newOwner);
    std::uint32_t localId(const std::string& kwinId);

    std::shared_ptr<KWinScriptLoader> loader_;
    QDBusConnection bus_;
    qint64 ownPid_;
    KWinCallee callee_; // where the list script's reports arrive
    bool connected_ = true;
    std::vector<KWinWindow> windows_;
    std::map<std::string, std::uint32_t> localIds_; // KWin's ids -> record ids
    std::uint32_t nextLocalId_ = 1;
    std::uint32_t active_ = 0;
    unsigned closeScripts_ = 0;
    std::vector<QString> closePlugins_; // loaded close scripts, oldest first
    QTimer closeSweep_;
};

} // namespace corvane
