#pragma once

#include "ports/updater.h"

#include <string>
#include <utility>

namespace corvane::testing {

// An updater whose state the test sets; checks are counted, never run.
class FakeUpdater final : public Updater {
public:
    void checkForUpdates() override { ++checkCalls; }

    [[nodiscard]] bool canCheckForUpdates() const override { return canCheck_; }
    Subscription observeCanCheckForUpdates(std::function<void(bool)> observer) override
    {
        return canCheckObservers_.subscribe(std::move(observer));
    }
    [[nodiscard]] bool automaticallyChecksForUpdates() const override { return automatic_; }
    void setAutomaticallyChecksForUpdates(bool enabled) override
    {
        ++setAutomaticCalls;
        if (enabled != automatic_) {
            automatic_ = enabled;
            automaticObservers_.notify(enabled);
        }
    }
    Subscription observeAutomaticallyChecksForUpdates(std::function<void(bool)> observer) override
    {
        return automaticObservers_.subscribe(std::move(observer));
    }
    [[nodiscard]] std::string unavailableReason() const override { return unavailableReason_; }

    // What the updater itself would do: change its state and tell its observers.
    void setCanCheck(bool value)
    {
        canCheck_ = value;
        canCheckObservers_.notify(value);
    }
    void setUnavailableReason(std::string reason) { unavailableReason_ = std::move(reason); }
    [[nodiscard]] std::size_t canCheckObserverCount() const { return canCheckObservers_.size(); }

    int checkCalls = 0;
    int setAutomaticCalls = 0;

private:
    bool canCheck_ = false;
    bool automatic_ = false;
    std::string unavailableReason_;
    ObserverList<bool> canCheckObservers_;
    ObserverList<bool> automaticObservers_;
};

} // namespace corvane::testing
