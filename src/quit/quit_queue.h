#pragma once

#include "ports/timer.h"
#include "quit/app_quitter.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace corvane {

// Quits apps beside the event loop: each quit is a run of the engine that a timer advances, so
// the thread that asked never waits for an app. Requests run one after another in the order
// asked; a request asked while another runs waits its turn. The quits of one normal request
// run side by side, each waiting for its own app; those of a force request one at a time,
// because each kill round reads the whole process table. Create it with std::make_shared: the
// timer holds it weakly.
class QuitQueue final : public std::enable_shared_from_this<QuitQueue> {
public:
    struct Target {
        pid_t pid = 0;
        std::optional<std::uint64_t> startTime; // as listed: a newcomer under the pid is not quit
    };
    struct Outcome {
        pid_t pid = 0;
        bool ended = false;
        AppQuitter::Report report;
    };
    using OnOutcome = std::function<void(const Outcome&)>;
    using OnDone = std::function<void(const std::vector<Outcome>&)>;

    QuitQueue(std::shared_ptr<const AppQuitter> quitter, std::shared_ptr<TimerScheduler> scheduler);
    ~QuitQueue();
    QuitQueue(const QuitQueue&) = delete;
    QuitQueue& operator=(const QuitQueue&) = delete;

    // onOutcome hears of each target as it settles, onDone once all of them have, with every
    // outcome in the order given. Either may be null. The first steps run before this returns
    // when nothing else is running.
    void enqueue(std::vector<Target> targets, bool force, OnOutcome onOutcome, OnDone onDone);
    // Whether pid is being quit or waits for its turn.
    [[nodiscard]] bool contains(pid_t pid) const;
    [[nodiscard]] bool isIdle() const { return requests_.empty(); }

    // The first steps of a quit (the polite request, the collection of a force quit's
    // processes) that one turn of the event loop may take, so that a long batch starts over
    // several turns instead of in one long one.
    static constexpr std::chrono::milliseconds startBudget { 8 };

private:
    struct Request {
        std::vector<Target> targets;
        bool force = false;
        OnOutcome onOutcome;
        OnDone onDone;
        std::vector<std::unique_ptr<AppQuitter::Run>> runs; // parallel to targets, null until started
        std::vector<std::optional<Outcome>> outcomes;
    };

    void pump();
    void ensureTimer();

    std::shared_ptr<const AppQuitter> quitter_;
    std::shared_ptr<TimerScheduler> scheduler_;
    std::shared_ptr<Timer> timer_;
    std::deque<Request> requests_;
    bool pumping_ = false;
};

} // namespace corvane
