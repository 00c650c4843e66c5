#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace corvane {

// Keeps an observer registered for as long as its owner holds it. Dropping (or resetting)
// the subscription ends the observation; no explicit unregister call exists to forget.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::shared_ptr<void> token)
        : token_(std::move(token))
    {
    }

    void reset() { token_.reset(); }
    explicit operator bool() const { return token_ != nullptr; }

private:
    std::shared_ptr<void> token_;
};

// A list of observers that each hold a Subscription. Notification works on a snapshot, so an
// observer may subscribe, unsubscribe or drop others while being notified.
template <typename... Args> class ObserverList {
public:
    using Callback = std::function<void(Args...)>;

    Subscription subscribe(Callback callback)
    {
        auto holder = std::make_shared<Callback>(std::move(callback));
        std::erase_if(observers_, [](const std::weak_ptr<Callback>& weak) { return weak.expired(); });
        observers_.push_back(holder);
        return Subscription(std::move(holder));
    }

    void notify(Args... args) const
    {
        const auto snapshot = observers_;
        for (const auto& weak : snapshot) {
            if (auto callback = weak.lock()) {
                (*callback)(args...);
            }
        }
    }

    [[nodiscard]] std::size_t size() const
    {
        return static_cast<std::size_t>(std::count_if(
            observers_.begin(), observers_.end(), [](const std::weak_ptr<Callback>& weak) { return !weak.expired(); }));
    }

private:
    std::vector<std::weak_ptr<Callback>> observers_;
};

} // namespace corvane
