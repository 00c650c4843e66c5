#pragma once

#include "core/subscription.h"
#include "ports/updater.h"

#include <QObject>

namespace corvane {

// Whether a user-initiated update check can start now: false at first, then the updater's own
// value, taken at once and followed for as long as the model lives.
class CheckForUpdatesViewModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CheckForUpdatesViewModel)
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

public:
    explicit CheckForUpdatesViewModel(Updater& updater, QObject* parent = nullptr);
    ~CheckForUpdatesViewModel() override;

    [[nodiscard]] bool canCheckForUpdates() const { return canCheckForUpdates_; }

signals:
    void canCheckForUpdatesChanged(bool canCheck);

private:
    void assign(bool value);

    bool canCheckForUpdates_ = false;
    Subscription subscription_;
};

} // namespace corvane
