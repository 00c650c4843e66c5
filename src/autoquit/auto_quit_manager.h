#pragma once

#include "autoquit/activity_tracker.h"
#include "ports/notification_center.h"
#include "ports/timer.h"
#include "ports/workspace.h"
#include "quit/app_quitter.h"
#include "quit/quit_queue.h"
#include "sampling/resource_monitor.h"
#include "settings/app_settings.h"

#include <cstdint>
#include <memory>
#include <string>

namespace corvane {

// Once a minute, asks regular apps that have not been activated for the chosen number of
// minutes to quit gracefully, unless a protection rule holds, and posts a notification for
// each one that exited. Never force-quits and never signals.
//
// Create it with std::make_shared: the check timer holds the manager weakly and does nothing
// for a manager that no shared_ptr owns.
class AutoQuitManager final : public std::enable_shared_from_this<AutoQuitManager> {
public:
    using Clock = ActivityTracker::Clock;

    static constexpr double checkInterval = 60.0; // seconds
    static constexpr double busyCpuPercent = 3.0; // cautious apps at or above it are spared
    static constexpr std::int64_t fallbackMinutes = 5; // for a stored value below 1
    static constexpr std::int64_t maximumMinutes = 480; // for a value whose seconds overflow
    static constexpr const char* notificationTitle = "Corvane";
    static constexpr const char* notificationBodyKey = "auto_quit_notification %@ %lld";

    AutoQuitManager(std::shared_ptr<AppSettings> settings, std::shared_ptr<Workspace> workspace, AppQuitter appQuitter,
        ResourceMonitor resourceMonitor, std::shared_ptr<TimerScheduler> scheduler,
        std::shared_ptr<NotificationCenter> notificationCenter, Clock clock);
    ~AutoQuitManager();

    AutoQuitManager(const AutoQuitManager&) = delete;
    AutoQuitManager& operator=(const AutoQuitManager&) = delete;

    const std::shared_ptr<AppSettings> settings;
    ActivityTracker activityTracker;
    const AppQuitter appQuitter;
    // Separate from the app list's monitor and never pruned.
    ResourceMonitor resourceMonitor;

    // Replaces any running check timer; the first check runs one interval later.
    void start();
    void checkAndQuitIdleApps();
    void sendAutoQuitNotification(const std::string& appName, std::int64_t minutes);

    [[nodiscard]] const std::shared_ptr<Timer>& checkTimer() const { return checkTimer_; }

    // The stored autoQuitMinutes as the check uses it: below 1 would make every tracked app
    // idle at once, and a product with 60 that overflows cannot be a threshold.
    [[nodiscard]] static std::int64_t effectiveMinutes(std::int64_t storedMinutes);

private:
    std::shared_ptr<Workspace> workspace_;
    std::shared_ptr<TimerScheduler> scheduler_;
    std::shared_ptr<NotificationCenter> notificationCenter_;
    Clock clock_;
    std::shared_ptr<Timer> checkTimer_;
    // The quits of each check run beside the event loop, as the popup's do.
    std::shared_ptr<QuitQueue> quitQueue_;
};

} // namespace corvane
