#pragma once

#include "linux/autostart/xdg_autostart.h"
#include "linux/dbus/dbus_notification_center.h"
#include "linux/kwin/kwin_script_loader.h"
#include "linux/workspace/linux_workspace.h"
#include "qt/json_file_defaults_database.h"
#include "qt/qt_collator.h"
#include "qt/qt_sound_loader.h"
#include "qt/qt_timer_scheduler.h"
#include "shell/app_delegate.h"

#include <QDBusConnection>
#include <memory>

namespace corvane {

// The desktop's pieces the tray program is built from, shared by the popup's list, the quit
// shortcuts' lists and auto-quit, and kept for the whole run.
struct DesktopServices {
    std::shared_ptr<JsonFileDefaultsDatabase> defaults;
    std::shared_ptr<LinuxWorkspace> workspace;
    std::shared_ptr<QtCollator> collator;
    std::shared_ptr<QtTimerScheduler> scheduler;
    std::shared_ptr<DBusNotificationCenter> notifications;
    QtSoundLoader soundLoader;
    // The session's global shortcuts, over the same defaults.
    std::unique_ptr<GlobalShortcuts> shortcuts;
    // The autostart entry the "Open Corvane at login" toggle writes.
    std::unique_ptr<XdgAutostartLoginItem> loginItem;
    // The session bus the tray item goes on.
    QDBusConnection bus = QDBusConnection(QString());
    // Scripts inside KWin, where KWin runs (Plasma): the popup's placement on Wayland.
    std::unique_ptr<KWinScriptLoader> kwinScripts;

    // Over the standard settings file; needs the Q*Application.
    static std::unique_ptr<DesktopServices> create(
        const QDBusConnection& bus, const LinuxWorkspaceOptions& workspaceOptions = {});
};

// The delegate's services over the desktop: the release-feed updater, the popup's view, list
// models, auto-quit, the confirmations and the tray icon. The desktop must outlive the
// delegate.
AppDelegateServices makeAppDelegateServices(DesktopServices& desktop);

} // namespace corvane
