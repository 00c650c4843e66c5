#include "ui/popover/menu_popover_view.h"

#include "platform/linux/qt/qt_image.h"
#include "platform/linux/qt/translations.h"
#include "platform/workspace.h"
#include "ui/popover/alt_modifier_filter.h"
#include "ui/popover/app_row_list.h"
#include "ui/popover/app_row_view.h"
#include "ui/popover/background_group_row_view.h"
#include "ui/popover/confirmations.h"
#include "ui/popover/model_check_box.h"
#include "ui/popover/popover_accessibility.h"
#include "ui/popover/popover_style.h"
#include "ui/popover/quit_all_button.h"

#include <QApplication>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace corvane {

MenuPopoverView::MenuPopoverView(std::shared_ptr<AppSettings> settings, std::shared_ptr<AppListViewModel> viewModel,
    std::shared_ptr<Workspace> workspace, QWidget* parent)
    : QWidget(parent)
    , settings_(std::move(settings))
    , viewModel_(std::move(viewModel))
    , workspace_(std::move(workspace))
{
    installPopoverAccessibility();
    setObjectName(QStringLiteral("menuPopoverView"));
    setAccessibleName(tr("Corvane"));
    buildLayout();

    modelSubscription_ = viewModel_->observe([this](const AppListChange& change) { onModelChanged(change); });
    settingsSubscription_ = settings_->observe([this](SettingKey key, ChangePhase phase) {
        if (phase == ChangePhase::didChange) {
            onSettingChanged(key);
        }
    });
    if (workspace_) {
        // While closed, nothing refreshes the list: it catches up once when the popup opens.
        launchedSubscription_ = workspace_->onApplicationLaunched([this](const auto&) { refreshIfShown(); });
        terminatedSubscription_ = workspace_->onApplicationTerminated([this](const auto&) { refreshIfShown(); });
    }
    reloadForeground(std::nullopt);
    reloadBackground();
    updateControls();
}

MenuPopoverView::~MenuPopoverView()
{
    modelSubscription_.reset();
    settingsSubscription_.reset();
    launchedSubscription_.reset();
    terminatedSubscription_.reset();
    if (altFilter_) {
        qApp->removeEventFilter(altFilter_.get());
    }
    stopPolling();
}

void MenuPopoverView::setTranslucent(bool translucent)
{
    translucent_ = translucent;
    update();
}

QSize MenuPopoverView::sizeHint() const
{
    return { popover::popoverWidth, QWidget::sizeHint().height() };
}

// ---- model and settings ----

void MenuPopoverView::onModelChanged(const AppListChange& change)
{
    switch (change.property) {
    case AppListProperty::apps:
        reloadForeground(change.animation);
        updateControls();
        break;
    case AppListProperty::backgroundApps:
        reloadBackground();
        updateControls();
        break;
    case AppListProperty::searchText: {
        const QString text = QString::fromStdString(viewModel_->searchText());
        if (searchEdit_->text() != text) {
            searchEdit_->setText(text);
        }
        reloadForeground(std::nullopt);
        reloadBackground();
        updateControls();
        break;
    }
    case AppListProperty::pollingTimer: break;
    }
}

void MenuPopoverView::onSettingChanged(SettingKey key)
{
    switch (key) {
    case SettingKey::neverQuitApps:
        // Also edits from the settings window: badges and the footer follow the new list.
        viewModel_->updateWhitelistStatus();
        break;
    case SettingKey::resourceDisplay: {
        const ResourceDisplay display = settings_->resourceDisplay();
        rowList_->forEachRow([display](AppRowView& row) { row.setResourceDisplay(display); });
        for (const auto& [pid, widget] : backgroundWidgets_) {
            if (auto* row = qobject_cast<AppRowView*>(widget)) {
                row->setResourceDisplay(display);
            } else if (auto* group = qobject_cast<BackgroundGroupRowView*>(widget)) {
                group->setResourceDisplay(display);
            }
        }
        break;
    }
    case SettingKey::sortOrder: reloadForeground(std::nullopt); break;
    case SettingKey::viewBackgroundApps:
        reloadBackground();
        updateControls();
        break;
    default: break;
    }
}

void MenuPopoverView::reloadForeground(std::optional<ListAnimation> animation)
{
    auto records = viewModel_->filteredApps();
    std::optional<AppRowList::Animation> rowAnimation;
    if (isVisible() && !opening_) {
        if (animation) {
            rowAnimation
                = AppRowList::Animation { static_cast<int>(animation->duration * 1000), QEasingCurve::InOutQuad };
        } else if (static_cast<int>(records.size()) != rowList_->count()) {
            rowAnimation = AppRowList::Animation { 200, QEasingCurve::OutQuad };
        }
    }
    rowList_->setRecords(std::move(records), rowAnimation);
}

void MenuPopoverView::reloadBackground()
{
    const auto records = viewModel_->filteredBackgroundApps();
    std::unordered_map<pid_t, QWidget*> kept;
    std::vector<QWidget*> order;
    for (const AppInfo& record : records) {
        const bool isGroup = record.childProcesses.has_value();
        QWidget* widget = nullptr;
        const auto found = backgroundWidgets_.find(record.pid);
        if (found != backgroundWidgets_.end()) {
            if (isGroup) {
                if (auto* group = qobject_cast<BackgroundGroupRowView*>(found->second)) {
                    group->setApp(record);
                    group->setForceQuit(isForceQuit_);
                    widget = group;
                }
            } else if (auto* row = qobject_cast<AppRowView*>(found->second)) {
                row->setApp(record);
                row->setWhitelisted(record.isWhitelisted);
                row->setForceQuit(isForceQuit_);
                widget = row;
            }
            if (widget) {
                backgroundWidgets_.erase(found);
            }
        }
        if (!widget) {
            widget = isGroup ? static_cast<QWidget*>(makeGroupRow(record, backgroundRows_))
                             : makeBackgroundRow(record, backgroundRows_);
        }
        kept.emplace(record.pid, widget);
        order.push_back(widget);
    }
    for (const auto& [pid, widget] : backgroundWidgets_) {
        widget->hide();
        widget->deleteLater();
    }
    backgroundWidgets_ = std::move(kept);
    for (QWidget* widget : order) {
        backgroundLayout_->removeWidget(widget);
    }
    for (QWidget* widget : order) {
        backgroundLayout_->addWidget(widget);
        widget->show();
    }
    backgroundSection_->setVisible(!records.empty());
    updateListHeight();
}

void MenuPopoverView::updateControls()
{
    const auto& apps = viewModel_->apps();
    const std::size_t selected = viewModel_->selectedCount();
    quitAllButton_->setEnabled(selected > 0);
    selectAll_->setChecked(!apps.empty() && selected == apps.size());

    const auto protectedCount
        = std::count_if(apps.begin(), apps.end(), [](const AppInfo& a) { return a.isWhitelisted; });
    const auto total = static_cast<std::int64_t>(apps.size());
    summary_->setText(protectedCount == 0
            ? localizedText("apps_running_count %lld", { total })
            : localizedText("%lld apps · %lld protected", { total, static_cast<std::int64_t>(protectedCount) }));

    const bool searching = !viewModel_->searchText().empty();
    clearSearch_->setVisible(searching);
    emptyState_->setVisible(searching && rowList_->count() == 0 && backgroundWidgets_.empty());
    updateListHeight();
}

void MenuPopoverView::updateListHeight()
{
    // The list grows with its content up to 400, then scrolls. Every change of a child's size
    // or visibility has already invalidated the layout, so its hint is current.
    const int wanted = std::min(listContent_->layout()->sizeHint().height(), popover::maxListHeight);
    if (scrollArea_->height() != wanted || scrollArea_->minimumHeight() != wanted) {
        scrollArea_->setFixedHeight(wanted);
    }
    rowList_->buildVisibleRows();
}

AppRowView* MenuPopoverView::makeForegroundRow(const AppInfo& record, QWidget* parent)
{
    const pid_t pid = record.pid;
    AppRowView::Callbacks callbacks;
    callbacks.onToggle = [this, pid] { viewModel_->toggleSelection(pid); };
    callbacks.onQuit = [this, pid] { quitRecord(pid, false); };
    callbacks.onToggleWhitelist = [this, pid] { viewModel_->toggleWhitelist(pid); };
    return new AppRowView(
        record, isForceQuit_, settings_->resourceDisplay(), record.isWhitelisted, std::move(callbacks), parent);
}

AppRowView* MenuPopoverView::makeBackgroundRow(const AppInfo& record, QWidget* parent)
{
    const pid_t pid = record.pid;
    AppRowView::Callbacks callbacks;
    // Selection and protection cover only the foreground list; the model ignores these.
    callbacks.onToggle = [this, pid] { viewModel_->toggleSelection(pid); };
    callbacks.onQuit = [this, pid] { quitRecord(pid, true); };
    callbacks.onToggleWhitelist = [this, pid] { viewModel_->toggleWhitelist(pid); };
    return new AppRowView(
        record, isForceQuit_, settings_->resourceDisplay(), record.isWhitelisted, std::move(callbacks), parent);
}

BackgroundGroupRowView* MenuPopoverView::makeGroupRow(const AppInfo& record, QWidget* parent)
{
    BackgroundGroupRowView::Callbacks callbacks;
    callbacks.onToggle = [this](pid_t pid) { viewModel_->toggleSelection(pid); };
    callbacks.onQuit = [this](pid_t pid) { quitBackgroundMember(pid); };
    callbacks.onToggleWhitelist = [this](pid_t pid) { viewModel_->toggleWhitelist(pid); };
    auto* group = new BackgroundGroupRowView(record, isForceQuit_, settings_->resourceDisplay(), callbacks, parent);
    connect(group, &BackgroundGroupRowView::expansionChanged, this, &MenuPopoverView::updateListHeight);
    return group;
}

// ---- quitting ----

void MenuPopoverView::runBusy(const std::function<void()>& quit, const std::function<void(bool)>& holdPressed)
{
    // The quit blocks the event loop for up to seconds: say so before it starts.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    holdPressed(true);
    if (isVisible()) {
        window()->repaint();
    }
    QGuiApplication::sync();
    quit();
    holdPressed(false);
    QGuiApplication::restoreOverrideCursor();
}

bool MenuPopoverView::confirmKeepingPopup(const std::function<bool()>& ask)
{
    // The alert takes the pointer grab and the focus, and a popup closes when it loses them:
    // the user comes back to the list they chose from, where it was, and sees the quit.
    const QPointer<QWidget> popup = window();
    const QPointer<QWidget> focused = QApplication::focusWidget();
    const bool wasShown = popup && popup != this && popup->isVisible();
    const bool answer = ask();
    if (wasShown && popup && !popup->isVisible()) {
        popup->show();
        popup->raise();
        popup->activateWindow();
        // Opening puts the keyboard in the search field; a keyboard user goes on from the row.
        if (focused && focused->window() == popup && focused->isVisible()) {
            focused->setFocus(Qt::OtherFocusReason);
        }
    }
    return answer;
}

void MenuPopoverView::quitAll()
{
    const bool force = isForceQuit_;
    if (force && !confirmKeepingPopup([this] {
            return confirmForceQuitAll(static_cast<int>(viewModel_->selectedCount()), this);
        })) {
        return;
    }
    const QPointer<QuitAllButton> button(quitAllButton_);
    runBusy([this, force] { viewModel_->quitSelected(force); },
        [button](bool held) {
            if (button) {
                button->setBusy(held);
            }
        });
}

void MenuPopoverView::quitRecord(pid_t pid, bool fromBackground)
{
    const bool force = isForceQuit_;
    QPointer<AppRowView> row;
    QString name;
    QIcon icon;
    if (fromBackground) {
        row = qobject_cast<AppRowView*>(backgroundWidgets_.count(pid) ? backgroundWidgets_.at(pid) : nullptr);
    } else {
        row = rowList_->builtRow(pid);
    }
    if (!row) {
        return;
    }
    name = QString::fromStdString(row->app().name);
    icon = QtImage::iconOf(row->app().icon);
    if (force && !confirmKeepingPopup([&] { return confirmForceQuit(name, icon, this); })) {
        return;
    }
    runBusy([this, pid, force] { viewModel_->quitApp(pid, force); },
        [row](bool held) {
            if (row) {
                row->setQuitInProgress(held);
            }
        });
}

void MenuPopoverView::quitBackgroundMember(pid_t pid)
{
    const bool force = isForceQuit_;
    QPointer<AppRowView> row;
    for (const auto& [groupPid, widget] : backgroundWidgets_) {
        if (auto* group = qobject_cast<BackgroundGroupRowView*>(widget)) {
            for (AppRowView* member : group->memberRows()) {
                if (member->app().pid == pid) {
                    row = member;
                }
            }
        }
    }
    auto hold = [row](bool held) {
        if (row) {
            row->setQuitInProgress(held);
        }
    };
    if (!force) {
        runBusy([this, pid] { viewModel_->quitApp(pid, false); }, hold);
        return;
    }
    // A group carries its first member's pid, so that member is named after its group.
    QString name = tr("this app");
    QIcon icon;
    bool found = false;
    for (const AppInfo& entry : viewModel_->filteredBackgroundApps()) {
        auto consider = [&](const AppInfo& record) {
            if (!found && record.pid == pid) {
                found = true;
                name = QString::fromStdString(record.name);
                icon = QtImage::iconOf(record.icon);
            }
        };
        consider(entry);
        if (entry.childProcesses) {
            for (const AppInfo& member : *entry.childProcesses) {
                consider(member);
            }
        }
    }
    if (!confirmKeepingPopup([&] { return confirmForceQuit(name, icon, this); })) {
        return;
    }
    runBusy([this, pid] { viewModel_->quitApp(pid, true); }, hold);
}

// ---- force mode and lifecycle ----

void MenuPopoverView::setForceQuit(bool isForceQuit)
{
    if (isForceQuit == isForceQuit_) {
        return;
    }
    isForceQuit_ = isForceQuit;
    quitAllButton_->setForceQuit(isForceQuit);
    rowList_->forEachRow([isForceQuit](AppRowView& row) { row.setForceQuit(isForceQuit); });
    for (const auto& [pid, widget] : backgroundWidgets_) {
        if (auto* row = qobject_cast<AppRowView*>(widget)) {
            row->setForceQuit(isForceQuit);
        } else if (auto* group = qobject_cast<BackgroundGroupRowView*>(widget)) {
            group->setForceQuit(isForceQuit);
        }
    }
}

void MenuPopoverView::refreshIfShown()
{
    if (isShown_) {
        viewModel_->refresh();
    }
}

void MenuPopoverView::popoverWillShow()
{
    viewModel_->refresh();
    refreshedForShow_ = true;
}

void MenuPopoverView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (isShown_) {
        return;
    }
    isShown_ = true;
    // What the list holds at opening appears at once; changes while open are animated.
    opening_ = true;
    // Once per opening: the window's willShow may have refreshed just now.
    if (!refreshedForShow_) {
        viewModel_->refresh();
    }
    refreshedForShow_ = false;
    opening_ = false;
    viewModel_->startPolling(3.0);
    // Alt already held at opening counts only from its next change: nothing is read now.
    altFilter_ = std::make_unique<AltModifierFilter>([this](bool alt) { setForceQuit(alt); });
    qApp->installEventFilter(altFilter_.get());
    updateListHeight();
    searchEdit_->setFocus(Qt::PopupFocusReason);
}

void MenuPopoverView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous() || !isShown_) {
        return;
    }
    isShown_ = false;
    refreshedForShow_ = false;
    stopPolling();
    if (altFilter_) {
        qApp->removeEventFilter(altFilter_.get());
        altFilter_.reset();
    }
    setForceQuit(false);
}

void MenuPopoverView::stopPolling()
{
    if (const auto timer = viewModel_->pollingTimer()) {
        timer->invalidate();
        viewModel_->setPollingTimer(nullptr);
    }
}

} // namespace corvane
