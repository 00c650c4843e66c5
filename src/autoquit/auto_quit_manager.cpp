#include "autoquit/auto_quit_manager.h"

#include "autoquit/known_apps.h"

#include <charconv>
#include <chrono>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace corvane {
namespace {

// Seconds since 1970 with their fraction, in the shortest text that reads back as the same
// double, so successive identifiers for one app differ.
std::string secondsSince1970Text(std::chrono::system_clock::time_point now)
{
    // Whole seconds and the fraction apart: nanoseconds since 1970 do not fit a double exactly.
    const auto sinceEpoch = now.time_since_epoch();
    const auto whole = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    const double seconds
        = static_cast<double>(whole.count()) + std::chrono::duration<double>(sinceEpoch - whole).count();
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    if (error != std::errc {}) {
        return "0.0";
    }
    std::string text(buffer, end);
    if (text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

} // namespace

AutoQuitManager::AutoQuitManager(std::shared_ptr<AppSettings> settings, std::shared_ptr<Workspace> workspace,
    AppQuitter appQuitter, ResourceMonitor resourceMonitor, std::shared_ptr<TimerScheduler> scheduler,
    std::shared_ptr<NotificationCenter> notificationCenter, Clock clock)
    : settings(std::move(settings))
    , activityTracker(workspace, clock)
    , appQuitter(std::move(appQuitter))
    , resourceMonitor(std::move(resourceMonitor))
    , workspace_(std::move(workspace))
    , scheduler_(std::move(scheduler))
    , notificationCenter_(std::move(notificationCenter))
    , clock_(std::move(clock))
    , quitQueue_(std::make_shared<QuitQueue>(std::make_shared<const AppQuitter>(this->appQuitter), scheduler_))
{
}

AutoQuitManager::~AutoQuitManager()
{
    if (checkTimer_) {
        checkTimer_->invalidate();
    }
}

std::int64_t AutoQuitManager::effectiveMinutes(std::int64_t storedMinutes)
{
    if (storedMinutes < 1) {
        return fallbackMinutes;
    }
    if (storedMinutes > std::numeric_limits<std::int64_t>::max() / 60) {
        return maximumMinutes;
    }
    return storedMinutes;
}

void AutoQuitManager::start()
{
    if (checkTimer_) {
        checkTimer_->invalidate();
        checkTimer_.reset();
    }
    checkTimer_
        = scheduler_->scheduleRepeating(std::chrono::duration<double>(checkInterval), [weak = weak_from_this()] {
              if (const auto self = weak.lock()) {
                  self->checkAndQuitIdleApps();
              }
          });
}

void AutoQuitManager::checkAndQuitIdleApps()
{
    // Protection and the switch itself as stored now, not as read at the last change.
    settings->reloadFromStore();
    if (!settings->autoQuitEnabled()) {
        return;
    }
    const std::int64_t minutes = effectiveMinutes(settings->autoQuitMinutes());
    const std::int64_t thresholdSeconds = minutes * 60;

    const auto idleList = activityTracker.idleApps(static_cast<double>(thresholdSeconds));
    if (idleList.empty()) {
        return;
    }
    const std::unordered_set<std::string> idle(idleList.begin(), idleList.end());

    const auto fileManager = workspace_->defaultFileManagerIdentifier();
    std::vector<PlatformApplicationPtr> candidates;
    for (auto& app : workspace_->runningApplications()) {
        if (app && app->activationPolicy() == ActivationPolicy::regular) {
            candidates.push_back(std::move(app));
        }
    }

    std::vector<QuitQueue::Target> targets;
    std::unordered_map<pid_t, std::string> names;
    for (const auto& candidate : candidates) {
        const auto bundleId = candidate->bundleIdentifier();
        if (!bundleId || !idle.contains(*bundleId)) {
            continue;
        }
        if (settings->neverQuitMusicApps() && musicAppBundleIdentifiers().contains(*bundleId)) {
            continue;
        }
        // Corvane never quits itself: on this desktop its settings window makes it a regular app.
        if (isFileManager(*bundleId, fileManager) || *bundleId == corvaneBundleIdentifier) {
            continue;
        }
        if (settings->neverQuitApps().contains(*bundleId)) {
            continue;
        }
        const pid_t pid = candidate->processIdentifier();
        if (const auto known = KnownAppInfo::lookup(bundleId)) {
            if (known->idleBehavior == IdleBehavior::neverQuit) {
                continue;
            }
            if (known->idleBehavior == IdleBehavior::cautious) {
                const auto usage = resourceMonitor.sampleProcess(pid);
                if (usage && usage->cpuPercent >= busyCpuPercent) {
                    continue;
                }
            }
        }
        auto name = candidate->localizedName();
        if (!name || name->empty()) {
            name = bundleId;
        }

        // Identity is checked again at the moment of asking: the pid must still belong to an
        // application with the candidate's bundle identifier; the quit then asks that very
        // process (its start time), which the queue does before enqueue returns.
        const auto app = appQuitter.lookupApp(pid);
        if (!app || app->processIdentifier() != pid || app->bundleIdentifier() != bundleId) {
            continue;
        }
        targets.push_back({ pid, app->mainProcessStartTime() });
        names[pid] = *name;
    }
    if (!targets.empty()) {
        const std::weak_ptr<AutoQuitManager> weak = weak_from_this();
        quitQueue_->enqueue(std::move(targets), false,
            [weak, names = std::move(names), minutes](const QuitQueue::Outcome& outcome) {
                const auto self = weak.lock();
                const auto name = names.find(outcome.pid);
                if (self && outcome.ended && name != names.end()) {
                    self->sendAutoQuitNotification(name->second, minutes);
                }
            },
            {});
    }

    std::unordered_set<std::string> running;
    for (const auto& candidate : candidates) {
        if (auto bundleId = candidate->bundleIdentifier()) {
            running.insert(std::move(*bundleId));
        }
    }
    std::erase_if(
        activityTracker.lastActiveTime, [&running](const auto& entry) { return !running.contains(entry.first); });
}

void AutoQuitManager::sendAutoQuitNotification(const std::string& appName, std::int64_t minutes)
{
    NotificationRequest request;
    request.identifier = "autoQuit-" + appName + "-" + secondsSince1970Text(clock_());
    request.title = notificationTitle;
    request.bodyKey = notificationBodyKey;
    request.bodyArguments = { appName, minutes };
    request.playSound = false;
    notificationCenter_->add(request);
}

} // namespace corvane
