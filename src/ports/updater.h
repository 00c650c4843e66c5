#pragma once

#include "core/subscription.h"

#include <functional>
#include <string>

namespace corvane {

// The program's update service: created once at start and started at once, so automatic
// checks run from launch when they are enabled. It shows its own progress and result
// dialogs; the program only asks it to check and reads or sets its automatic-check flag.
class Updater {
public:
    virtual ~Updater() = default;

    // A check the user asked for, with its own progress and result dialogs. When updates come
    // from elsewhere it says so; during an automatic check it shows that check's progress and
    // result instead of starting another.
    virtual void checkForUpdates() = 0;

    // False while a check runs and when this build's updates are handled elsewhere (a
    // distribution package: the build has no release feed).
    [[nodiscard]] virtual bool canCheckForUpdates() const = 0;
    // Called after each change of canCheckForUpdates(), on the GUI thread.
    virtual Subscription observeCanCheckForUpdates(std::function<void(bool)> observer) = 0;

    // Whether the updater checks by itself (at most once a day); persisted by the updater
    // under its own key. Off by default.
    [[nodiscard]] virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool enabled) = 0;
    // Called after each change of automaticallyChecksForUpdates(), whoever made it.
    virtual Subscription observeAutomaticallyChecksForUpdates(std::function<void(bool)> observer) = 0;

    // Empty when this build checks for updates. Otherwise why it does not, in words for the
    // user, to show beside the disabled automatic-check toggle; canCheckForUpdates() then stays
    // false for the whole run.
    [[nodiscard]] virtual std::string unavailableReason() const { return {}; }
};

} // namespace corvane
