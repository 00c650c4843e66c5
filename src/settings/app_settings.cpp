#include "settings/app_settings.h"

#include "core/raw_value.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace corvane {

namespace {

std::string keyString(SettingKey key)
{
    return std::string(keyName(key));
}

std::string readString(const DefaultsDatabase& defaults, SettingKey key)
{
    return defaults.stringForKey(keyString(key)).value_or(std::string());
}

// Sorted so that the stored list, whose order carries no meaning, does not churn between writes.
std::vector<std::string> sortedMembers(const std::unordered_set<std::string>& set)
{
    std::vector<std::string> members(set.begin(), set.end());
    std::sort(members.begin(), members.end());
    return members;
}

} // namespace

std::string_view rawValue(QuitMode mode)
{
    switch (mode) {
    case QuitMode::normal: return "normal";
    case QuitMode::force: return "force";
    }
    return {};
}

std::string_view rawValue(SortOrder order)
{
    switch (order) {
    case SortOrder::alphabetical: return "alphabetical";
    case SortOrder::cpuUsage: return "cpuUsage";
    case SortOrder::memoryUsage: return "memoryUsage";
    }
    return {};
}

std::string_view rawValue(ResourceDisplay display)
{
    switch (display) {
    case ResourceDisplay::cpuOnly: return "cpuOnly";
    case ResourceDisplay::memoryOnly: return "memoryOnly";
    case ResourceDisplay::both: return "both";
    case ResourceDisplay::none: return "none";
    }
    return {};
}

std::optional<QuitMode> quitModeFromRawValue(std::string_view raw)
{
    return caseFromRawValue(allQuitModes, raw);
}

std::optional<SortOrder> sortOrderFromRawValue(std::string_view raw)
{
    return caseFromRawValue(allSortOrders, raw);
}

std::optional<ResourceDisplay> resourceDisplayFromRawValue(std::string_view raw)
{
    return caseFromRawValue(allResourceDisplays, raw);
}

std::string_view keyName(SettingKey key)
{
    switch (key) {
    case SettingKey::openAtLogin: return "openAtLogin";
    case SettingKey::neverQuitMusicApps: return "neverQuitMusicApps";
    case SettingKey::deselectAppsByDefault: return "deselectAppsByDefault";
    case SettingKey::includeFinderWindows: return "includeFinderWindows";
    case SettingKey::sortOrder: return "sortOrder";
    case SettingKey::resourceDisplay: return "resourceDisplay";
    case SettingKey::defaultQuitMode: return "defaultQuitMode";
    case SettingKey::viewBackgroundApps: return "viewBackgroundApps";
    case SettingKey::groupBackgroundInstances: return "groupBackgroundInstances";
    case SettingKey::autoQuitEnabled: return "autoQuitEnabled";
    case SettingKey::autoQuitMinutes: return "autoQuitMinutes";
    case SettingKey::playSounds: return "playSounds";
    case SettingKey::neverQuitApps: return "neverQuitApps";
    }
    return {};
}

AppSettings::AppSettings(std::shared_ptr<DefaultsDatabase> defaults)
    : defaults_(std::move(defaults))
{
    const auto key = keyString;
    defaults_->registerDefaults({
        { key(SettingKey::openAtLogin), false },
        { key(SettingKey::neverQuitMusicApps), true },
        { key(SettingKey::deselectAppsByDefault), false },
        { key(SettingKey::includeFinderWindows), false },
        { key(SettingKey::sortOrder), std::string(rawValue(SortOrder::alphabetical)) },
        { key(SettingKey::resourceDisplay), std::string(rawValue(ResourceDisplay::cpuOnly)) },
        { key(SettingKey::defaultQuitMode), std::string(rawValue(QuitMode::normal)) },
        { key(SettingKey::viewBackgroundApps), false },
        { key(SettingKey::groupBackgroundInstances), true },
        { key(SettingKey::autoQuitEnabled), false },
        { key(SettingKey::autoQuitMinutes), std::int64_t { 30 } },
        { key(SettingKey::playSounds), false },
        { key(SettingKey::neverQuitApps), std::vector<std::string> {} },
    });

    adoptStoredValues();
}

template <typename T> void AppSettings::adopt(SettingKey key, T& field, T stored)
{
    if (field == stored) {
        return;
    }
    observers_.notify(key, ChangePhase::willChange);
    field = std::move(stored);
    observers_.notify(key, ChangePhase::didChange);
}

void AppSettings::adoptStoredValues()
{
    const DefaultsDatabase& db = *defaults_;
    const auto key = keyString;
    adopt(SettingKey::openAtLogin, openAtLogin_, db.boolForKey(key(SettingKey::openAtLogin)));
    adopt(SettingKey::neverQuitMusicApps, neverQuitMusicApps_, db.boolForKey(key(SettingKey::neverQuitMusicApps)));
    adopt(SettingKey::deselectAppsByDefault, deselectAppsByDefault_,
        db.boolForKey(key(SettingKey::deselectAppsByDefault)));
    adopt(
        SettingKey::includeFinderWindows, includeFinderWindows_, db.boolForKey(key(SettingKey::includeFinderWindows)));
    adopt(SettingKey::sortOrder, sortOrder_,
        sortOrderFromRawValue(readString(db, SettingKey::sortOrder)).value_or(SortOrder::alphabetical));
    adopt(SettingKey::resourceDisplay, resourceDisplay_,
        resourceDisplayFromRawValue(readString(db, SettingKey::resourceDisplay)).value_or(ResourceDisplay::cpuOnly));
    adopt(SettingKey::defaultQuitMode, defaultQuitMode_,
        quitModeFromRawValue(readString(db, SettingKey::defaultQuitMode)).value_or(QuitMode::normal));
    adopt(SettingKey::viewBackgroundApps, viewBackgroundApps_, db.boolForKey(key(SettingKey::viewBackgroundApps)));
    adopt(SettingKey::groupBackgroundInstances, groupBackgroundInstances_,
        db.boolForKey(key(SettingKey::groupBackgroundInstances)));
    adopt(SettingKey::autoQuitEnabled, autoQuitEnabled_, db.boolForKey(key(SettingKey::autoQuitEnabled)));
    adopt(SettingKey::autoQuitMinutes, autoQuitMinutes_, db.integerForKey(key(SettingKey::autoQuitMinutes)));
    adopt(SettingKey::playSounds, playSounds_, db.boolForKey(key(SettingKey::playSounds)));
    const auto stored = db.stringArrayForKey(key(SettingKey::neverQuitApps)).value_or(std::vector<std::string> {});
    adopt(SettingKey::neverQuitApps, neverQuitApps_, std::unordered_set<std::string>(stored.begin(), stored.end()));
}

void AppSettings::reloadFromStore()
{
    if (defaults_->reload()) {
        adoptStoredValues();
    }
}

// The stored values are taken in first, so that an edit works on what is stored now and a list
// edit keeps what another program added. A save that fails puts the value back.
template <typename T, typename Edit> void AppSettings::change(SettingKey key, T& field, Edit edit, bool notifyUnchanged)
{
    reloadFromStore();
    T value = edit(field);
    const bool changes = !(field == value);
    const bool notify = changes || notifyUnchanged;
    if (notify) {
        observers_.notify(key, ChangePhase::willChange);
    }
    T previous = std::exchange(field, std::move(value));
    const bool saved = persist(key);
    if (!saved) {
        field = std::move(previous);
    }
    if (notify) {
        observers_.notify(key, ChangePhase::didChange);
    }
    if (!saved && changes) {
        writeFailures_.notify(key, defaults_->lastWriteFailure());
    }
    // The save may have met other keys changed on disk meanwhile.
    adoptStoredValues();
}

template <typename T> void AppSettings::assign(SettingKey key, T& field, T value)
{
    change(
        key, field, [&value](const T&) { return std::move(value); }, false);
}

bool AppSettings::persist(SettingKey key)
{
    DefaultsDatabase& db = *defaults_;
    const std::string name = keyString(key);
    switch (key) {
    case SettingKey::openAtLogin: return db.setBool(name, openAtLogin_);
    case SettingKey::neverQuitMusicApps: return db.setBool(name, neverQuitMusicApps_);
    case SettingKey::deselectAppsByDefault: return db.setBool(name, deselectAppsByDefault_);
    case SettingKey::includeFinderWindows: return db.setBool(name, includeFinderWindows_);
    case SettingKey::sortOrder: return db.setString(name, std::string(rawValue(sortOrder_)));
    case SettingKey::resourceDisplay: return db.setString(name, std::string(rawValue(resourceDisplay_)));
    case SettingKey::defaultQuitMode: return db.setString(name, std::string(rawValue(defaultQuitMode_)));
    case SettingKey::viewBackgroundApps: return db.setBool(name, viewBackgroundApps_);
    case SettingKey::groupBackgroundInstances: return db.setBool(name, groupBackgroundInstances_);
    case SettingKey::autoQuitEnabled: return db.setBool(name, autoQuitEnabled_);
    case SettingKey::autoQuitMinutes: return db.setInteger(name, autoQuitMinutes_);
    case SettingKey::playSounds: return db.setBool(name, playSounds_);
    case SettingKey::neverQuitApps: return db.setStringArray(name, sortedMembers(neverQuitApps_));
    }
    return false;
}

void AppSettings::setOpenAtLogin(bool value)
{
    assign(SettingKey::openAtLogin, openAtLogin_, value);
}

void AppSettings::setNeverQuitMusicApps(bool value)
{
    assign(SettingKey::neverQuitMusicApps, neverQuitMusicApps_, value);
}

void AppSettings::setDeselectAppsByDefault(bool value)
{
    assign(SettingKey::deselectAppsByDefault, deselectAppsByDefault_, value);
}

void AppSettings::setIncludeFinderWindows(bool value)
{
    assign(SettingKey::includeFinderWindows, includeFinderWindows_, value);
}

void AppSettings::setSortOrder(SortOrder value)
{
    assign(SettingKey::sortOrder, sortOrder_, value);
}

void AppSettings::setResourceDisplay(ResourceDisplay value)
{
    assign(SettingKey::resourceDisplay, resourceDisplay_, value);
}

void AppSettings::setDefaultQuitMode(QuitMode value)
{
    assign(SettingKey::defaultQuitMode, defaultQuitMode_, value);
}

void AppSettings::setViewBackgroundApps(bool value)
{
    assign(SettingKey::viewBackgroundApps, viewBackgroundApps_, value);
}

void AppSettings::setGroupBackgroundInstances(bool value)
{
    assign(SettingKey::groupBackgroundInstances, groupBackgroundInstances_, value);
}

void AppSettings::setAutoQuitEnabled(bool value)
{
    assign(SettingKey::autoQuitEnabled, autoQuitEnabled_, value);
}

void AppSettings::setAutoQuitMinutes(std::int64_t value)
{
    assign(SettingKey::autoQuitMinutes, autoQuitMinutes_, value);
}

void AppSettings::setPlaySounds(bool value)
{
    assign(SettingKey::playSounds, playSounds_, value);
}

void AppSettings::setNeverQuitApps(std::unordered_set<std::string> value)
{
    assign(SettingKey::neverQuitApps, neverQuitApps_, std::move(value));
}

void AppSettings::addToNeverQuitList(const std::string& bundleID)
{
    change(
        SettingKey::neverQuitApps, neverQuitApps_,
        [&bundleID](std::unordered_set<std::string> set) {
            set.insert(bundleID);
            return set;
        },
        true);
}

void AppSettings::removeFromNeverQuitList(const std::string& bundleID)
{
    change(
        SettingKey::neverQuitApps, neverQuitApps_,
        [&bundleID](std::unordered_set<std::string> set) {
            set.erase(bundleID);
            return set;
        },
        true);
}

void AppSettings::resetToDefaults()
{
    setOpenAtLogin(false);
    setNeverQuitMusicApps(true);
    setDeselectAppsByDefault(false);
    setIncludeFinderWindows(false);
    setSortOrder(SortOrder::alphabetical);
    setResourceDisplay(ResourceDisplay::cpuOnly);
    setDefaultQuitMode(QuitMode::normal);
    setViewBackgroundApps(false);
    setGroupBackgroundInstances(true);
    setAutoQuitEnabled(false);
    setAutoQuitMinutes(30);
    setPlaySounds(false);
    setNeverQuitApps({});
}

Subscription AppSettings::observe(Observer observer)
{
    return observers_.subscribe(std::move(observer));
}

Subscription AppSettings::observeWriteFailures(WriteFailureObserver observer)
{
    return writeFailures_.subscribe(std::move(observer));
}

} // namespace corvane
