#pragma once

#include "core/subscription.h"
#include "ports/collator.h"
#include "ports/login_item.h"
#include "ports/updater.h"
#include "ports/workspace.h"
#include "settings/app_settings.h"

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace corvane {

class AddAppSheet;

// The "General" tab: every preference, the automatic update check, the login item and the
// never-quit list, each control showing the current value and writing a change at once.
class GeneralSettingsView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GeneralSettingsView)

public:
    GeneralSettingsView(AppSettings& settings, Updater& updater, LoginItem& loginItem, Workspace& workspace,
        const Collator& collator, QWidget* parent = nullptr);
    ~GeneralSettingsView() override;

    // True while the add-app sheet is shown over the settings window.
    [[nodiscard]] bool isShowingAddAppSheet() const;
    [[nodiscard]] AddAppSheet* addAppSheet() const;

private:
    void buildForm();
    void showAddAppSheet();
    // The question before a reset; true for "Reset", Cancel being the default.
    bool confirmReset();
    void syncFromSettings();
    void syncUpdater();
    void openAtLoginChanged();

    AppSettings& settings_;
    Updater& updater_;
    LoginItem& loginItem_;
    Workspace& workspace_;
    const Collator& collator_;

    QLabel* saveFailure_ = nullptr;
    QCheckBox* openAtLogin_ = nullptr;
    QLabel* loginItemError_ = nullptr;
    QCheckBox* automaticUpdates_ = nullptr;
    QLabel* updatesUnavailable_ = nullptr;
    QCheckBox* playSounds_ = nullptr;
    QCheckBox* neverQuitMusicApps_ = nullptr;
    QCheckBox* deselectAppsByDefault_ = nullptr;
    QCheckBox* includeFinderWindows_ = nullptr;
    QCheckBox* viewBackgroundApps_ = nullptr;
    QCheckBox* groupBackgroundInstances_ = nullptr;
    QComboBox* sortOrder_ = nullptr;
    QComboBox* resourceDisplay_ = nullptr;
    QComboBox* defaultQuitMode_ = nullptr;
    QCheckBox* autoQuitEnabled_ = nullptr;
    QComboBox* autoQuitMinutes_ = nullptr;
    QLabel* autoQuitMinutesLabel_ = nullptr;
    QPushButton* resetButton_ = nullptr;

    QPointer<AddAppSheet> addAppSheet_;
    // Set while the login-item handler puts the flag back after a failed call, so that the
    // reversal it causes starts no call of its own (which could fail and reverse in turn).
    bool revertingOpenAtLogin_ = false;
    // The flag the login item was last brought in line with: a change that could not be saved
    // comes back unchanged and must not register or unregister anything.
    bool handledOpenAtLogin_ = false;
    Subscription settingsSubscription_;
    Subscription saveFailureSubscription_;
    Subscription updaterSubscription_;
};

} // namespace corvane
