#pragma once

#include "shortcuts/carbon_keys.h"
#include "shortcuts/shortcut_backend.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane {

// A desktop that grants every combination except those another program holds; a test presses
// what it holds. Shared state so the test keeps a view after handing the back end over.
class FakeShortcutBackend final : public ShortcutBackend {
public:
    struct State {
        ShortcutBackend::Events events;
        std::map<std::string, KeyCombination> held;
        std::set<std::pair<std::int64_t, std::int64_t>> takenByOthers;
        std::vector<std::string> bindLog; // "name=code/mods" or "name=none"
        std::optional<std::string> unavailableReason;

        // A system-wide press of the combination: fires the name holding it, if any.
        bool press(const KeyCombination& combination)
        {
            for (const auto& [name, held] : held) {
                if (held == combination) {
                    events.pressed(name);
                    return true;
                }
            }
            return false;
        }
    };

    explicit FakeShortcutBackend(std::shared_ptr<State> state)
        : state_(std::move(state))
    {
    }

    void setEvents(Events events) override { state_->events = std::move(events); }

    ShortcutStatus bind(const std::string& name, const std::optional<KeyCombination>& combination) override
    {
        state_->held.erase(name);
        state_->bindLog.push_back(name + "="
            + (combination
                    ? std::to_string(combination->carbonKeyCode) + "/" + std::to_string(combination->carbonModifiers)
                    : std::string("none")));
        if (state_->unavailableReason) {
            return { ShortcutStatus::State::unavailable, *state_->unavailableReason };
        }
        if (!combination) {
            return {};
        }
        if (state_->takenByOthers.count({ combination->carbonKeyCode, combination->carbonModifiers })) {
            return { ShortcutStatus::State::conflict, shortcutText(*combination) };
        }
        state_->held[name] = *combination;
        return { ShortcutStatus::State::active, {} };
    }

private:
    std::shared_ptr<State> state_;
};

} // namespace corvane
