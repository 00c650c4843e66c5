#include "shell/tray/app_delegate.h"

#include "ports/notification_center.h"
#include "ports/workspace.h"
#include "ui/popover/confirmations.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeySequence>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <algorithm>
#include <malloc.h>
#include <string>
#include <utility>

namespace corvane {

namespace {

constexpr const char* copyrightLine = "Copyright © 2026 The Corvane developers";

} // namespace

AppDelegate::AppDelegate(AppDelegateServices services, QObject* parent)
    : QObject(parent)
    , settings_(std::make_shared<AppSettings>(services.defaults))
    , updaterController_(std::move(services.updater))
    , hotKeyManager_(services.shortcuts ? HotKeyManager::create(*services.shortcuts) : nullptr)
    , services_(std::move(services))
{
}

AppDelegate::~AppDelegate()
{
    // The icon goes before the menu it shows.
    statusItem_.reset();
}

void AppDelegate::applicationDidFinishLaunching()
{
    if (launched_) {
        return;
    }
    launched_ = true;

    // 0. The settings follow the file, so an edit by hand or by a sync tool is what acts.
    if (services_.watchStoredSettings) {
        settingsWatcher_ = services_.watchStoredSettings([self = QPointer<AppDelegate>(this)] {
            if (self) {
                self->settings_->reloadFromStore();
                if (self->services_.shortcuts) {
                    self->services_.shortcuts->adoptStoredCombinations();
                }
            }
        });
    }

    // 1. The popup, built once and reused; its model lives as long as the program.
    popover_ = std::make_unique<PopoverWindow>(services_.popoverKind);
    popover_->setKeyForwarder(services_.forwardKey);
    popoverModel_ = services_.makeListModel(settings_);
    const QPointer<AppDelegate> self(this);
    PopoverContent content = services_.makePopoverView(settings_, popoverModel_, [self] {
        if (self) {
            self->showSettings();
        }
    });
    popover_->setContent(content.view);
    popoverWillShow_ = std::move(content.willShow);
    connect(popover_.get(), &PopoverWindow::visibilityChanged, this, [this](bool shown) {
        if (services_.popoverShownChanged) {
            services_.popoverShownChanged(shown);
        }
        if (!shown) {
            // What the open popup freed goes back to the system, not to an idle heap.
            QTimer::singleShot(0, this, [] { ::malloc_trim(0); });
        }
    });

    // 2. The tray icon: left click toggles the popup, right click shows the menu. Qt gives
    // the menu only right clicks, so it can stay attached.
    statusItem_ = std::make_unique<QSystemTrayIcon>(services_.menuBarIcon);
    statusItem_->setToolTip(QStringLiteral("Corvane"));
    buildStatusMenu();
    statusItem_->setContextMenu(statusMenu_.get());
    connect(statusItem_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) {
            togglePopover();
        }
    });
    statusItem_->show();

    // 3. The global shortcuts; each callback holds the delegate weakly.
    if (hotKeyManager_) {
        hotKeyManager_->onActivateMenu = [self] {
            if (self) {
                self->togglePopover();
            }
        };
        hotKeyManager_->onQuitAll = [self] {
            if (self) {
                self->quitAllSelected();
            }
        };
        hotKeyManager_->onForceQuitAll = [self] {
            if (self) {
                self->forceQuitAllSelected();
            }
        };
        hotKeyManager_->registerShortcuts();
    }

    // 4. Auto-quit: tracking from now on, a check every minute whether or not it is enabled.
    if (services_.makeAutoQuitManager) {
        autoQuitManager_ = services_.makeAutoQuitManager(settings_);
        if (autoQuitManager_) {
            autoQuitManager_->activityTracker.startTracking();
            autoQuitManager_->start();
        }
    }
}

void AppDelegate::buildStatusMenu()
{
    statusMenu_ = std::make_unique<QMenu>();
    statusMenu_->setObjectName(QStringLiteral("statusMenu"));
    // Tells it apart from the popup for window rules and tests; no desktop shows it.
    statusMenu_->setWindowTitle(QStringLiteral("Corvane Menu"));
    QAction* about = statusMenu_->addAction(tr("About Corvane"), this, &AppDelegate::showAbout);
    about->setObjectName(QStringLiteral("aboutAction"));
    QAction* updates = statusMenu_->addAction(tr("Check for Updates…"), this, [this] {
        if (updaterController_) {
            updaterController_->checkForUpdates();
        }
    });
    updates->setObjectName(QStringLiteral("checkForUpdatesAction"));
    // Offered as in the About pane: not while a check runs, nor where updates come from elsewhere.
    if (updaterController_) {
        updates->setEnabled(updaterController_->canCheckForUpdates());
        const QPointer<QAction> action(updates);
        canCheckSubscription_ = updaterController_->observeCanCheckForUpdates([action](bool can) {
            if (action) {
                action->setEnabled(can);
            }
        });
    } else {
        updates->setEnabled(false);
    }
    statusMenu_->addSeparator();
    QAction* quit = statusMenu_->addAction(tr("Quit Corvane"), this, &AppDelegate::quitApp);
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Ctrl+Q also works inside the open popup.
    quit->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    if (popover_) {
        popover_->addAction(quit);
    }
}

QRect AppDelegate::statusItemAnchor() const
{
    if (statusItem_) {
        const QRect geometry = statusItem_->geometry();
        if (geometry.isValid() && !geometry.isEmpty()) {
            return geometry;
        }
    }
    return { QCursor::pos(), QSize(1, 1) };
}

void AppDelegate::togglePopover()
{
    if (!popover_) {
        return;
    }
    if (popover_->isVisible()) {
        popover_->dismiss();
        return;
    }
    openPopover();
}

void AppDelegate::openPopover()
{
    if (popoverWillShow_) {
        popoverWillShow_();
    }
    popover_->showAt(statusItemAnchor());
}

void AppDelegate::showPopover()
{
    if (popover_ && !popover_->isVisible()) {
        openPopover();
    } else if (popover_) {
        popover_->raise();
        popover_->activateWindow();
    }
}

void AppDelegate::showAbout()
{
    if (aboutBox_) {
        aboutBox_->raise();
        aboutBox_->activateWindow();
        return;
    }
    auto* box = new QMessageBox();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("aboutBox"));
    box->setWindowTitle(tr("About Corvane"));
    box->setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
    box->setTextFormat(Qt::RichText);
    box->setText(QStringLiteral("<h3>Corvane</h3><p>%1</p>")
                     .arg(tr("Version %1").arg(QStringLiteral(CORVANE_VERSION)).toHtmlEscaped()));
    box->setInformativeText(
        QStringLiteral("<p>%1</p><p>%2<br>%3</p>")
            .arg(tr("Lists the running applications and quits them from the system tray.").toHtmlEscaped(),
                QString::fromUtf8(copyrightLine).toHtmlEscaped(),
                tr("Released under the %1 licence.").arg(QStringLiteral(CORVANE_LICENSE)).toHtmlEscaped()));
    box->setStandardButtons(QMessageBox::Close);
    box->setModal(false);
    aboutBox_ = box;
    box->show();
}

void AppDelegate::quitApp()
{
    QCoreApplication::quit();
}

void AppDelegate::showSettings()
{
    if (!settingsWindow_ && services_.makeSettingsWindow && updaterController_) {
        settingsWindow_ = services_.makeSettingsWindow(*settings_, *updaterController_);
    }
    if (!settingsWindow_) {
        return;
    }
    // The popup holds the pointer and the keyboard; it goes, so the window comes up in front.
    if (popover_) {
        popover_->hide();
    }
    settingsWindow_->present();
}

void AppDelegate::handleInstanceRequest(InstanceRequest request)
{
    switch (request) {
    case InstanceRequest::showPopup: showPopover(); break;
    case InstanceRequest::toggle: togglePopover(); break;
    case InstanceRequest::quitSelected: quitAllSelected(); break;
    case InstanceRequest::forceQuitSelected: forceQuitAllSelected(); break;
    }
}

void AppDelegate::quitAllSelected()
{
    // Never inside a confirmation's loop: it runs once the question is answered.
    if (askingForceQuitAll_ || openForceQuitAlert()) {
        deferQuitAll();
        return;
    }
    const auto model = services_.makeListModel(settings_);
    model->refresh();
    quitSelectedFromShortcut(model, false);
}

void AppDelegate::deferQuitAll()
{
    if (std::exchange(quitAllDeferred_, true) || askingForceQuitAll_) {
        return; // ours runs it when its question returns
    }
    if (QMessageBox* alert = openForceQuitAlert()) {
        // Gone only once its loop has returned; the quit follows whatever the answer started.
        connect(alert, &QObject::destroyed, this,
            [this] { QTimer::singleShot(0, this, &AppDelegate::runDeferredQuitAll); });
    }
}

void AppDelegate::runDeferredQuitAll()
{
    if (std::exchange(quitAllDeferred_, false)) {
        quitAllSelected();
    }
}

void AppDelegate::forceQuitAllSelected()
{
    // One question at a time. A press while one is open arrives inside its loop: it brings
    // that one to the front, and ours counts afresh.
    if (askingForceQuitAll_) {
        if (!std::exchange(recountPending_, true)) {
            QTimer::singleShot(0, this, &AppDelegate::recountForceQuitAll);
        }
        return;
    }
    if (QMessageBox* alert = openForceQuitAlert()) {
        raiseForceQuitAlert(*alert);
        return;
    }
    auto model = services_.makeListModel(settings_);
    model->refresh();
    const std::size_t count = model->selectedCount();
    if (count < 1 || !services_.confirmForceQuitAll) {
        return;
    }
    forceQuitModel_ = std::move(model);
    askingForceQuitAll_ = true;
    const bool confirmed = services_.confirmForceQuitAll(count);
    askingForceQuitAll_ = false;
    recountPending_ = false;
    const auto chosen = std::exchange(forceQuitModel_, nullptr);
    if (confirmed) {
        quitSelectedFromShortcut(chosen, true);
    }
    runDeferredQuitAll();
}

void AppDelegate::recountForceQuitAll()
{
    recountPending_ = false;
    if (!askingForceQuitAll_) {
        return;
    }
    auto model = services_.makeListModel(settings_);
    model->refresh();
    const std::size_t count = model->selectedCount();
    QMessageBox* alert = openForceQuitAlert();
    if (count >= 1) {
        // "Force Quit All" now quits what this fresh list selects.
        forceQuitModel_ = std::move(model);
    }
    if (alert) {
        raiseForceQuitAlert(*alert, count >= 1 ? std::optional(static_cast<int>(count)) : std::nullopt);
    }
}

void AppDelegate::quitSelectedFromShortcut(const std::shared_ptr<AppListViewModel>& model, bool force)
{
    const QPointer<AppDelegate> self(this);
    // The model lives until its quit is done: the callback holds it.
    model->requestQuitSelected(force, [self, model](const std::vector<QuitQueue::Outcome>& outcomes) {
        if (self) {
            self->reportNotQuit(*model, outcomes);
        }
    });
}

void AppDelegate::reportNotQuit(const AppListViewModel& model, const std::vector<QuitQueue::Outcome>& outcomes)
{
    // With the popup open, its rows tell.
    if (!services_.notifications || (popover_ && popover_->isVisible())) {
        return;
    }
    std::vector<std::string> names;
    for (const auto& outcome : outcomes) {
        if (outcome.ended) {
            continue;
        }
        const auto& apps = model.apps();
        const auto entry
            = std::find_if(apps.begin(), apps.end(), [&outcome](const AppInfo& app) { return app.pid == outcome.pid; });
        names.push_back(entry == apps.end() ? std::to_string(outcome.pid) : entry->name);
    }
    if (names.empty()) {
        return;
    }
    std::string joined;
    for (const auto& name : names) {
        joined += (joined.empty() ? "" : ", ") + name;
    }
    NotificationRequest request;
    request.identifier = "quitShortcut-notQuit";
    request.title = "Corvane";
    request.bodyKey = QT_TRANSLATE_N_NOOP("corvane", "apps_not_quit %lld %@");
    request.bodyArguments = { static_cast<std::int64_t>(names.size()), joined };
    request.actions = { { "show", QT_TRANSLATE_NOOP("corvane", "Show Apps") } };
    const QPointer<AppDelegate> self(this);
    request.onAction = [self](const std::string&) {
        if (self) {
            self->showPopover();
        }
    };
    services_.notifications->add(request);
}

} // namespace corvane
