#pragma once

#include <chrono>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvane {

// Which windows have left a _NET_WM_PING unanswered for too long: the way desktops tell an app
// that hangs. A window gets its next ping only once it has answered the last one, so a hung one
// is not flooded; it counts as hung once its open ping is older than hangAfter.
class PingTracker {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds hangAfter { 5 };

    // Of the windows that take pings, those to ping now (none open); each is noted as pinged.
    // Windows no longer given are forgotten.
    std::vector<std::uint32_t> due(const std::vector<std::uint32_t>& windows, Clock::time_point now);
    void answered(std::uint32_t window);
    [[nodiscard]] bool isHung(std::uint32_t window, Clock::time_point now) const;
    void reset() { sent_.clear(); }

private:
    std::unordered_map<std::uint32_t, Clock::time_point> sent_; // windows with an open ping
};

} // namespace corvane
