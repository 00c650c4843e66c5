#include "shell/desktop_services.h"

#include "core/process_services.h"
#include "linux/dbus/gnome_shell_popup_placer.h"
#include "linux/dbus/gnome_shell_window_source.h"
#include "linux/dbus/status_notifier_item.h"
#include "linux/kwin/kwin_popup_placer.h"
#include "linux/kwin/kwin_window_source.h"
#include "linux/updates/feed_updater.h"
#include "linux/wayland/sway_popup_placer.h"
#include "linux/workspace/default_app_quitter.h"
#include "linux/workspace/linux_global_shortcuts.h"
#include "ports/workspace.h"
#include "qt/qt_key_combination.h"
#include "qt/settings_file_watcher.h"
#include "shell/cli/command_line.h"
#include "ui/popover/confirmations.h"
#include "ui/popover/menu_popover_view.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <chrono>

namespace corvane {

namespace {

std::shared_ptr<AppListViewModel> makeListModel(DesktopServices& desktop, const std::shared_ptr<AppSettings>& settings)
{
    AppListViewModel::Dependencies deps;
    deps.settings = settings;
    deps.processMonitor = std::make_unique<ProcessMonitor>(
        desktop.workspace, desktop.collator, std::string(corvaneBundleIdentifier), &processParentPID);
    deps.appQuitter = std::make_unique<AppQuitter>(makeDefaultAppQuitter(desktop.workspace));
    deps.resourceMonitor = std::make_unique<ResourceMonitor>();
    deps.soundLoader = &desktop.soundLoader;
    deps.scheduler = desktop.scheduler;
    deps.collator = desktop.collator;
    return std::make_shared<AppListViewModel>(std::move(deps));
}

// The shell answers at once; a start must not wait on a stuck one.
constexpr int gnomeShellTimeoutMs = 500;

// Who moves the popup where a window cannot move itself: sway through its IPC, KWin through a
// script, GNOME Shell through Corvane's extension; without the extension mutter places it.
std::unique_ptr<PopupPlacer> makePopupPlacer(DesktopServices& desktop)
{
    if (QGuiApplication::platformName() != QLatin1String("wayland")) {
        return nullptr;
    }
    const qint64 pid = QCoreApplication::applicationPid();
    if (auto sway = SwayIpc::fromEnvironment()) {
        return std::make_unique<SwayPopupPlacer>(std::move(*sway), pid);
    }
    if (desktop.kwinScripts) {
        return std::make_unique<KWinPopupPlacer>(*desktop.kwinScripts, desktop.bus, pid);
    }
    if (GnomeShellWindowSource::shellRuns(desktop.bus)) {
        return GnomeShellPopupPlacer::connectToShell(desktop.bus, gnomeShellTimeoutMs);
    }
    return nullptr;
}

} // namespace

DesktopOptions DesktopOptions::tray(const QDBusConnection& bus)
{
    DesktopOptions options;
    options.trayBus = bus;
    return options;
}

DesktopOptions DesktopOptions::commandLine()
{
    DesktopOptions options;
    options.settingsAccess = JsonFileDefaultsDatabase::Access::readOnly;
    options.workspace.loadIcons = false;
    // With the second sample 100 ms later, `list` still ends within 2 s of a silent server.
    options.workspace.x11ConnectTimeout = std::chrono::milliseconds(1500);
    return options;
}

std::unique_ptr<DesktopServices> DesktopServices::create(const DesktopOptions& options)
{
    std::shared_ptr<KWinScriptLoader> kwinScripts;
    LinuxWorkspaceOptions workspaceOptions = options.workspace;
    if (options.trayBus && KWinScriptLoader::available(*options.trayBus)) {
        kwinScripts = std::make_shared<KWinScriptLoader>(*options.trayBus);
        // KWin tells a Wayland client nothing of other windows; a script of ours in it does.
        workspaceOptions.compositorWindows = [kwinScripts, bus = *options.trayBus] {
            return std::make_unique<KWinWindowSource>(kwinScripts, bus, QCoreApplication::applicationPid());
        };
    }
    auto desktop = std::unique_ptr<DesktopServices>(new DesktopServices {
        std::make_shared<JsonFileDefaultsDatabase>(JsonFileDefaultsDatabase::standardPath(), options.settingsAccess),
        std::make_shared<LinuxWorkspace>(std::move(workspaceOptions)), std::make_shared<QtCollator>(),
        std::make_shared<QtTimerScheduler>(), nullptr, QtSoundLoader(), nullptr, nullptr, QDBusConnection(QString()),
        std::move(kwinScripts) });
    if (options.trayBus) {
        desktop->notifications = std::make_shared<DBusNotificationCenter>(*options.trayBus);
        desktop->shortcuts = createGlobalShortcuts(*desktop->defaults);
        desktop->loginItem = std::make_unique<XdgAutostartLoginItem>(AutostartEnvironment::current());
        desktop->bus = *options.trayBus;
        // Quiet while the popup is closed: launches and exits are noticed by events alone.
        desktop->workspace->setBackstopRescanEnabled(false);
    }
    return desktop;
}

CommandLineServices makeCommandLineServices(DesktopServices& desktop)
{
    CommandLineServices services;
    services.settingsNotice = settingsNotice(*desktop.defaults);
    services.settings = std::make_shared<AppSettings>(desktop.defaults);
    services.workspace = desktop.workspace;
    services.collator = desktop.collator;
    services.scheduler = desktop.scheduler;
    services.makeQuitter = &makeDefaultAppQuitter;
    services.makeResourceMonitor = [] { return std::make_unique<ResourceMonitor>(); };
    services.parentPID = &processParentPID;
    services.processIsRunning = &processIsRunning;
    services.pauseBetweenSamples = [] {
        // The event loop keeps running meanwhile, so the workspace hears of launches and exits.
        // CPU clocks count nanoseconds and include the running slice: over 100 ms, the 0.1 %
        // shown is 100 µs of CPU, a thousand times what the clock resolves.
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
    };
    return services;
}

AppDelegateServices makeAppDelegateServices(DesktopServices& desktop)
{
    AppDelegateServices services;
    services.defaults = desktop.defaults;
    services.watchStoredSettings = [&desktop](std::function<void()> changed) -> std::unique_ptr<QObject> {
        return std::make_unique<SettingsFileWatcher>(desktop.defaults->filePath(), std::move(changed));
    };
    services.updater = makeStandardUpdater(desktop.defaults, desktop.scheduler);
    services.makeListModel
        = [&desktop](const std::shared_ptr<AppSettings>& settings) { return makeListModel(desktop, settings); };
    services.shortcuts = desktop.shortcuts.get();
    services.makePopoverView = [&desktop](const std::shared_ptr<AppSettings>& settings,
                                   const std::shared_ptr<AppListViewModel>& model, std::function<void()> openSettings) {
        auto* view = new MenuPopoverView(settings, model, desktop.workspace);
        QObject::connect(view, &MenuPopoverView::settingsRequested, view, std::move(openSettings));
        return PopoverContent { view, [view] { view->popoverWillShow(); } };
    };
    services.notifications = desktop.notifications;
    services.confirmForceQuitAll
        = [](std::size_t count) { return confirmForceQuitAll(static_cast<int>(count), nullptr); };
    services.forwardKey = [&desktop](const QKeyEvent& event) {
        return desktop.shortcuts && dispatchShortcutKeyPress(*desktop.shortcuts, event);
    };
    services.makeAutoQuitManager = [&desktop](const std::shared_ptr<AppSettings>& settings) {
        return std::make_shared<AutoQuitManager>(settings, desktop.workspace, makeDefaultAppQuitter(desktop.workspace),
            ResourceMonitor(), desktop.scheduler, desktop.notifications,
            [] { return std::chrono::system_clock::now(); });
    };
    services.popoverShownChanged = [&desktop](bool shown) {
        desktop.workspace->setBackstopRescanEnabled(shown);
        desktop.workspace->setPingingEnabled(shown);
    };
    services.popoverKind = QGuiApplication::platformName() == QLatin1String("xcb") ? PopoverWindow::Kind::grabbingPopup
                                                                                   : PopoverWindow::Kind::frameless;
    services.menuBarIcon = QIcon(QStringLiteral(":/icons/MenuBarIcon.svg"));
    services.pointerAtClick = QGuiApplication::platformName() == QLatin1String("xcb");
    services.popupPlacer = makePopupPlacer(desktop);
    services.makeStatusNotifierItem = [&desktop](const QIcon& icon, const QList<QAction*>& menu) {
        return std::make_unique<StatusNotifierItem>(
            desktop.bus, QStringLiteral("corvane"), icon, QStringLiteral("Corvane"), menu);
    };
    services.makeSettingsWindow = [&desktop](AppSettings& settings, Updater& updater) -> std::unique_ptr<SettingsView> {
        if (!desktop.shortcuts || !desktop.loginItem) {
            return nullptr;
        }
        return std::make_unique<SettingsView>(SettingsServices {
            settings, updater, *desktop.loginItem, *desktop.shortcuts, *desktop.workspace, *desktop.collator });
    };
    return services;
}

} // namespace corvane
