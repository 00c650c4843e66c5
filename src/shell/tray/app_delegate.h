#pragma once

#include "applist/app_list_view_model.h"
#include "autoquit/auto_quit_manager.h"
#include "linux/dbus/single_instance.h"
#include "ports/defaults_database.h"
#include "ports/global_shortcuts.h"
#include "ports/updater.h"
#include "settings/app_settings.h"
#include "shell/tray/hot_key_manager.h"
#include "shell/tray/popover_window.h"
#include "ui/settings/settings_view.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <cstddef>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QMessageBox;
class QSystemTrayIcon;

namespace corvane {

// The popup's content, and what to tell it just before each opening.
struct PopoverContent {
    QWidget* view = nullptr;
    std::function<void()> willShow;
};

// What the delegate builds its object graph from; the entry fills it for the desktop, tests
// with fakes.
struct AppDelegateServices {
    // The standard defaults database the settings live in.
    std::shared_ptr<DefaultsDatabase> defaults;
    // Calls changed whenever the stored settings may have changed outside the program, for as
    // long as the returned object lives.
    std::function<std::unique_ptr<QObject>(std::function<void()> changed)> watchStoredSettings;
    // Made and started before the delegate: scheduled checks run from launch.
    std::unique_ptr<Updater> updater;
    // Outlives the delegate.
    GlobalShortcuts* shortcuts = nullptr;
    // A list model over the shared settings: one for the popup, one per quit shortcut press.
    std::function<std::shared_ptr<AppListViewModel>(const std::shared_ptr<AppSettings>&)> makeListModel;
    // The popup's content over the shared settings and the popup's model; its gear button
    // calls openSettings.
    std::function<PopoverContent(const std::shared_ptr<AppSettings>&, const std::shared_ptr<AppListViewModel>&,
        std::function<void()> openSettings)>
        makePopoverView;
    std::function<std::shared_ptr<AutoQuitManager>(const std::shared_ptr<AppSettings>&)> makeAutoQuitManager;
    // Where a quit shortcut reports the apps it could not quit; null: nowhere.
    std::shared_ptr<NotificationCenter> notifications;
    // The modal bulk force-quit question; true for "Force Quit All".
    std::function<bool(std::size_t count)> confirmForceQuitAll;
    // Told when the popup opens and closes (the workspace rescans only while it is open).
    std::function<void(bool shown)> popoverShownChanged;
    // Keys pressed while the popup holds the keyboard; true when a shortcut took the key.
    PopoverWindow::KeyForwarder forwardKey;
    PopoverWindow::Kind popoverKind = PopoverWindow::Kind::grabbingPopup;
    QIcon menuBarIcon;
    // The program's one settings window over the shared settings and the updater, made the first
    // time it is asked for; without it the gear does nothing.
    std::function<std::unique_ptr<SettingsView>(AppSettings&, Updater&)> makeSettingsWindow;
};

// The tray program's shell: builds everything at launch, and afterwards only reacts to clicks
// on the tray icon, its menu's items, the global shortcuts and requests of another
// `corvane`.
class AppDelegate final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppDelegate)

public:
    // The settings over the defaults, the updater, the hot-key manager without callbacks.
    explicit AppDelegate(AppDelegateServices services, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Popup, tray icon, shortcut callbacks, auto-quit: once, in this order.
    void applicationDidFinishLaunching();

    [[nodiscard]] const std::shared_ptr<AppSettings>& settings() const { return settings_; }
    // Null until the settings window is first opened.
    [[nodiscard]] SettingsView* settingsWindow() const { return settingsWindow_.get(); }
    [[nodiscard]] Updater* updaterController() const { return updaterController_.get(); }
    [[nodiscard]] QSystemTrayIcon* statusItem() const { return statusItem_.get(); }
    [[nodiscard]] PopoverWindow* popover() const { return popover_.get(); }
    [[nodiscard]] HotKeyManager* hotKeyManager() const { return hotKeyManager_.get(); }
    [[nodiscard]] AutoQuitManager* autoQuitManager() const { return autoQuitManager_.get(); }
    [[nodiscard]] QMenu* statusMenu() const { return statusMenu_.get(); }
    [[nodiscard]] const std::shared_ptr<AppListViewModel>& popoverModel() const { return popoverModel_; }

    // Where the popup opens: the icon's geometry where the tray tells it (XEmbed), else the
    // pointer, which on X11 is on the icon when the click arrives.
    [[nodiscard]] QRect statusItemAnchor() const;

public Q_SLOTS:
    // Left click and the activate shortcut: opens the popup at the icon, or closes it.
    void togglePopover();
    // Another `corvane`: opens the popup, never closes it.
    void showPopover();
    void showAbout();
    void quitApp();
    // The popup's gear button: the one settings window, made on first use, brought to the front
    // once made.
    void showSettings();
    void handleInstanceRequest(corvane::InstanceRequest request);

    // The quit shortcuts, each over a fresh list, not the popup's.
    void quitAllSelected();
    void forceQuitAllSelected();

private:
    void buildStatusMenu();
    // Beside the event loop; with the popup closed, what did not quit is told in one
    // notification.
    void quitSelectedFromShortcut(const std::shared_ptr<AppListViewModel>& model, bool force);
    void reportNotQuit(const AppListViewModel& model, const std::vector<QuitQueue::Outcome>& outcomes);
    void openPopover();
    void deferQuitAll();
    void runDeferredQuitAll();
    void recountForceQuitAll();

    // In the order of ownership; destroyed in reverse.
    std::shared_ptr<AppSettings> settings_;
    std::unique_ptr<QObject> settingsWatcher_;
    std::unique_ptr<Updater> updaterController_;
    std::unique_ptr<QSystemTrayIcon> statusItem_;
    std::unique_ptr<PopoverWindow> popover_;
    std::shared_ptr<HotKeyManager> hotKeyManager_;
    std::shared_ptr<AutoQuitManager> autoQuitManager_;

    AppDelegateServices services_;
    std::shared_ptr<AppListViewModel> popoverModel_;
    std::function<void()> popoverWillShow_;
    std::unique_ptr<QMenu> statusMenu_;
    Subscription canCheckSubscription_;
    QPointer<QMessageBox> aboutBox_;
    bool launched_ = false;
    // The bulk force-quit question is open, over this list; its loop runs below every event.
    bool askingForceQuitAll_ = false;
    bool recountPending_ = false;
    std::shared_ptr<AppListViewModel> forceQuitModel_;
    // A quit-all request waits for the open question.
    bool quitAllDeferred_ = false;
    // Last, so it goes first: it refers to the settings and the updater above.
    std::unique_ptr<SettingsView> settingsWindow_;
};

} // namespace corvane
