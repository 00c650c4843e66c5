#pragma once

#include "core/subscription.h"
#include "ports/collator.h"
#include "ports/workspace.h"
#include "settings/app_settings.h"

#include <QDialog>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace corvane {

// A modal sheet over the settings window that lists the running regular apps, each with an
// "Add" button that puts it on the never-quit list. The list of apps is read once, when the
// sheet is made; the Add/Added state follows the never-quit list as it changes.
class AddAppSheet final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AddAppSheet)

public:
    AddAppSheet(AppSettings& settings, Workspace& workspace, const Collator& collator, QWidget* parent = nullptr);
    ~AddAppSheet() override;

private:
    struct Row {
        std::string bundleIdentifier;
        QWidget* widget = nullptr;
        QPushButton* addButton = nullptr;
        QLabel* addedLabel = nullptr;
    };

    QWidget* makeRow(const PlatformApplicationPtr& app, QWidget* parent);
    void updateRows();

    AppSettings& settings_;
    std::vector<Row> rows_;
    Subscription subscription_;
};

} // namespace corvane
