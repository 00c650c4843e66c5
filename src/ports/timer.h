#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace corvane {

// A repeating timer that fires on the thread that scheduled it until it is invalidated.
// Owners capture themselves weakly in the callback, so a firing after the owner is gone
// does nothing.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void invalidate() = 0;
    [[nodiscard]] virtual bool isValid() const = 0;
};

class TimerScheduler {
public:
    virtual ~TimerScheduler() = default;
    [[nodiscard]] virtual std::shared_ptr<Timer> scheduleRepeating(
        std::chrono::duration<double> interval, std::function<void()> callback)
        = 0;
};

} // namespace corvane
