#pragma once

#include "ports/collator.h"
#include "ports/global_shortcuts.h"
#include "ports/login_item.h"
#include "ports/updater.h"
#include "ports/workspace.h"
#include "settings/app_settings.h"

#include <QWidget>

class QTabWidget;

namespace corvane {

class GeneralSettingsView;

// What the settings window edits and reads; each must outlive the window.
struct SettingsServices {
    AppSettings& settings;
    Updater& updater;
    LoginItem& loginItem;
    GlobalShortcuts& shortcuts;
    Workspace& workspace;
    const Collator& collator;
};

// The program's one settings window: the "General", "Shortcuts" and "About" tabs in a fixed
// 450 by 560 frame. Closing it only hides it; opening it again brings the same window back.
class SettingsView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsView)

public:
    explicit SettingsView(const SettingsServices& services, QWidget* parent = nullptr);
    ~SettingsView() override;

    // Shows the window on its "General" tab, or, when it is already open, brings it to the
    // front as it is (restoring it when minimised).
    void present();
    // The designed size, or less where the available area (less the window frame) is smaller:
    // the panes scroll inside then.
    static QSize fittedSize(const QSize& designed, const QRect& available, const QMargins& frame);

    [[nodiscard]] QTabWidget* tabs() const { return tabs_; }
    [[nodiscard]] GeneralSettingsView* generalPane() const { return general_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateTabIcons();

    QTabWidget* tabs_ = nullptr;
    GeneralSettingsView* general_ = nullptr;
    bool placed_ = false;
};

} // namespace corvane
