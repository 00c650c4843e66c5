#pragma once

#include "ports/updater.h"

#include <QString>
#include <QWidget>
#include <memory>

class QLabel;
class QPushButton;

namespace corvane {

class CheckForUpdatesViewModel;

// The version this build was made from; "1.0.0" when the build names none.
QString buildVersion();

// The "About" tab: icon, name, version, the update check button and the licence notice.
class AboutSettingsView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AboutSettingsView)

public:
    // An empty version shows as "1.0.0".
    AboutSettingsView(Updater& updater, std::unique_ptr<CheckForUpdatesViewModel> checkForUpdatesViewModel,
        const QString& version = buildVersion(), QWidget* parent = nullptr);
    ~AboutSettingsView() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateColours();

    Updater& updater_;
    std::unique_ptr<CheckForUpdatesViewModel> checkForUpdatesViewModel_;
    QLabel* icon_ = nullptr;
    QLabel* version_ = nullptr;
    QLabel* notice_ = nullptr;
    QLabel* updatesUnavailable_ = nullptr;
    QPushButton* checkButton_ = nullptr;
};

} // namespace corvane
