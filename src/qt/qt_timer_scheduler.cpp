#include "qt/qt_timer_scheduler.h"

#include <QThread>
#include <QTimer>
#include <climits>
#include <cmath>

namespace corvane {

namespace {

using namespace std::chrono_literals;

// QTimer counts whole milliseconds in an int, and a zero interval would run on every pass of the
// event loop; NaN must not reach the conversion.
std::chrono::milliseconds toTimerInterval(std::chrono::duration<double> interval)
{
    const double ms = interval.count() * 1000.0;
    if (!(ms >= 1.0)) {
        return 1ms;
    }
    if (ms >= static_cast<double>(INT_MAX)) {
        return std::chrono::milliseconds(INT_MAX);
    }
    return std::chrono::milliseconds(std::llround(ms));
}

// Shared by the handle and the timeout connection, so that it outlives a handle that dies inside
// its own callback.
struct TimerState {
    std::function<void()> callback;
    int firingDepth = 0; // above zero while the callback runs (nested event loops nest it)
};

class QtTimer final : public Timer {
public:
    QtTimer(std::chrono::milliseconds interval, std::function<void()> callback)
        : state_(std::make_shared<TimerState>(TimerState { std::move(callback) }))
        , timer_(new QTimer)
    {
        timer_->setInterval(interval);
        QObject::connect(timer_, &QTimer::timeout, timer_, [state = state_] {
            if (!state->callback) {
                return;
            }
            // A copy keeps the captures alive if the callback invalidates or drops this timer.
            const std::function<void()> callback = state->callback;
            ++state->firingDepth;
            callback();
            --state->firingDepth;
        });
        timer_->start();
    }

    ~QtTimer() override
    {
        Q_ASSERT(QThread::currentThread() == timer_->thread());
        timer_->stop();
        state_->callback = nullptr;
        if (state_->firingDepth > 0) {
            // Still inside its timeout signal: deleting the sender now would pull it from under Qt.
            timer_->deleteLater();
        } else {
            delete timer_;
        }
    }

    Q_DISABLE_COPY_MOVE(QtTimer)

    void invalidate() override
    {
        timer_->stop();
        state_->callback = nullptr;
    }

    [[nodiscard]] bool isValid() const override { return static_cast<bool>(state_->callback); }

private:
    std::shared_ptr<TimerState> state_;
    QTimer* timer_; // owned; see the destructor for why not a unique_ptr
};

} // namespace

std::shared_ptr<Timer> QtTimerScheduler::scheduleRepeating(
    std::chrono::duration<double> interval, std::function<void()> callback)
{
    return std::make_shared<QtTimer>(toTimerInterval(interval), std::move(callback));
}

} // namespace corvane
