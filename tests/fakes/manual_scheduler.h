#pragma once

#include "ports/timer.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace corvane::testing {

// Timers that fire only when the test advances the fake clock.
class ManualScheduler final : public TimerScheduler {
public:
    class ManualTimer final : public Timer {
    public:
        ManualTimer(double interval, double firstFire, std::function<void()> callback)
            : interval(interval)
            , nextFire(firstFire)
            , callback(std::move(callback))
        {
        }
        void invalidate() override { valid = false; }
        [[nodiscard]] bool isValid() const override { return valid; }

        double interval;
        double nextFire;
        std::function<void()> callback;
        bool valid = true;
    };

    [[nodiscard]] std::shared_ptr<Timer> scheduleRepeating(
        std::chrono::duration<double> interval, std::function<void()> callback) override
    {
        auto timer = std::make_shared<ManualTimer>(interval.count(), now + interval.count(), std::move(callback));
        timers.push_back(timer);
        return timer;
    }

    // Moves the clock forward, firing every due timer in time order.
    void advance(double seconds)
    {
        const double target = now + seconds;
        for (;;) {
            std::shared_ptr<ManualTimer> next;
            for (const auto& timer : timers) {
                if (timer->valid && timer->nextFire <= target && (!next || timer->nextFire < next->nextFire)) {
                    next = timer;
                }
            }
            if (!next) {
                break;
            }
            now = next->nextFire;
            next->nextFire += next->interval;
            next->callback();
        }
        now = target;
    }

    [[nodiscard]] std::size_t validTimerCount() const
    {
        return static_cast<std::size_t>(
            std::count_if(timers.begin(), timers.end(), [](const auto& timer) { return timer->valid; }));
    }

    double now = 0.0;
    std::vector<std::shared_ptr<ManualTimer>> timers;
};

} // namespace corvane::testing
