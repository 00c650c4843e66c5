#include "ui/popover/menu_popover_view.h"

#include "ports/workspace.h"
#include "qt/qt_image.h"
#include "ui/popover/alt_modifier_filter.h"
#include "ui/popover/app_row_list.h"
#include "ui/popover/app_row_view.h"
#include "ui/popover/background_group_row_view.h"
#include "ui/popover/confirmations.h"
#include "ui/popover/model_check_box.h"
#include "ui/popover/popover_accessibility.h"
#include "ui/popover/popover_style.h"
#include "ui/popover/quit_all_button.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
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
    saveFailureSubscription_ = settings_->observeWriteFailures([this](SettingKey, const std::string& reason) {
        saveFailure_->setText(tr("Could not save the setting: %1").arg(QString::fromStdString(reason)));
        saveFailure_->show();
    });
    if (workspace_) {
        responsivenessSubscription_
            = workspace_->onApplicationResponsivenessChanged([this](const auto&) { refreshIfShown(); });
    }
    reloadForeground(std::nullopt);
    reloadBackground();
    updateControls();
}

MenuPopoverView::~MenuPopoverView()
{
    modelSubscription_.reset();
    settingsSubscription_.reset();
    saveFailureSubscription_.reset();
    launchedSubscription_.reset();
    terminatedSubscription_.reset();
    responsivenessSubscription_.reset();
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
    std::unordered_map<std::string, int> nameCounts;
    for (const AppInfo& record : records) {
        ++nameCounts[record.name];
    }
    sharedNames_.clear();
    for (const auto& [name, count] : nameCounts) {
        if (count > 1) {
            sharedNames_.insert(name);
        }
    }
    rowList_->setRecords(std::move(records), rowAnimation);
    rowList_->forEachRow([this](AppRowView& row) { row.setShowsWindowTitle(sharedNames_.contains(row.app().name)); });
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
    switch (viewModel_->selectAllState()) {
    case SelectAllState::none: selectAll_->setCheckState(Qt::Unchecked); break;
    case SelectAllState::some: selectAll_->setCheckState(Qt::PartiallyChecked); break;
    case SelectAllState::all: selectAll_->setCheckState(Qt::Checked); break;
    }

    const auto protectedCount
        = std::count_if(apps.begin(), apps.end(), [](const AppInfo& a) { return a.isWhitelisted; });
    const auto total = static_cast<int>(apps.size());
    summary_->setText(protectedCount == 0
            ? QCoreApplication::translate("corvane", "apps_running_count %lld", nullptr, total)
            : QCoreApplication::translate("corvane", "%lld apps · %lld protected", nullptr, total).arg(protectedCount));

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
    callbacks.onQuit = [this, pid] { quitRecord(pid, false, isForceQuit_); };
    callbacks.onToggleWhitelist = [this, pid] { viewModel_->toggleWhitelist(pid); };
    callbacks.onForceQuit = [this, pid] { quitRecord(pid, false, true); };
    auto* row = new AppRowView(
        record, isForceQuit_, settings_->resourceDisplay(), record.isWhitelisted, std::move(callbacks), parent);
    row->setShowsWindowTitle(sharedNames_.contains(record.name));
    return row;
}

AppRowView* MenuPopoverView::makeBackgroundRow(const AppInfo& record, QWidget* parent)
{
    const pid_t pid = record.pid;
    AppRowView::Callbacks callbacks;
    // Selection and protection cover only the foreground list; the model ignores these.
    callbacks.onToggle = [this, pid] { viewModel_->toggleSelection(pid); };
    callbacks.onQuit = [this, pid] { quitRecord(pid, true, isForceQuit_); };
    callbacks.onToggleWhitelist = [this, pid] { viewModel_->toggleWhitelist(pid); };
    callbacks.onForceQuit = [this, pid] { quitRecord(pid, true, true); };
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
    // Beside the event loop: the list goes on answering while the apps quit, and each row
    // shows how its quit went.
    viewModel_->requestQuitSelected(force);
}

void MenuPopoverView::quitRecord(pid_t pid, bool fromBackground, bool force)
{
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
    viewModel_->requestQuit(pid, force);
}

void MenuPopoverView::quitBackgroundMember(pid_t pid)
{
    const bool force = isForceQuit_;
    if (!force) {
        viewModel_->requestQuit(pid, false);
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
    viewModel_->requestQuit(pid, true);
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

// Only while shown: a workspace nobody observes leaves its list alone until asked, so windows
// coming and going cost a closed popup nothing. It catches up once when the popup opens.
void MenuPopoverView::followLaunchesAndTerminations(bool follow)
{
    if (!workspace_ || follow == static_cast<bool>(launchedSubscription_)) {
        return;
    }
    if (!follow) {
        launchedSubscription_.reset();
        terminatedSubscription_.reset();
        return;
    }
    launchedSubscription_ = workspace_->onApplicationLaunched([this](const auto&) { refreshIfShown(); });
    terminatedSubscription_ = workspace_->onApplicationTerminated([this](const auto&) { refreshIfShown(); });
}

void MenuPopoverView::refreshIfShown()
{
    if (isShown_) {
        viewModel_->refresh();
    }
}

void MenuPopoverView::popoverWillShow()
{
    saveFailure_->hide();
    // Each opening starts from the whole list; a search left from the last one would open it on
    // "No apps found". Coming back after a confirmation is not an opening.
    viewModel_->setSearchText({});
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
    followLaunchesAndTerminations(true);
    // What the list holds at opening appears at once; changes while open are animated.
    opening_ = true;
    // Once per opening: the window's willShow may have refreshed just now.
    if (!refreshedForShow_) {
        viewModel_->refresh();
    }
    refreshedForShow_ = false;
    opening_ = false;
    viewModel_->startPolling(3.0);
    // With force as the default quit mode the popup opens in force mode, and Alt held turns it
    // back to normal. Alt already held at opening counts only from its next change: nothing
    // is read now.
    forceByDefault_ = settings_->defaultQuitMode() == QuitMode::force;
    altHeld_ = false;
    setForceQuit(forceByDefault_);
    altFilter_ = std::make_unique<AltModifierFilter>([this](bool alt) {
        altHeld_ = alt;
        setForceQuit(alt != forceByDefault_);
        updateModifierHint();
    });
    pointerInside_ = rect().contains(mapFromGlobal(QCursor::pos()));
    updateModifierHint();
    qApp->installEventFilter(altFilter_.get());
    updateListHeight();
    searchEdit_->setFocus(Qt::PopupFocusReason);
    // A popup never becomes the active window, so Qt tells assistive technology nothing of this
    // focus: say it once the popup is mapped, or a screen reader stays on what it read before.
    QTimer::singleShot(0, searchEdit_, [field = searchEdit_] {
        if (field->hasFocus()) {
            QAccessibleEvent focus(field, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        }
    });
}

void MenuPopoverView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous() || !isShown_) {
        return;
    }
    isShown_ = false;
    refreshedForShow_ = false;
    followLaunchesAndTerminations(false);
    stopPolling();
    if (altFilter_) {
        qApp->removeEventFilter(altFilter_.get());
        altFilter_.reset();
    }
    setForceQuit(false);
    pointerInside_ = false;
    updateModifierHint();
}

void MenuPopoverView::enterEvent(QEnterEvent* event)
{
    pointerInside_ = true;
    updateModifierHint();
    QWidget::enterEvent(event);
}

void MenuPopoverView::leaveEvent(QEvent* event)
{
    pointerInside_ = false;
    updateModifierHint();
    QWidget::leaveEvent(event);
}

void MenuPopoverView::updateModifierHint()
{
    // Nothing else on screen says that Alt changes what every quit does.
    modifierHint_->setText(forceByDefault_ ? tr("Alt: normal quit") : tr("Alt: force quit"));
    modifierHint_->setVisible(isShown_ && pointerInside_ && !altHeld_);
}

void MenuPopoverView::stopPolling()
{
    if (const auto timer = viewModel_->pollingTimer()) {
        timer->invalidate();
        viewModel_->setPollingTimer(nullptr);
    }
}

} // namespace corvane
