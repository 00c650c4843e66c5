#pragma once

#include "core/subscription.h"
#include "ports/collator.h"
#include "ports/workspace.h"
#include "settings/app_settings.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace corvane {

// The "Never-Quit List" section: a header with the count and "Add App", then the protected apps
// one per row with a remove button, or a hint when there are none. Redraws whenever the list
// changes, whoever changed it.
class NeverQuitListEditor final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NeverQuitListEditor)

public:
    NeverQuitListEditor(
        AppSettings& settings, Workspace& workspace, const Collator& collator, QWidget* parent = nullptr);
    ~NeverQuitListEditor() override;

signals:
    // "Add App" was pressed: the owner shows the add-app sheet.
    void addAppRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuildRows();
    void updateSymbols();

    AppSettings& settings_;
    Workspace& workspace_;
    const Collator& collator_;
    QLabel* shield_ = nullptr;
    QLabel* badge_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QLabel* hint_ = nullptr;
    QWidget* rows_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    Subscription subscription_;
};

} // namespace corvane
