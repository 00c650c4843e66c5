#include "shortcuts/defaults_global_shortcuts.h"

#include "shortcuts/carbon_keys.h"
#include "shortcuts/stored_shortcut.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace corvane {

DefaultsGlobalShortcuts::DefaultsGlobalShortcuts(DefaultsDatabase& defaults, std::unique_ptr<ShortcutBackend> backend)
    : defaults_(defaults)
    , backend_(std::move(backend))
{
    // The back end may outlive a press in flight on its own queue; the events check liveness.
    std::weak_ptr<bool> alive = alive_;
    backend_->setEvents({
        [this, alive](const std::string& name) {
            if (!alive.expired()) {
                fire(name);
            }
        },
        [this, alive](const std::string& name, const ShortcutStatus& status) {
            if (!alive.expired()) {
                statusChanged(name, status);
            }
        },
        [this, alive](const std::string& name, const std::optional<KeyCombination>& combination) {
            if (!alive.expired()) {
                combinationChanged(name, combination);
            }
        },
    });
}

DefaultsGlobalShortcuts::~DefaultsGlobalShortcuts()
{
    alive_.reset();
    // Release the grabs while the back end still exists.
    for (auto& [name, entry] : entries_) {
        if (entry.combination) {
            backend_->bind(name, std::nullopt);
        }
    }
}

DefaultsGlobalShortcuts::Entry& DefaultsGlobalShortcuts::entry(const std::string& name) const
{
    auto found = entries_.find(name);
    if (found != entries_.end()) {
        return found->second;
    }
    Entry& created = entries_[name];
    created.combination = storedCombination(name);
    bind(name, created);
    return created;
}

std::optional<KeyCombination> DefaultsGlobalShortcuts::storedCombination(const std::string& name) const
{
    const auto stored = defaults_.stringForKey(storedShortcutKey(name));
    return stored ? decodeStoredShortcut(*stored) : std::nullopt;
}

void DefaultsGlobalShortcuts::adoptStoredCombinations()
{
    std::vector<std::string> changed;
    for (auto& [name, entry] : entries_) {
        auto stored = storedCombination(name);
        if (stored) {
            stored->carbonModifiers &= carbon_modifiers::all;
        }
        if (stored != entry.combination) {
            entry.combination = stored;
            changed.push_back(name);
        }
    }
    // Bound after all are read, so that two names that swapped keys do not see a conflict.
    for (const std::string& name : changed) {
        bind(name, entries_.at(name));
    }
    for (const std::string& name : changed) {
        observers_.notify(name);
        rebindDuplicates(name);
    }
}

void DefaultsGlobalShortcuts::bind(const std::string& name, Entry& entry) const
{
    entry.duplicate = entry.combination && std::any_of(entries_.begin(), entries_.end(), [&](const auto& other) {
        return other.first != name && other.second.combination == entry.combination && !other.second.duplicate;
    });
    if (entry.duplicate) {
        // One key cannot do two things: the name that had it first keeps it.
        backend_->bind(name, std::nullopt);
        entry.status = { ShortcutStatus::State::conflict, shortcutText(*entry.combination) };
        return;
    }
    if (entry.combination && !carbonKeyForCode(entry.combination->carbonKeyCode)) {
        // Kept as stored: the same settings may come back to a keyboard layout that has it.
        backend_->bind(name, std::nullopt);
        entry.status = { ShortcutStatus::State::unavailable, "This key does not exist on this keyboard." };
        return;
    }
    entry.status = backend_->bind(name, entry.combination);
}

Subscription DefaultsGlobalShortcuts::onKeyDown(const std::string& name, std::function<void()> handler)
{
    return entry(name).handlers.subscribe(std::move(handler));
}

std::optional<KeyCombination> DefaultsGlobalShortcuts::combination(const std::string& name) const
{
    return entry(name).combination;
}

void DefaultsGlobalShortcuts::setCombination(const std::string& name, std::optional<KeyCombination> combination)
{
    Entry& current = entry(name);
    if (combination) {
        combination->carbonModifiers &= carbon_modifiers::all;
    }
    if (combination == current.combination) {
        return;
    }
    // The database has no removal; an empty text does not decode, so it reads as no shortcut.
    // A failed write still keeps the value for this run (the database says so itself).
    defaults_.setString(storedShortcutKey(name), combination ? encodeStoredShortcut(*combination) : std::string());
    current.combination = combination;
    bind(name, current);
    observers_.notify(name);
    rebindDuplicates(name);
}

void DefaultsGlobalShortcuts::rebindDuplicates(const std::string& changed)
{
    for (auto& [name, entry] : entries_) {
        if (name != changed && entry.duplicate) {
            const ShortcutStatus before = entry.status;
            bind(name, entry);
            if (entry.status != before) {
                const std::string key = name;
                observers_.notify(key);
            }
        }
    }
}

ShortcutStatus DefaultsGlobalShortcuts::status(const std::string& name) const
{
    return entry(name).status;
}

Subscription DefaultsGlobalShortcuts::observe(std::function<void(const std::string& name)> observer)
{
    return observers_.subscribe(std::move(observer));
}

bool DefaultsGlobalShortcuts::dispatchKeyPress(const KeyCombination& pressed)
{
    const KeyCombination normalized { pressed.carbonKeyCode, pressed.carbonModifiers & carbon_modifiers::all };
    for (auto& [name, entry] : entries_) {
        if (entry.combination == normalized && entry.status.state == ShortcutStatus::State::active) {
            const std::string key = name; // a handler may create names
            fire(key);
            return true;
        }
    }
    return false;
}

void DefaultsGlobalShortcuts::fire(const std::string& name)
{
    const auto found = entries_.find(name);
    if (found != entries_.end()) {
        found->second.handlers.notify();
    }
}

void DefaultsGlobalShortcuts::combinationChanged(
    const std::string& name, const std::optional<KeyCombination>& combination)
{
    // Only names in use: the desktop may remember actions of an older version.
    if (entries_.count(name)) {
        setCombination(name, combination);
    }
}

void DefaultsGlobalShortcuts::statusChanged(const std::string& name, const ShortcutStatus& status)
{
    const auto found = entries_.find(name);
    if (found == entries_.end() || found->second.status == status) {
        return;
    }
    found->second.status = status;
    observers_.notify(name);
}

} // namespace corvane
