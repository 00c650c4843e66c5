#include "quit/quit_queue.h"

#include <algorithm>
#include <utility>

namespace corvane {

QuitQueue::QuitQueue(std::shared_ptr<const AppQuitter> quitter, std::shared_ptr<TimerScheduler> scheduler)
    : quitter_(quitter)
    , scheduler_(std::move(scheduler))
{
}

QuitQueue::~QuitQueue()
{
    if (timer_)
        timer_->invalidate();
}

void QuitQueue::enqueue(std::vector<Target> targets, bool force, OnOutcome onOutcome, OnDone onDone)
{
    Request request;
    request.runs.resize(targets.size());
    request.outcomes.resize(targets.size());
    request.targets = std::move(targets);
    request.force = force;
    request.onOutcome = std::move(onOutcome);
    request.onDone = std::move(onDone);
    requests_.push_back(std::move(request));
    pump();
}

bool QuitQueue::contains(pid_t pid) const
{
    return std::any_of(requests_.begin(), requests_.end(), [pid](const Request& request) {
        for (std::size_t i = 0; i < request.targets.size(); ++i) {
            if (request.targets[i].pid == pid && !request.outcomes[i])
                return true;
        }
        return false;
    });
}

void QuitQueue::ensureTimer()
{
    if (timer_ && timer_->isValid())
        return;
    const std::weak_ptr<QuitQueue> weak = weak_from_this();
    timer_ = scheduler_->scheduleRepeating(std::chrono::microseconds(quitter_->pollInterval), [weak] {
        if (const auto self = weak.lock())
            self->pump();
    });
}

void QuitQueue::pump()
{
    // A callback that asks for another quit only queues it; this loop takes it up.
    if (pumping_)
        return;
    // A callback may drop the last owner of this queue.
    const auto self = shared_from_this();
    pumping_ = true;
    const auto budgetEnd = quitter_->now() + startBudget;
    while (!requests_.empty()) {
        Request& request = requests_.front();
        std::vector<std::size_t> settled;
        const std::size_t parallel = request.force ? 1 : request.targets.size();
        for (std::size_t i = 0; i < request.targets.size(); ++i) {
            if (request.outcomes[i])
                continue;
            if (!request.runs[i]) {
                const auto running = static_cast<std::size_t>(std::count_if(
                    request.runs.begin(), request.runs.end(), [](const auto& run) { return run != nullptr; }));
                // Started in order, so every quit after this one waits too.
                if (running >= parallel || quitter_->now() >= budgetEnd)
                    break;
                request.runs[i] = std::make_unique<AppQuitter::Run>(
                    *quitter_, request.targets[i].pid, request.targets[i].startTime, request.force);
            }
            request.runs[i]->advance();
            if (request.runs[i]->finished()) {
                request.outcomes[i]
                    = Outcome { request.targets[i].pid, request.runs[i]->succeeded(), request.runs[i]->report() };
                request.runs[i].reset();
                settled.push_back(i);
            }
        }
        // Callbacks may queue more requests (appended, so this one stays at the front).
        const OnOutcome onOutcome = request.onOutcome;
        std::vector<Outcome> told;
        for (const std::size_t i : settled)
            told.push_back(*request.outcomes[i]);
        const bool done = std::all_of(
            request.outcomes.begin(), request.outcomes.end(), [](const auto& outcome) { return outcome.has_value(); });
        std::vector<Outcome> all;
        OnDone onDone;
        if (done) {
            for (auto& outcome : request.outcomes)
                all.push_back(std::move(*outcome));
            onDone = std::move(request.onDone);
            requests_.pop_front();
        }
        for (const Outcome& outcome : told) {
            if (onOutcome)
                onOutcome(outcome);
        }
        if (onDone)
            onDone(all);
        if (!done)
            break;
    }
    if (requests_.empty()) {
        if (timer_) {
            timer_->invalidate();
            timer_.reset();
        }
    } else {
        ensureTimer();
    }
    pumping_ = false;
}

} // namespace corvane
