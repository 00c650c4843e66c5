#include "shell/desktop_services.h"

#include "core/process_services.h"
#include "linux/dbus/status_notifier_item.h"
#include "linux/kwin/kwin_popup_placer.h"
#include "linux/updates/feed_updater.h"
#include "linux/wayland/sway_popup_placer.h"
#include "linux/workspace/default_app_quitter.h"
#include "linux/workspace/linux_global_shortcuts.h"
#include "ports/workspace.h"
#include "qt/qt_key_combination.h"
#include "qt/settings_file_watcher.h"
#include "ui/popover/confirmations.h"
#include "ui/popover/menu_popover_view.h"

#include <QGuiApplication>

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

// Who moves the popup where a window cannot move itself: sway through its IPC, KWin through a
// script. GNOME's comes with Corvane's shell extension; without it mutter places the popup.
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
        return std::make_unique<KWinPopupPlacer>(*desktop.kwinScripts, pid);
    }
    return nullptr;
}

} // namespace

std::unique_ptr<DesktopServices> DesktopServices::create(
    const QDBusConnection& bus, const LinuxWorkspaceOptions& workspaceOptions)
{
    auto desktop = std::unique_ptr<DesktopServices>(
        new DesktopServices { std::make_shared<JsonFileDefaultsDatabase>(JsonFileDefaultsDatabase::standardPath()),
            std::make_shared<LinuxWorkspace>(workspaceOptions), std::make_shared<QtCollator>(),
            std::make_shared<QtTimerScheduler>(), std::make_shared<DBusNotificationCenter>(bus), QtSoundLoader(),
            nullptr, nullptr, bus, nullptr });
    desktop->shortcuts = createGlobalShortcuts(*desktop->defaults);
    desktop->loginItem = std::make_unique<XdgAutostartLoginItem>(AutostartEnvironment::current());
    if (KWinScriptLoader::available(bus)) {
        desktop->kwinScripts = std::make_unique<KWinScriptLoader>(bus);
    }
    // Quiet while the popup is closed: launches and exits are noticed by events alone.
    desktop->workspace->setBackstopRescanEnabled(false);
    return desktop;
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
