#pragma once

#include "core/subscription.h"
#include "ports/defaults_database.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace corvane {

enum class QuitMode { normal, force };
enum class SortOrder { alphabetical, cpuUsage, memoryUsage };
enum class ResourceDisplay { cpuOnly, memoryOnly, both, none };

inline constexpr std::array<QuitMode, 2> allQuitModes { QuitMode::normal, QuitMode::force };
inline constexpr std::array<SortOrder, 3> allSortOrders { SortOrder::alphabetical, SortOrder::cpuUsage,
    SortOrder::memoryUsage };
inline constexpr std::array<ResourceDisplay, 4> allResourceDisplays { ResourceDisplay::cpuOnly,
    ResourceDisplay::memoryOnly, ResourceDisplay::both, ResourceDisplay::none };

std::string_view rawValue(QuitMode mode);
std::string_view rawValue(SortOrder order);
std::string_view rawValue(ResourceDisplay display);
// Exact, case-sensitive match of a raw value; anything else gives no value.
std::optional<QuitMode> quitModeFromRawValue(std::string_view raw);
std::optional<SortOrder> sortOrderFromRawValue(std::string_view raw);
std::optional<ResourceDisplay> resourceDisplayFromRawValue(std::string_view raw);

// The thirteen preferences, in their declaration order. A preference's defaults key is its name.
enum class SettingKey {
    openAtLogin,
    neverQuitMusicApps,
    deselectAppsByDefault,
    includeFinderWindows,
    sortOrder,
    resourceDisplay,
    defaultQuitMode,
    viewBackgroundApps,
    groupBackgroundInstances,
    autoQuitEnabled,
    autoQuitMinutes,
    playSounds,
    neverQuitApps,
};
inline constexpr std::size_t settingKeyCount = 13;
std::string_view keyName(SettingKey key);

enum class ChangePhase { willChange, didChange };

// Every user preference. Values follow the database: each assignment is written through at once
// (a change that could not be saved is undone and reported), and what another program stored
// is taken in by reloadFromStore(). Observers hear of real changes only (set equality for
// neverQuitApps), wherever they came from, except that the two never-quit list edits always
// notify.
class AppSettings {
public:
    using Observer = std::function<void(SettingKey, ChangePhase)>;
    // A change that could not be saved, with the database's reason; the value went back.
    using WriteFailureObserver = std::function<void(SettingKey, const std::string& reason)>;

    explicit AppSettings(std::shared_ptr<DefaultsDatabase> defaults);

    AppSettings(const AppSettings&) = delete;
    AppSettings& operator=(const AppSettings&) = delete;

    [[nodiscard]] const std::shared_ptr<DefaultsDatabase>& defaults() const { return defaults_; }

    [[nodiscard]] bool openAtLogin() const { return openAtLogin_; }
    void setOpenAtLogin(bool value);
    [[nodiscard]] bool neverQuitMusicApps() const { return neverQuitMusicApps_; }
    void setNeverQuitMusicApps(bool value);
    [[nodiscard]] bool deselectAppsByDefault() const { return deselectAppsByDefault_; }
    void setDeselectAppsByDefault(bool value);
    [[nodiscard]] bool includeFinderWindows() const { return includeFinderWindows_; }
    void setIncludeFinderWindows(bool value);
    [[nodiscard]] SortOrder sortOrder() const { return sortOrder_; }
    void setSortOrder(SortOrder value);
    [[nodiscard]] ResourceDisplay resourceDisplay() const { return resourceDisplay_; }
    void setResourceDisplay(ResourceDisplay value);
    [[nodiscard]] QuitMode defaultQuitMode() const { return defaultQuitMode_; }
    void setDefaultQuitMode(QuitMode value);
    [[nodiscard]] bool viewBackgroundApps() const { return viewBackgroundApps_; }
    void setViewBackgroundApps(bool value);
    [[nodiscard]] bool groupBackgroundInstances() const { return groupBackgroundInstances_; }
    void setGroupBackgroundInstances(bool value);
    [[nodiscard]] bool autoQuitEnabled() const { return autoQuitEnabled_; }
    void setAutoQuitEnabled(bool value);
    [[nodiscard]] std::int64_t autoQuitMinutes() const { return autoQuitMinutes_; }
    void setAutoQuitMinutes(std::int64_t value);
    [[nodiscard]] bool playSounds() const { return playSounds_; }
    void setPlaySounds(bool value);
    [[nodiscard]] const std::unordered_set<std::string>& neverQuitApps() const { return neverQuitApps_; }
    void setNeverQuitApps(std::unordered_set<std::string> value);

    void addToNeverQuitList(const std::string& bundleID);
    void removeFromNeverQuitList(const std::string& bundleID);
    void resetToDefaults();

    // Takes in what another program (an editor, a sync tool) stored since the last read;
    // observers hear of each preference that changed. Called when the file changes, and before
    // anything acts on protection or quits.
    void reloadFromStore();

    // Called before (willChange) and after (didChange) each change, on the assigning thread.
    // Observation lasts as long as the returned subscription is held.
    [[nodiscard]] Subscription observe(Observer observer);
    // Called once for each change that could not be saved.
    [[nodiscard]] Subscription observeWriteFailures(WriteFailureObserver observer);

private:
    template <typename T> void assign(SettingKey key, T& field, T value);
    template <typename T, typename Edit> void change(SettingKey key, T& field, Edit edit, bool notifyUnchanged);
    template <typename T> void adopt(SettingKey key, T& field, T stored);
    bool persist(SettingKey key);
    void adoptStoredValues();

    std::shared_ptr<DefaultsDatabase> defaults_;
    bool openAtLogin_ = false;
    bool neverQuitMusicApps_ = true;
    bool deselectAppsByDefault_ = false;
    bool includeFinderWindows_ = false;
    SortOrder sortOrder_ = SortOrder::alphabetical;
    ResourceDisplay resourceDisplay_ = ResourceDisplay::cpuOnly;
    QuitMode defaultQuitMode_ = QuitMode::normal;
    bool viewBackgroundApps_ = false;
    bool groupBackgroundInstances_ = true;
    bool autoQuitEnabled_ = false;
    std::int64_t autoQuitMinutes_ = 30;
    bool playSounds_ = false;
    std::unordered_set<std::string> neverQuitApps_;
    ObserverList<SettingKey, ChangePhase> observers_;
    ObserverList<SettingKey, const std::string&> writeFailures_;
};

} // namespace corvane
