#pragma once

#include "ports/timer.h"

namespace corvane {

// Repeating timers over QTimer. A timer fires on the thread that scheduled it, which must run a Qt
// event loop. The returned handle owns the timer: invalidate() stops it and releases the callback
// with everything it captured, and dropping the last handle stops it as well, so a forgotten timer
// never fires into a dead owner. Both are safe from inside the timer's own callback. Invalidate and
// drop handles on the scheduling thread.
class QtTimerScheduler final : public TimerScheduler {
public:
    [[nodiscard]] std::shared_ptr<Timer> scheduleRepeating(
        std::chrono::duration<double> interval, std::function<void()> callback) override;
};

} // namespace corvane
