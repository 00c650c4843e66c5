#include "applist/app_list_view_model.h"

#include "autoquit/known_apps.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace corvane {

namespace {

// What a previous entry hands on to the entry that replaces it at the next refresh.
struct CarriedState {
    bool isSelected = true;
    std::optional<double> cpuUsage;
    std::optional<double> memoryMB;
};

} // namespace

AppListViewModel::AppListViewModel(Dependencies dependencies)
    : settings_(std::move(dependencies.settings))
    , processMonitor_(std::move(dependencies.processMonitor))
    , appQuitter_(std::move(dependencies.appQuitter))
    , resourceMonitor_(std::move(dependencies.resourceMonitor))
    , soundPlayer_(dependencies.soundLoader)
    , scheduler_(std::move(dependencies.scheduler))
    , collator_(std::move(dependencies.collator))
    , quitQueue_(std::make_shared<QuitQueue>(appQuitter_, scheduler_))
{
}

AppListViewModel::~AppListViewModel()
{
    // The firing would do nothing once the model is gone; stop the wake-ups as well.
    if (pollingTimer_) {
        pollingTimer_->invalidate();
    }
}

void AppListViewModel::setSearchText(std::string text)
{
    if (text == searchText_) {
        return;
    }
    searchText_ = std::move(text);
    notify(AppListProperty::searchText);
}

void AppListViewModel::setPollingTimer(std::shared_ptr<Timer> timer)
{
    if (timer == pollingTimer_) {
        return;
    }
    pollingTimer_ = std::move(timer);
    notify(AppListProperty::pollingTimer);
}

Subscription AppListViewModel::observe(Observer observer)
{
    return observers_.subscribe(std::move(observer));
}

void AppListViewModel::notify(AppListProperty property, std::optional<ListAnimation> animation)
{
    observers_.notify(AppListChange { property, animation });
}

void AppListViewModel::refresh()
{
    // The protection pass below must see what the user stored since, by any means.
    settings_->reloadFromStore();
    auto records = processMonitor_->getRunningApps(settings_->includeFinderWindows());

    std::unordered_map<pid_t, CarriedState> previous;
    previous.reserve(apps_.size());
    for (const auto& entry : apps_) {
        previous.emplace(entry.pid, CarriedState { entry.isSelected, entry.cpuUsage, entry.memoryMB });
    }

    // An entry is matched to its previous state by pid alone; only pids without an entry read
    // the deselect setting.
    for (auto& record : records) {
        const auto found = previous.find(record.pid);
        if (found != previous.end()) {
            record.isSelected = found->second.isSelected;
            record.cpuUsage = found->second.cpuUsage;
            record.memoryMB = found->second.memoryMB;
        } else {
            record.isSelected = record.isSelected && !settings_->deselectAppsByDefault();
        }
        record.knownAppInfo = KnownAppInfo::lookup(record.bundleIdentifier);
    }

    stampQuitStates(records);
    apps_ = std::move(records);
    notify(AppListProperty::apps);
    updateWhitelistStatus();

    auto background = processMonitor_->getBackgroundApps();
    if (settings_->groupBackgroundInstances()) {
        background = processMonitor_->groupBackgroundApps(background);
    }
    stampQuitStates(background);
    backgroundApps_ = std::move(background);
    notify(AppListProperty::backgroundApps);
    forgetQuitStatesOfGoneApps();

    std::unordered_set<pid_t> keep;
    for (const auto& entry : apps_) {
        keep.insert(entry.pid);
    }
    for (const auto& entry : backgroundApps_) {
        keep.insert(entry.pid);
    }
    resourceMonitor_->pruneSnapshots(keep);
}

void AppListViewModel::updateWhitelistStatus()
{
    const bool skipMusic = settings_->neverQuitMusicApps();
    const auto& music = musicAppBundleIdentifiers();
    const auto& neverQuit = settings_->neverQuitApps();
    bool changed = false;
    for (auto& entry : apps_) {
        const bool wasSelected = entry.isSelected;
        const bool wasWhitelisted = entry.isWhitelisted;
        if (skipMusic && entry.bundleIdentifier && music.contains(*entry.bundleIdentifier)) {
            entry.isSelected = false;
        }
        if (entry.bundleIdentifier && neverQuit.contains(*entry.bundleIdentifier)) {
            entry.isSelected = false;
            entry.isWhitelisted = true;
        } else {
            entry.isWhitelisted = false;
        }
        changed = changed || wasSelected != entry.isSelected || wasWhitelisted != entry.isWhitelisted;
    }
    if (changed) {
        notify(AppListProperty::apps);
    }
}

bool AppListViewModel::matchesSearch(const AppInfo& record) const
{
    return collator_->contains(record.name, searchText_);
}

std::vector<AppInfo> AppListViewModel::filteredApps() const
{
    std::vector<AppInfo> matches;
    if (searchText_.empty()) {
        matches = apps_;
    } else {
        std::copy_if(apps_.begin(), apps_.end(), std::back_inserter(matches),
            [this](const AppInfo& entry) { return matchesSearch(entry); });
    }
    return sortedApps(std::move(matches));
}

std::vector<AppInfo> AppListViewModel::filteredBackgroundApps() const
{
    if (!settings_->viewBackgroundApps()) {
        return {};
    }
    std::vector<AppInfo> matches;
    if (searchText_.empty()) {
        matches = backgroundApps_;
    } else {
        std::copy_if(
            backgroundApps_.begin(), backgroundApps_.end(), std::back_inserter(matches), [this](const AppInfo& entry) {
                if (matchesSearch(entry)) {
                    return true;
                }
                const auto& members = entry.childProcesses;
                return members && std::any_of(members->begin(), members->end(), [this](const AppInfo& member) {
                    return matchesSearch(member);
                });
            });
    }
    std::stable_sort(matches.begin(), matches.end(),
        [this](const AppInfo& a, const AppInfo& b) { return collator_->compare(a.name, b.name) < 0; });
    return matches;
}

std::vector<AppInfo> AppListViewModel::sortedApps(std::vector<AppInfo> list) const
{
    switch (settings_->sortOrder()) {
    case SortOrder::alphabetical:
        std::stable_sort(list.begin(), list.end(),
            [this](const AppInfo& a, const AppInfo& b) { return collator_->compare(a.name, b.name) < 0; });
        break;
    case SortOrder::cpuUsage:
        std::stable_sort(list.begin(), list.end(),
            [](const AppInfo& a, const AppInfo& b) { return a.cpuUsage.value_or(0.0) > b.cpuUsage.value_or(0.0); });
        break;
    case SortOrder::memoryUsage:
        std::stable_sort(list.begin(), list.end(),
            [](const AppInfo& a, const AppInfo& b) { return a.memoryMB.value_or(0.0) > b.memoryMB.value_or(0.0); });
        break;
    }
    // A hung app is what the user most likely came for.
    std::stable_partition(list.begin(), list.end(), [](const AppInfo& entry) { return entry.isNotResponding; });
    return list;
}

void AppListViewModel::updateResourceUsage()
{
    std::vector<pid_t> pids;
    pids.reserve(apps_.size());
    for (const auto& entry : apps_) {
        pids.push_back(entry.pid);
    }
    const auto usage = resourceMonitor_->sampleProcesses(pids);
    bool changed = false;
    for (auto& entry : apps_) {
        const auto found = usage.find(entry.pid);
        if (found == usage.end()) {
            continue;
        }
        changed = changed || entry.cpuUsage != found->second.cpuPercent || entry.memoryMB != found->second.memoryMB;
        entry.cpuUsage = found->second.cpuPercent;
        entry.memoryMB = found->second.memoryMB;
    }
    if (changed) {
        notify(AppListProperty::apps);
    }
}

void AppListViewModel::startPolling(double interval)
{
    if (pollingTimer_) {
        pollingTimer_->invalidate();
        setPollingTimer(nullptr);
    }
    updateResourceUsage();
    std::weak_ptr<AppListViewModel> weak = weak_from_this();
    setPollingTimer(scheduler_->scheduleRepeating(std::chrono::duration<double>(interval), [weak] {
        if (const auto self = weak.lock()) {
            self->updateResourceUsage();
        }
    }));
}

std::size_t AppListViewModel::selectedCount() const
{
    return static_cast<std::size_t>(
        std::count_if(apps_.begin(), apps_.end(), [](const AppInfo& entry) { return entry.isSelected; }));
}

AppInfo* AppListViewModel::findApp(pid_t pid)
{
    const auto found
        = std::find_if(apps_.begin(), apps_.end(), [pid](const AppInfo& entry) { return entry.pid == pid; });
    return found == apps_.end() ? nullptr : &*found;
}

std::optional<std::uint64_t> AppListViewModel::listedStartTime(pid_t pid) const
{
    for (const auto* list : { &apps_, &backgroundApps_ }) {
        for (const AppInfo& entry : *list) {
            if (entry.pid == pid) {
                return entry.startTime;
            }
            if (!entry.childProcesses) {
                continue;
            }
            for (const AppInfo& child : *entry.childProcesses) {
                if (child.pid == pid) {
                    return child.startTime;
                }
            }
        }
    }
    return std::nullopt;
}

void AppListViewModel::toggleSelection(pid_t pid)
{
    AppInfo* entry = findApp(pid);
    if (!entry || entry->isWhitelisted) {
        return;
    }
    entry->isSelected = !entry->isSelected;
    notify(AppListProperty::apps);
}

SelectAllState AppListViewModel::selectAllState() const
{
    const bool skipMusic = settings_->neverQuitMusicApps();
    const auto& music = musicAppBundleIdentifiers();
    std::size_t covered = 0;
    std::size_t coveredSelected = 0;
    bool anySelected = false;
    for (const auto& entry : apps_) {
        anySelected = anySelected || entry.isSelected;
        const bool keptOut
            = entry.isWhitelisted || (skipMusic && entry.bundleIdentifier && music.contains(*entry.bundleIdentifier));
        if (!keptOut) {
            ++covered;
            coveredSelected += entry.isSelected ? 1 : 0;
        }
    }
    if (!anySelected) {
        return SelectAllState::none;
    }
    return covered > 0 && coveredSelected == covered ? SelectAllState::all : SelectAllState::some;
}

void AppListViewModel::selectAll(bool value)
{
    bool changed = false;
    for (auto& entry : apps_) {
        changed = changed || entry.isSelected != value;
        entry.isSelected = value;
    }
    if (changed) {
        notify(AppListProperty::apps);
    }
    if (value) {
        updateWhitelistStatus();
    }
}

void AppListViewModel::toggleWhitelist(pid_t pid)
{
    const AppInfo* entry = findApp(pid);
    if (!entry || !entry->bundleIdentifier) {
        return;
    }
    // Copy first: the settings' observers may refresh the list and invalidate the entry.
    const std::string bundleId = *entry->bundleIdentifier;
    if (entry->isWhitelisted) {
        settings_->removeFromNeverQuitList(bundleId);
    } else {
        settings_->addToNeverQuitList(bundleId);
    }
    updateWhitelistStatus();
}

void AppListViewModel::playQuitSound()
{
    if (settings_->playSounds()) {
        soundPlayer_.playQuitSound();
    }
}

bool AppListViewModel::quitApp(pid_t pid, bool force)
{
    return quitApp(pid, force, nullptr);
}

bool AppListViewModel::quitApp(pid_t pid, bool force, AppQuitter::Report* report)
{
    // The entry the user saw names the process by its start time too: a newcomer that took
    // the pid since is not quit.
    const auto startTime = listedStartTime(pid);
    if (!appQuitter_->quitApplication(pid, startTime, force, report)) {
        return false;
    }
    playQuitSound();
    if (std::erase_if(apps_, [pid](const AppInfo& entry) { return entry.pid == pid; }) > 0) {
        notify(AppListProperty::apps, ListAnimation {});
    }
    return true;
}

std::vector<AppInfo> AppListViewModel::selectedForQuit()
{
    // An app the user protected on disk since the last pass is not quit, though still selected.
    settings_->reloadFromStore();
    const auto& neverQuit = settings_->neverQuitApps();
    std::vector<AppInfo> selected;
    std::copy_if(apps_.begin(), apps_.end(), std::back_inserter(selected), [&neverQuit](const AppInfo& entry) {
        return entry.isSelected && !(entry.bundleIdentifier && neverQuit.contains(*entry.bundleIdentifier));
    });
    return selected;
}

std::size_t AppListViewModel::quitSelected(bool force)
{
    const std::vector<AppInfo> selected = selectedForQuit();
    if (selected.empty()) {
        return 0;
    }
    const auto ended = appQuitter_->quitSelectedApps(selected, force);
    if (ended.empty()) {
        return 0;
    }
    playQuitSound();
    if (std::erase_if(apps_, [&ended](const AppInfo& entry) { return ended.contains(entry.pid); }) > 0) {
        notify(AppListProperty::apps, ListAnimation {});
    }
    return ended.size();
}

// ---- quitting beside the event loop ----

bool AppListViewModel::requestQuit(pid_t pid, bool force, QuitDone done)
{
    return enqueueQuit({ { pid, listedStartTime(pid) } }, force, std::move(done));
}

bool AppListViewModel::requestQuitSelected(bool force, QuitDone done)
{
    std::vector<QuitQueue::Target> targets;
    for (const AppInfo& entry : selectedForQuit()) {
        targets.push_back({ entry.pid, entry.startTime });
    }
    return enqueueQuit(std::move(targets), force, std::move(done));
}

bool AppListViewModel::enqueueQuit(std::vector<QuitQueue::Target> targets, bool force, QuitDone done)
{
    // Asked twice (a second click while the first quit runs): the first request goes on alone.
    std::erase_if(targets, [this](const QuitQueue::Target& target) { return quitQueue_->contains(target.pid); });
    if (targets.empty()) {
        return false;
    }
    for (const auto& target : targets) {
        setQuitState(target.pid, target.startTime, QuitState::quitting);
    }
    notify(AppListProperty::apps);
    notify(AppListProperty::backgroundApps);
    const std::weak_ptr<AppListViewModel> weak = weak_from_this();
    auto soundPlayed = std::make_shared<bool>(false);
    quitQueue_->enqueue(
        std::move(targets), force,
        [weak, soundPlayed](const QuitQueue::Outcome& outcome) {
            if (const auto self = weak.lock()) {
                self->settleQuit(outcome, *soundPlayed);
            }
        },
        std::move(done));
    return true;
}

void AppListViewModel::settleQuit(const QuitQueue::Outcome& outcome, bool& soundPlayed)
{
    const pid_t pid = outcome.pid;
    if (!outcome.ended) {
        const auto found = quitStates_.find(pid);
        setQuitState(pid, found == quitStates_.end() ? std::nullopt : found->second.startTime, QuitState::stillRunning);
        notify(AppListProperty::apps);
        notify(AppListProperty::backgroundApps);
        return;
    }
    quitStates_.erase(pid);
    // One sound for a whole batch, at its first app to end.
    if (!soundPlayed) {
        soundPlayed = true;
        playQuitSound();
    }
    if (std::erase_if(apps_, [pid](const AppInfo& entry) { return entry.pid == pid; }) > 0) {
        notify(AppListProperty::apps, ListAnimation {});
    }
    // A background entry leaves at the next refresh; until then it no longer shows the quit.
    stampQuitStates(backgroundApps_);
    notify(AppListProperty::backgroundApps);
}

void AppListViewModel::setQuitState(pid_t pid, std::optional<std::uint64_t> startTime, QuitState state)
{
    if (state == QuitState::none) {
        quitStates_.erase(pid);
    } else {
        quitStates_[pid] = QuitMark { state, startTime };
    }
    stampQuitStates(apps_);
    stampQuitStates(backgroundApps_);
}

void AppListViewModel::forgetQuitStatesOfGoneApps()
{
    // An app that stayed and ended later (its user answered its question) leaves its mark
    // behind with the entry; a newcomer under the pid must not inherit it.
    std::unordered_set<pid_t> shown;
    const std::function<void(const std::vector<AppInfo>&)> collect = [&](const std::vector<AppInfo>& records) {
        for (const AppInfo& record : records) {
            if (record.quitState != QuitState::none) {
                shown.insert(record.pid);
            }
            if (record.childProcesses) {
                collect(*record.childProcesses);
            }
        }
    };
    collect(apps_);
    collect(backgroundApps_);
    std::erase_if(quitStates_,
        [&](const auto& entry) { return !shown.contains(entry.first) && !quitQueue_->contains(entry.first); });
}

void AppListViewModel::stampQuitStates(std::vector<AppInfo>& records) const
{
    for (AppInfo& record : records) {
        const auto found = quitStates_.find(record.pid);
        const bool same = found != quitStates_.end()
            && (!found->second.startTime || !record.startTime || *found->second.startTime == *record.startTime);
        record.quitState = same ? found->second.state : QuitState::none;
        if (record.childProcesses) {
            stampQuitStates(*record.childProcesses);
        }
    }
}

} // namespace corvane
