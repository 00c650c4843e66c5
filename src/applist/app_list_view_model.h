#pragma once

#include "applist/sound_player.h"
#include "core/app_info.h"
#include "core/subscription.h"
#include "discovery/process_monitor.h"
#include "ports/collator.h"
#include "ports/sound.h"
#include "ports/timer.h"
#include "quit/app_quitter.h"
#include "quit/quit_queue.h"
#include "sampling/resource_monitor.h"
#include "settings/app_settings.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

namespace corvane {

// How much of what a select-all covers is selected.
enum class SelectAllState { none, some, all };

// The observable properties of the list model.
enum class AppListProperty { apps, backgroundApps, searchText, pollingTimer };

// How a view should present a change; only removals after a quit are animated.
struct ListAnimation {
    enum class Curve { easeInOut };
    Curve curve = Curve::easeInOut;
    double duration = 0.25; // seconds

    bool operator==(const ListAnimation&) const = default;
};

struct AppListChange {
    AppListProperty property = AppListProperty::apps;
    std::optional<ListAnimation> animation;
};

// The state behind the popup list: the current regular and background apps, the user's
// selections and figures carried across refreshes, protection, ordering and filtering,
// periodic sampling, and the quit actions. Create it with std::make_shared: the polling
// timer holds it weakly.
class AppListViewModel final : public std::enable_shared_from_this<AppListViewModel> {
public:
    struct Dependencies {
        std::shared_ptr<AppSettings> settings;
        std::unique_ptr<ProcessMonitor> processMonitor;
        std::unique_ptr<AppQuitter> appQuitter;
        std::unique_ptr<ResourceMonitor> resourceMonitor;
        // Used once, to load the quit sound; null for a silent model.
        SoundLoader* soundLoader = nullptr;
        std::shared_ptr<TimerScheduler> scheduler;
        std::shared_ptr<const Collator> collator;
    };
    using Observer = std::function<void(const AppListChange&)>;

    explicit AppListViewModel(Dependencies dependencies);
    ~AppListViewModel();
    AppListViewModel(const AppListViewModel&) = delete;
    AppListViewModel& operator=(const AppListViewModel&) = delete;

    [[nodiscard]] const std::vector<AppInfo>& apps() const { return apps_; }
    [[nodiscard]] const std::vector<AppInfo>& backgroundApps() const { return backgroundApps_; }
    [[nodiscard]] const std::string& searchText() const { return searchText_; }
    void setSearchText(std::string text);
    [[nodiscard]] const std::shared_ptr<AppSettings>& settings() const { return settings_; }
    [[nodiscard]] const ProcessMonitor& processMonitor() const { return *processMonitor_; }
    [[nodiscard]] const AppQuitter& appQuitter() const { return *appQuitter_; }
    [[nodiscard]] const ResourceMonitor& resourceMonitor() const { return *resourceMonitor_; }
    [[nodiscard]] const SoundPlayer& soundPlayer() const { return soundPlayer_; }
    [[nodiscard]] const std::shared_ptr<Timer>& pollingTimer() const { return pollingTimer_; }
    // The popup stops polling by invalidating the timer and storing null here.
    void setPollingTimer(std::shared_ptr<Timer> timer);

    // Observers hear of every change of the four observable properties.
    [[nodiscard]] Subscription observe(Observer observer);

    void refresh();
    void updateWhitelistStatus();
    [[nodiscard]] std::vector<AppInfo> filteredApps() const;
    [[nodiscard]] std::vector<AppInfo> filteredBackgroundApps() const;
    [[nodiscard]] std::vector<AppInfo> sortedApps(std::vector<AppInfo> list) const;
    void updateResourceUsage();
    void startPolling(double interval);

    [[nodiscard]] std::size_t selectedCount() const;
    // Over the entries selectAll(true) leaves selected (neither protected nor kept out by the
    // music rule): all when each of them is selected, none when no entry at all is, some
    // otherwise. Whatever the search text.
    [[nodiscard]] SelectAllState selectAllState() const;
    void toggleSelection(pid_t pid);
    void selectAll(bool value);
    void toggleWhitelist(pid_t pid);
    // True when the app ended; the entry then leaves the list.
    bool quitApp(pid_t pid, bool force);
    // The same, filling report with what the quitter signalled and what survived. The entry's
    // listed start time goes with the pid, so a newcomer that took the pid is never quit.
    bool quitApp(pid_t pid, bool force, AppQuitter::Report* report);
    // Quits every selected entry, hidden or not; returns how many ended.
    std::size_t quitSelected(bool force);

    // The same beside the event loop (QuitQueue): the entries show QuitState::quitting at once
    // and leave as their apps end; one that does not end stays, selected as it was, with
    // QuitState::stillRunning. A request for an entry already being quit is refused (false),
    // and so is one with nothing to quit. done, when given, hears every outcome once all are
    // known.
    using QuitDone = std::function<void(const std::vector<QuitQueue::Outcome>&)>;
    bool requestQuit(pid_t pid, bool force, QuitDone done = {});
    bool requestQuitSelected(bool force, QuitDone done = {});
    [[nodiscard]] bool isQuitting() const { return !quitQueue_->isIdle(); }

private:
    // The selected entries a bulk quit takes, after the settings on disk are taken in.
    std::vector<AppInfo> selectedForQuit();
    void notify(AppListProperty property, std::optional<ListAnimation> animation = std::nullopt);
    [[nodiscard]] bool matchesSearch(const AppInfo& record) const;
    AppInfo* findApp(pid_t pid);
    [[nodiscard]] std::optional<std::uint64_t> listedStartTime(pid_t pid) const;
    void playQuitSound();
    bool enqueueQuit(std::vector<QuitQueue::Target> targets, bool force, QuitDone done);
    void settleQuit(const QuitQueue::Outcome& outcome, bool& soundPlayed);
    void setQuitState(pid_t pid, std::optional<std::uint64_t> startTime, QuitState state);
    void forgetQuitStatesOfGoneApps();
    void stampQuitStates(std::vector<AppInfo>& records) const;

    std::vector<AppInfo> apps_;
    std::vector<AppInfo> backgroundApps_;
    std::string searchText_;
    std::shared_ptr<AppSettings> settings_;
    std::unique_ptr<ProcessMonitor> processMonitor_;
    // Shared with the queue, which may outlive a model dropped from inside its own callback.
    std::shared_ptr<AppQuitter> appQuitter_;
    std::unique_ptr<ResourceMonitor> resourceMonitor_;
    SoundPlayer soundPlayer_;
    std::shared_ptr<Timer> pollingTimer_;

    std::shared_ptr<TimerScheduler> scheduler_;
    std::shared_ptr<const Collator> collator_;
    std::shared_ptr<QuitQueue> quitQueue_;
    // By pid, with the start time the quit was asked for: a newcomer under a reused pid shows
    // nothing of it.
    struct QuitMark {
        QuitState state = QuitState::none;
        std::optional<std::uint64_t> startTime;
    };
    std::unordered_map<pid_t, QuitMark> quitStates_;
    ObserverList<const AppListChange&> observers_;
};

} // namespace corvane
