#include "qt/qt_timer_scheduler.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace corvane {
namespace {

using namespace std::chrono_literals;

constexpr auto tick = 5ms;
constexpr int waitLimitMs = 5000;

class QtTimerSchedulerTest : public ::testing::Test {
protected:
    // Proof that the event loop has served `ticks` intervals, without sleeping for a fixed time.
    bool waitForTicks(int ticks)
    {
        int seen = 0;
        const auto probe = scheduler.scheduleRepeating(tick, [&seen] { ++seen; });
        return QTest::qWaitFor([&] { return seen >= ticks; }, waitLimitMs);
    }

    int argc = 1;
    char name[16] = "timer_test";
    char* argv[1] = { name };
    QCoreApplication app { argc, argv };
    QtTimerScheduler scheduler;
};

TEST_F(QtTimerSchedulerTest, FiresRepeatedlyOnTheSchedulingThread)
{
    QThread worker;
    worker.start();
    QObject context;
    context.moveToThread(&worker);

    std::atomic<int> fired = 0;
    std::atomic<bool> elsewhere = false;
    std::shared_ptr<Timer> timer;
    QMetaObject::invokeMethod(
        &context,
        [&] {
            timer = scheduler.scheduleRepeating(tick, [&] {
                elsewhere = elsewhere || QThread::currentThread() != &worker;
                ++fired;
            });
        },
        Qt::BlockingQueuedConnection);

    EXPECT_TRUE(QTest::qWaitFor([&] { return fired >= 3; }, waitLimitMs));
    EXPECT_FALSE(elsewhere);
    QThread* const testThread = QThread::currentThread();
    QMetaObject::invokeMethod(
        &context,
        [&] {
            timer.reset();
            context.moveToThread(testThread);
        },
        Qt::BlockingQueuedConnection);
    worker.quit();
    worker.wait();
}

TEST_F(QtTimerSchedulerTest, StoppingReleasesTheCallbackAndNoFiringFollows)
{
    enum class Stop { invalidate, dropHandle };
    struct Case {
        Stop stop;
        bool fromInsideCallback;
    };
    const Case cases[] = {
        { Stop::invalidate, false },
        { Stop::dropHandle, false },
        { Stop::invalidate, true },
        { Stop::dropHandle, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            ::testing::Message() << "drop=" << (c.stop == Stop::dropHandle) << " inside=" << c.fromInsideCallback);
        int fired = 0;
        auto captured = std::make_shared<int>(0);
        const std::weak_ptr<int> capturedWatch = captured;
        std::shared_ptr<Timer> timer;
        const auto stop = [&] {
            if (c.stop == Stop::invalidate) {
                timer->invalidate();
            } else {
                timer.reset();
            }
        };
        timer = scheduler.scheduleRepeating(tick, [&, captured = std::move(captured)] {
            ++*captured;
            ++fired;
            if (c.fromInsideCallback) {
                stop();
            }
        });
        ASSERT_TRUE(timer->isValid());
        ASSERT_TRUE(QTest::qWaitFor([&] { return fired >= 1; }, waitLimitMs));
        if (!c.fromInsideCallback) {
            stop();
        }
        if (timer) {
            EXPECT_FALSE(timer->isValid());
        }
        const int firedAtStop = fired;
        EXPECT_TRUE(capturedWatch.expired()) << "the callback's captures are still held";
        ASSERT_TRUE(waitForTicks(3));
        EXPECT_EQ(fired, firedAtStop);
        if (c.fromInsideCallback) {
            EXPECT_EQ(fired, 1);
        }
    }
}

TEST_F(QtTimerSchedulerTest, CallbackHoldingItsOwnerWeaklyDoesNothingOnceTheOwnerIsGone)
{
    struct Owner {
        int work = 0;
    };
    auto owner = std::make_shared<Owner>();
    int calls = 0;
    const auto timer = scheduler.scheduleRepeating(tick, [&calls, weakOwner = std::weak_ptr<Owner>(owner)] {
        ++calls;
        if (const auto alive = weakOwner.lock()) {
            ++alive->work;
        }
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner->work >= 2; }, waitLimitMs));
    const std::weak_ptr<Owner> ownerWatch = owner;
    owner.reset();
    EXPECT_TRUE(ownerWatch.expired()) << "the timer keeps its owner alive";
    const int callsAtRelease = calls;
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls >= callsAtRelease + 2; }, waitLimitMs));
}

} // namespace
} // namespace corvane
