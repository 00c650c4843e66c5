#include "ui/settings/general_settings_view.h"

#include "ui/controls/contrast_check_box.h"
#include "ui/settings/add_app_sheet.h"
#include "ui/settings/never_quit_list_editor.h"
#include "ui/settings/pane_text.h"
#include "ui/settings/settings_section.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cstdint>

namespace corvane {

namespace {

QString rawText(std::string_view raw)
{
    return QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size()));
}

QCheckBox* makeToggle(const QString& text, const char* objectName, QWidget* parent)
{
    auto* toggle = new ContrastCheckBox(text, parent);
    toggle->setObjectName(QLatin1String(objectName));
    return toggle;
}

QComboBox* makePicker(const char* objectName, QWidget* parent)
{
    auto* picker = new QComboBox(parent);
    picker->setObjectName(QLatin1String(objectName));
    picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return picker;
}

// Selects the option whose value is given; no option is shown for a stored value that none offers.
void selectValue(QComboBox* picker, const QVariant& value)
{
    const QSignalBlocker blocker(picker);
    picker->setCurrentIndex(picker->findData(value));
}

void setChecked(QCheckBox* toggle, bool checked)
{
    const QSignalBlocker blocker(toggle);
    toggle->setChecked(checked);
}

} // namespace

GeneralSettingsView::GeneralSettingsView(AppSettings& settings, Updater& updater, LoginItem& loginItem,
    Workspace& workspace, const Collator& collator, QWidget* parent)
    : QWidget(parent)
    , settings_(settings)
    , updater_(updater)
    , loginItem_(loginItem)
    , workspace_(workspace)
    , collator_(collator)
{
    setObjectName(QStringLiteral("generalSettingsView"));
    buildForm();
    settingsSubscription_ = settings_.observe([this](SettingKey key, ChangePhase phase) {
        if (phase != ChangePhase::didChange) {
            return;
        }
        if (key == SettingKey::openAtLogin) {
            openAtLoginChanged();
        }
        syncFromSettings();
    });
    saveFailureSubscription_ = settings_.observeWriteFailures([this](SettingKey, const std::string& reason) {
        saveFailure_->setText(tr("Could not save the setting: %1").arg(fromUtf8(reason)));
        saveFailure_->show();
    });
    handledOpenAtLogin_ = settings_.openAtLogin();
    updaterSubscription_ = updater_.observeAutomaticallyChecksForUpdates([this](bool) { syncUpdater(); });
    syncFromSettings();
    syncUpdater();
}

GeneralSettingsView::~GeneralSettingsView() = default;

void GeneralSettingsView::buildForm()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("generalSettingsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("generalSettingsContent"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->setSpacing(14);
    scroll->setWidget(content);

    // Why the last change could not be saved, above everything: the control went back.
    saveFailure_ = new QLabel(content);
    saveFailure_->setObjectName(QStringLiteral("saveFailureLabel"));
    saveFailure_->setTextFormat(Qt::PlainText);
    saveFailure_->setWordWrap(true);
    saveFailure_->hide();
    layout->addWidget(saveFailure_);

    // Where the desktop shows Corvane only some of its windows, how to let it see them all.
    if (const auto command = workspace_.windowListSetupCommand()) {
        auto* windows = new SettingsSection(tr("Windows"), content);
        windows->addCaption(tr("Only through Corvane's extension does GNOME Shell show Corvane the windows of "
                               "Wayland apps and open the list below the icon on a single click. To turn it on, "
                               "run “%1”, then log out and back in.")
                                .arg(QString::fromStdString(*command)),
            QStringLiteral("windowListSetupCaption"));
        layout->addWidget(windows);
    }

    auto* startup = new SettingsSection(tr("Startup"), content);
    openAtLogin_ = makeToggle(tr("Open Corvane at login"), "openAtLoginToggle", startup);
    startup->addRow(openAtLogin_);
    loginItemError_
        = startup->addCaption(QString(), QStringLiteral("loginItemError"), SettingsSection::CaptionIndent::underToggle);
    loginItemError_->hide();
    layout->addWidget(startup);

    auto* updates = new SettingsSection(tr("Updates"), content);
    automaticUpdates_ = makeToggle(tr("Automatically check for updates"), "automaticUpdatesToggle", updates);
    updates->addRow(automaticUpdates_);
    updatesUnavailable_ = updates->addCaption(
        QString(), QStringLiteral("updatesUnavailableReason"), SettingsSection::CaptionIndent::underToggle);
    updatesUnavailable_->hide();
    layout->addWidget(updates);

    auto* sounds = new SettingsSection(tr("Sounds"), content);
    playSounds_ = makeToggle(tr("Play sound on quit"), "playSoundsToggle", sounds);
    sounds->addRow(playSounds_);
    layout->addWidget(sounds);

    auto* protection = new SettingsSection(tr("Protection"), content);
    neverQuitMusicApps_ = makeToggle(tr("Never quit music apps"), "neverQuitMusicAppsToggle", protection);
    deselectAppsByDefault_ = makeToggle(tr("Deselect apps by default"), "deselectAppsByDefaultToggle", protection);
    protection->addRow(neverQuitMusicApps_);
    protection->addRow(deselectAppsByDefault_);
    layout->addWidget(protection);

    auto* neverQuit = new SettingsSection(tr("Never-Quit List"), content);
    auto* editor = new NeverQuitListEditor(settings_, workspace_, collator_, neverQuit);
    neverQuit->addRow(editor);
    layout->addWidget(neverQuit);

    auto* extras = new SettingsSection(tr("Extras"), content);
    // The key names the macOS file manager; the English catalogue words it for this desktop's own.
    includeFinderWindows_
        = new ContrastCheckBox(QCoreApplication::translate("corvane", "Include Finder in app list"), extras);
    includeFinderWindows_->setObjectName(QStringLiteral("includeFinderWindowsToggle"));
    viewBackgroundApps_ = makeToggle(tr("View background apps"), "viewBackgroundAppsToggle", extras);
    groupBackgroundInstances_ = makeToggle(tr("Group background instances"), "groupBackgroundInstancesToggle", extras);
    extras->addRow(includeFinderWindows_);
    extras->addCaption(tr("The file manager often keeps running in the background to draw the desktop; it is left "
                          "out of the list unless this is on."),
        QStringLiteral("includeFinderWindowsCaption"), SettingsSection::CaptionIndent::underToggle);
    extras->addRow(viewBackgroundApps_);
    extras->addRow(groupBackgroundInstances_);
    layout->addWidget(extras);

    auto* display = new SettingsSection(tr("Display"), content);
    sortOrder_ = makePicker("sortOrderPicker", display);
    const std::pair<QString, SortOrder> sortOptions[] = {
        { tr("Name (A-Z)"), SortOrder::alphabetical },
        { tr("CPU Usage"), SortOrder::cpuUsage },
        { tr("Memory Usage"), SortOrder::memoryUsage },
    };
    for (const auto& [text, value] : sortOptions) {
        sortOrder_->addItem(text, rawText(rawValue(value)));
    }
    resourceDisplay_ = makePicker("resourceDisplayPicker", display);
    const std::pair<QString, ResourceDisplay> resourceOptions[] = {
        { tr("CPU Only"), ResourceDisplay::cpuOnly },
        { tr("Memory Only"), ResourceDisplay::memoryOnly },
        { tr("Both"), ResourceDisplay::both },
        { tr("None"), ResourceDisplay::none },
    };
    for (const auto& [text, value] : resourceOptions) {
        resourceDisplay_->addItem(text, rawText(rawValue(value)));
    }
    display->addRow(tr("Sort by"), sortOrder_);
    display->addRow(tr("Show resources"), resourceDisplay_);
    layout->addWidget(display);

    auto* quit = new SettingsSection(tr("Quit"), content);
    defaultQuitMode_ = makePicker("defaultQuitModePicker", quit);
    defaultQuitMode_->addItem(tr("Normal"), rawText(rawValue(QuitMode::normal)));
    defaultQuitMode_->addItem(tr("Force"), rawText(rawValue(QuitMode::force)));
    quit->addRow(tr("Default quit mode"), defaultQuitMode_);
    layout->addWidget(quit);

    auto* autoQuit = new SettingsSection(tr("Auto Quit"), content);
    autoQuitEnabled_ = makeToggle(tr("Auto-quit inactive apps"), "autoQuitEnabledToggle", autoQuit);
    autoQuitMinutes_ = makePicker("autoQuitMinutesPicker", autoQuit);
    const std::pair<QString, qlonglong> durations[] = {
        { tr("5 minutes"), 5 },
        { tr("10 minutes"), 10 },
        { tr("15 minutes"), 15 },
        { tr("30 minutes"), 30 },
        { tr("1 hour"), 60 },
        { tr("2 hours"), 120 },
        { tr("4 hours"), 240 },
        { tr("8 hours"), 480 },
    };
    for (const auto& [text, minutes] : durations) {
        autoQuitMinutes_->addItem(text, minutes);
    }
    autoQuit->addRow(autoQuitEnabled_);
    autoQuitMinutesLabel_ = autoQuit->addRow(tr("After"), autoQuitMinutes_);
    layout->addWidget(autoQuit);

    auto* reset = new SettingsSection(QString(), content);
    resetButton_ = new QPushButton(tr("Reset All Settings"), reset);
    resetButton_->setObjectName(QStringLiteral("resetAllSettingsButton"));
    resetButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    reset->addRow(resetButton_);
    layout->addWidget(reset);
    layout->addStretch(1);

    const auto bindToggle = [this](QCheckBox* toggle, void (AppSettings::*setter)(bool)) {
        connect(toggle, &QCheckBox::toggled, this, [this, setter](bool checked) { (settings_.*setter)(checked); });
    };
    bindToggle(openAtLogin_, &AppSettings::setOpenAtLogin);
    bindToggle(playSounds_, &AppSettings::setPlaySounds);
    bindToggle(neverQuitMusicApps_, &AppSettings::setNeverQuitMusicApps);
    bindToggle(deselectAppsByDefault_, &AppSettings::setDeselectAppsByDefault);
    bindToggle(includeFinderWindows_, &AppSettings::setIncludeFinderWindows);
    bindToggle(viewBackgroundApps_, &AppSettings::setViewBackgroundApps);
    bindToggle(groupBackgroundInstances_, &AppSettings::setGroupBackgroundInstances);
    bindToggle(autoQuitEnabled_, &AppSettings::setAutoQuitEnabled);
    connect(automaticUpdates_, &QCheckBox::toggled, this,
        [this](bool checked) { updater_.setAutomaticallyChecksForUpdates(checked); });

    connect(sortOrder_, &QComboBox::currentIndexChanged, this, [this] {
        if (const auto value = sortOrderFromRawValue(sortOrder_->currentData().toString().toStdString())) {
            settings_.setSortOrder(*value);
        }
    });
    connect(resourceDisplay_, &QComboBox::currentIndexChanged, this, [this] {
        if (const auto value = resourceDisplayFromRawValue(resourceDisplay_->currentData().toString().toStdString())) {
            settings_.setResourceDisplay(*value);
        }
    });
    connect(defaultQuitMode_, &QComboBox::currentIndexChanged, this, [this] {
        if (const auto value = quitModeFromRawValue(defaultQuitMode_->currentData().toString().toStdString())) {
            settings_.setDefaultQuitMode(*value);
        }
    });
    connect(autoQuitMinutes_, &QComboBox::currentIndexChanged, this, [this] {
        const QVariant minutes = autoQuitMinutes_->currentData();
        if (minutes.isValid()) {
            settings_.setAutoQuitMinutes(static_cast<std::int64_t>(minutes.toLongLong()));
        }
    });
    connect(editor, &NeverQuitListEditor::addAppRequested, this, &GeneralSettingsView::showAddAppSheet);
    connect(resetButton_, &QPushButton::clicked, this, [this] {
        if (confirmReset()) {
            settings_.resetToDefaults();
        }
    });
}

bool GeneralSettingsView::confirmReset()
{
    // One click would otherwise lose the never-quit list the user built app by app.
    QMessageBox box(this);
    box.setObjectName(QStringLiteral("resetAllSettingsAlert"));
    box.setWindowModality(Qt::WindowModal);
    box.setIcon(QMessageBox::Warning);
    box.setTextFormat(Qt::PlainText);
    box.setText(tr("Reset all settings? This also empties the never-quit list."));
    auto* reset = box.addButton(tr("Reset"), QMessageBox::DestructiveRole);
    reset->setObjectName(QStringLiteral("confirmResetButton"));
    auto* cancel = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == reset;
}

bool GeneralSettingsView::isShowingAddAppSheet() const
{
    return !addAppSheet_.isNull();
}

AddAppSheet* GeneralSettingsView::addAppSheet() const
{
    return addAppSheet_.data();
}

void GeneralSettingsView::showAddAppSheet()
{
    if (addAppSheet_) {
        addAppSheet_->raise();
        addAppSheet_->activateWindow();
        return;
    }
    auto* sheet = new AddAppSheet(settings_, workspace_, collator_, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    addAppSheet_ = sheet;
    sheet->open();
}

void GeneralSettingsView::syncFromSettings()
{
    setChecked(openAtLogin_, settings_.openAtLogin());
    setChecked(playSounds_, settings_.playSounds());
    setChecked(neverQuitMusicApps_, settings_.neverQuitMusicApps());
    setChecked(deselectAppsByDefault_, settings_.deselectAppsByDefault());
    setChecked(includeFinderWindows_, settings_.includeFinderWindows());
    setChecked(viewBackgroundApps_, settings_.viewBackgroundApps());
    setChecked(groupBackgroundInstances_, settings_.groupBackgroundInstances());
    groupBackgroundInstances_->setEnabled(settings_.viewBackgroundApps());
    selectValue(sortOrder_, rawText(rawValue(settings_.sortOrder())));
    selectValue(resourceDisplay_, rawText(rawValue(settings_.resourceDisplay())));
    selectValue(defaultQuitMode_, rawText(rawValue(settings_.defaultQuitMode())));
    setChecked(autoQuitEnabled_, settings_.autoQuitEnabled());
    selectValue(autoQuitMinutes_, static_cast<qlonglong>(settings_.autoQuitMinutes()));
    autoQuitMinutes_->setEnabled(settings_.autoQuitEnabled());
    autoQuitMinutesLabel_->setEnabled(settings_.autoQuitEnabled());
}

void GeneralSettingsView::syncUpdater()
{
    setChecked(automaticUpdates_, updater_.automaticallyChecksForUpdates());
    const std::string reason = updater_.unavailableReason();
    automaticUpdates_->setEnabled(reason.empty());
    updatesUnavailable_->setText(fromUtf8(reason));
    updatesUnavailable_->setVisible(!reason.empty());
}

void GeneralSettingsView::openAtLoginChanged()
{
    const bool wanted = settings_.openAtLogin();
    if (revertingOpenAtLogin_ || wanted == handledOpenAtLogin_) {
        handledOpenAtLogin_ = wanted;
        return;
    }
    handledOpenAtLogin_ = wanted;
    const LoginItemResult result = wanted ? loginItem_.registerItem() : loginItem_.unregisterItem();
    if (result.ok) {
        loginItemError_->hide();
        return;
    }
    revertingOpenAtLogin_ = true;
    settings_.setOpenAtLogin(!wanted);
    revertingOpenAtLogin_ = false;
    loginItemError_->setText(fromUtf8(result.error));
    loginItemError_->setVisible(!result.error.empty());
}

} // namespace corvane
