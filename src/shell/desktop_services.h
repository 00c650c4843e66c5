#pragma once

#include "linux/autostart/xdg_autostart.h"
#include "linux/dbus/dbus_notification_center.h"
#include "linux/kwin/kwin_script_loader.h"
#include "linux/workspace/linux_workspace.h"
#include "qt/json_file_defaults_database.h"
#include "qt/qt_collator.h"
#include "qt/qt_sound_loader.h"
#include "qt/qt_timer_scheduler.h"
#include "shell/cli/command_line_services.h"
#include "shell/tray/app_delegate.h"

#include <QDBusConnection>
#include <memory>
#include <optional>

namespace corvane {

// What each program needs of the desktop.
struct DesktopOptions {
    // The command line only reads the preferences, and leaves even a broken file as it is.
    JsonFileDefaultsDatabase::Access settingsAccess = JsonFileDefaultsDatabase::Access::readWrite;
    LinuxWorkspaceOptions workspace;
    // The tray program's own pieces (notifications, global shortcuts, the login item) over this
    // bus; without one they are left out, as the command line has no use for them.
    std::optional<QDBusConnection> trayBus;

    static DesktopOptions tray(const QDBusConnection& bus);
    static DesktopOptions commandLine();
};

// The desktop's pieces both programs are built from: the tray program shares them between the
// popup's list, the quit shortcuts' lists and auto-quit for the whole run; the command line
// builds its one list over them.
struct DesktopServices {
    std::shared_ptr<JsonFileDefaultsDatabase> defaults;
    std::shared_ptr<LinuxWorkspace> workspace;
    std::shared_ptr<QtCollator> collator;
    std::shared_ptr<QtTimerScheduler> scheduler;
    // The tray program's alone (see DesktopOptions::trayBus).
    std::shared_ptr<DBusNotificationCenter> notifications;
    QtSoundLoader soundLoader;
    // The session's global shortcuts, over the same defaults.
    std::unique_ptr<GlobalShortcuts> shortcuts;
    // The autostart entry the "Open Corvane at login" toggle writes.
    std::unique_ptr<XdgAutostartLoginItem> loginItem;
    // The session bus the tray item goes on (the tray program's alone).
    QDBusConnection bus = QDBusConnection(QString());
    // Scripts inside KWin, where KWin runs (Plasma): the popup's placement and, on Wayland, the
    // workspace's window list. The tray program's alone.
    std::shared_ptr<KWinScriptLoader> kwinScripts;

    // Over the standard settings file; needs the Q*Application.
    static std::unique_ptr<DesktopServices> create(const DesktopOptions& options);
};

// The command line's services over the desktop. The desktop must outlive them.
CommandLineServices makeCommandLineServices(DesktopServices& desktop);

// The delegate's services over the desktop: the release-feed updater, the popup's view, list
// models, auto-quit, the confirmations and the tray icon. The desktop must outlive the
// delegate.
AppDelegateServices makeAppDelegateServices(DesktopServices& desktop);

} // namespace corvane
