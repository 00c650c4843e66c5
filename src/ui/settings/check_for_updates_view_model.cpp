#include "ui/settings/check_for_updates_view_model.h"

namespace corvane {

CheckForUpdatesViewModel::CheckForUpdatesViewModel(Updater& updater, QObject* parent)
    : QObject(parent)
{
    subscription_ = updater.observeCanCheckForUpdates([this](bool value) { assign(value); });
    assign(updater.canCheckForUpdates());
}

CheckForUpdatesViewModel::~CheckForUpdatesViewModel() = default;

void CheckForUpdatesViewModel::assign(bool value)
{
    if (value == canCheckForUpdates_) {
        return;
    }
    canCheckForUpdates_ = value;
    emit canCheckForUpdatesChanged(value);
}

} // namespace corvane
