#pragma once

#include "ports/global_shortcuts.h"

#include <QWidget>

namespace corvane {

// The "Shortcuts" tab: one recorder for each of the three global shortcuts.
class ShortcutsSettingsView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShortcutsSettingsView)

public:
    explicit ShortcutsSettingsView(GlobalShortcuts& shortcuts, QWidget* parent = nullptr);
    ~ShortcutsSettingsView() override;
};

} // namespace corvane
