#pragma once

#include "core/subscription.h"
#include "ports/workspace.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane {

// Remembers, per bundle identifier, when each application last became the active one.
// Activation is the only activity: an app that stays frontmost keeps the time of its activation.
// Time stamps are wall-clock dates, so changing the system clock ages or rejuvenates them. An
// activation is stamped when the workspace tells of it: for a window that had just appeared,
// a few seconds late, which idle thresholds of minutes do not notice.
class ActivityTracker final {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    using TimeStamps = std::unordered_map<std::string, std::chrono::system_clock::time_point>;

    ActivityTracker(std::shared_ptr<Workspace> workspace, Clock clock);

    ActivityTracker(const ActivityTracker&) = delete;
    ActivityTracker& operator=(const ActivityTracker&) = delete;

    // Replaced by the auto-quit check with the entries of apps still running; the tracker
    // itself never removes entries.
    TimeStamps lastActiveTime;

    // Seeds the frontmost app and starts observing activations; a second call does nothing.
    void startTracking();
    [[nodiscard]] bool isTracking() const { return static_cast<bool>(observer_); }

    // Identifiers whose time stamp is strictly earlier than now minus threshold seconds.
    [[nodiscard]] std::vector<std::string> idleApps(double threshold) const;

private:
    void recordActivation(const PlatformApplicationPtr& app);

    std::shared_ptr<Workspace> workspace_;
    Clock clock_;
    Subscription observer_;
    // The activation handler holds only a weak reference to this, so it does nothing once the
    // tracker is gone, whatever a workspace does with the subscription.
    std::shared_ptr<ActivityTracker*> self_ = std::make_shared<ActivityTracker*>(this);
};

} // namespace corvane
