#include "ui/settings/shortcuts_settings_view.h"

#include "ui/controls/shortcut_recorder.h"
#include "ui/settings/settings_section.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace corvane {

ShortcutsSettingsView::ShortcutsSettingsView(GlobalShortcuts& shortcuts, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("shortcutsSettingsView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->setSpacing(14);

    auto* global = new SettingsSection(tr("Global Shortcuts"), this);
    const std::pair<QString, const char*> rows[] = {
        { tr("Show/Hide Corvane:"), "activateMenu" },
        { tr("Quit all:"), "quitAll" },
        { tr("Force quit all:"), "forceQuitAll" },
    };
    for (const auto& [label, name] : rows) {
        auto* recorder = new ShortcutRecorder(shortcuts, name, global);
        recorder->setObjectName(QStringLiteral("shortcutRecorder-%1").arg(QLatin1String(name)));
        auto* text = new QLabel(label, global);
        text->setBuddy(recorder);
        QString spoken = label;
        if (spoken.endsWith(QLatin1Char(':'))) {
            spoken.chop(1);
        }
        recorder->setAccessibleLabel(spoken);
        global->form()->addRow(text, recorder);
    }
    layout->addWidget(global);

    auto* note = new SettingsSection(QString(), this);
    note->addCaption(tr("Shortcuts work from any application."), QStringLiteral("shortcutsCaption"));
    layout->addWidget(note);
    layout->addStretch(1);
}

ShortcutsSettingsView::~ShortcutsSettingsView() = default;

} // namespace corvane
