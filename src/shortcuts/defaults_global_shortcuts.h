#pragma once

#include "core/subscription.h"
#include "ports/defaults_database.h"
#include "ports/global_shortcuts.h"
#include "shortcuts/shortcut_backend.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace corvane {

// The shortcut package over one desktop back end: combinations live in the defaults database
// in the stored form, handlers and observers here. The database and the back end are the
// only sources of truth: a read never writes, and an entry that does not decode stays as it
// is until the user records a new combination.
class DefaultsGlobalShortcuts final : public GlobalShortcuts {
public:
    DefaultsGlobalShortcuts(DefaultsDatabase& defaults, std::unique_ptr<ShortcutBackend> backend);
    ~DefaultsGlobalShortcuts() override;
    DefaultsGlobalShortcuts(const DefaultsGlobalShortcuts&) = delete;
    DefaultsGlobalShortcuts& operator=(const DefaultsGlobalShortcuts&) = delete;

    Subscription onKeyDown(const std::string& name, std::function<void()> handler) override;
    [[nodiscard]] std::optional<KeyCombination> combination(const std::string& name) const override;
    void setCombination(const std::string& name, std::optional<KeyCombination> combination) override;
    void adoptStoredCombinations() override;
    [[nodiscard]] ShortcutStatus status(const std::string& name) const override;
    Subscription observe(std::function<void(const std::string& name)> observer) override;
    bool dispatchKeyPress(const KeyCombination& pressed) override;

private:
    struct Entry {
        std::optional<KeyCombination> combination;
        ShortcutStatus status;
        // In conflict with another of our own names, which holds the same combination.
        bool duplicate = false;
        ObserverList<> handlers;
    };

    // A name is created on first use: its stored combination is read and bound then.
    Entry& entry(const std::string& name) const;
    std::optional<KeyCombination> storedCombination(const std::string& name) const;
    void bind(const std::string& name, Entry& entry) const;
    // After a name let go of a combination, a name that waited for it may take it.
    void rebindDuplicates(const std::string& changed);
    void fire(const std::string& name);
    void statusChanged(const std::string& name, const ShortcutStatus& status);
    void combinationChanged(const std::string& name, const std::optional<KeyCombination>& combination);

    DefaultsDatabase& defaults_;
    std::unique_ptr<ShortcutBackend> backend_;
    // Creating a name on a read binds it; the names are fixed and few.
    mutable std::map<std::string, Entry> entries_;
    ObserverList<const std::string&> observers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace corvane
