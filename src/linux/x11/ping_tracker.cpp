#include "linux/x11/ping_tracker.h"

namespace corvane {

std::vector<std::uint32_t> PingTracker::due(const std::vector<std::uint32_t>& windows, Clock::time_point now)
{
    const std::unordered_set<std::uint32_t> given(windows.begin(), windows.end());
    std::erase_if(sent_, [&given](const auto& entry) { return !given.contains(entry.first); });
    std::vector<std::uint32_t> ping;
    for (const std::uint32_t window : given) {
        if (sent_.emplace(window, now).second) {
            ping.push_back(window);
        }
    }
    return ping;
}

void PingTracker::answered(std::uint32_t window)
{
    sent_.erase(window);
}

bool PingTracker::isHung(std::uint32_t window, Clock::time_point now) const
{
    const auto found = sent_.find(window);
    return found != sent_.end() && now - found->second >= hangAfter;
}

} // namespace corvane
