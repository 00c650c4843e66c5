#include "autoquit/activity_tracker.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace corvane {

ActivityTracker::ActivityTracker(std::shared_ptr<Workspace> workspace, Clock clock)
    : workspace_(std::move(workspace))
    , clock_(std::move(clock))
{
}

void ActivityTracker::startTracking()
{
    if (observer_) {
        return;
    }
    if (const auto frontmost = workspace_->frontmostApplication()) {
        if (const auto bundleId = frontmost->bundleIdentifier()) {
            lastActiveTime[*bundleId] = clock_();
        }
    }
    observer_ = workspace_->onApplicationActivated(
        [weak = std::weak_ptr<ActivityTracker*>(self_)](const PlatformApplicationPtr& app) {
            if (const auto self = weak.lock()) {
                (*self)->recordActivation(app);
            }
        });
}

void ActivityTracker::recordActivation(const PlatformApplicationPtr& app)
{
    if (!app) {
        return;
    }
    if (const auto bundleId = app->bundleIdentifier()) {
        lastActiveTime[*bundleId] = clock_();
    }
}

std::vector<std::string> ActivityTracker::idleApps(double threshold) const
{
    using Duration = std::chrono::system_clock::duration;
    // Thresholds beyond half the clock's range are reached by no real time stamp; clamping
    // keeps the cutoff arithmetic free of overflow.
    const double limit = std::chrono::duration<double>(Duration::max()).count() / 2;
    if (std::isnan(threshold) || threshold > limit) {
        return {};
    }
    threshold = std::max(threshold, -limit);
    const auto cutoff = clock_() - std::chrono::duration_cast<Duration>(std::chrono::duration<double>(threshold));

    std::vector<std::string> idle;
    for (const auto& [bundleId, stamp] : lastActiveTime) {
        if (stamp < cutoff) {
            idle.push_back(bundleId);
        }
    }
    return idle;
}

} // namespace corvane
