#pragma once

#include "core/image.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace corvane {

// Raw values equal the case names and are what gets stored; conversion from a string is an
// exact, case-sensitive match.
enum class AppCategory {
    browser,
    creative,
    devTool,
    communication,
    media,
    office,
    utility,
    systemUtility,
    cloudStorage,
    security,
    finance,
    education,
    gaming,
    reference,
    menuBarApp,
};

enum class IdleBehavior {
    safeToQuit,
    cautious,
    neverQuit,
};

inline constexpr std::array<AppCategory, 15> allAppCategories { AppCategory::browser, AppCategory::creative,
    AppCategory::devTool, AppCategory::communication, AppCategory::media, AppCategory::office, AppCategory::utility,
    AppCategory::systemUtility, AppCategory::cloudStorage, AppCategory::security, AppCategory::finance,
    AppCategory::education, AppCategory::gaming, AppCategory::reference, AppCategory::menuBarApp };

inline constexpr std::array<IdleBehavior, 3> allIdleBehaviors { IdleBehavior::safeToQuit, IdleBehavior::cautious,
    IdleBehavior::neverQuit };

std::string_view rawValue(AppCategory category);
std::string_view rawValue(IdleBehavior behavior);
std::optional<AppCategory> appCategoryFromRawValue(std::string_view raw);
std::optional<IdleBehavior> idleBehaviorFromRawValue(std::string_view raw);

// The catalogue record of a known application.
struct KnownAppInfo {
    std::string bundleIdentifier;
    std::string displayName;
    AppCategory category = AppCategory::utility;
    IdleBehavior idleBehavior = IdleBehavior::safeToQuit;

    // Exact row first, then the vendor-family prefixes; no identifier gives no result.
    static std::optional<KnownAppInfo> lookup(const std::optional<std::string>& bundleIdentifier);

    bool operator==(const KnownAppInfo&) const = default;
};

// Where a quit asked from the list stands: under way, or over with the app still running (it
// asked the user something, or refused).
enum class QuitState { none, quitting, stillRunning };

// One entry of the popup list: a regular app, a background app, or a group of background apps.
// Its identity in every list operation is its pid alone.
struct AppInfo {
    pid_t pid = 0;
    // The start time of the process when it was listed: a quit reaches it, never a newcomer
    // that took its pid. Absent where the platform knows none.
    std::optional<std::uint64_t> startTime;
    std::string name;
    // Its main window's title, where known: shown when several entries share a name.
    std::optional<std::string> windowTitle;
    std::optional<std::string> bundleIdentifier;
    ImageHandle icon;
    bool isSelected = true;
    bool isWhitelisted = false;
    std::optional<double> cpuUsage;
    std::optional<double> memoryMB;
    bool isBackgroundApp = false;
    std::optional<std::string> parentBundleIdentifier;
    std::optional<std::vector<AppInfo>> childProcesses;
    std::optional<KnownAppInfo> knownAppInfo;
    QuitState quitState = QuitState::none;
    bool isNotResponding = false; // it hangs: its windows leave the desktop's pings unanswered

    [[nodiscard]] pid_t id() const { return pid; }
};

} // namespace corvane

template <> struct std::hash<corvane::AppCategory> {
    std::size_t operator()(corvane::AppCategory value) const noexcept
    {
        return std::hash<std::string_view> {}(corvane::rawValue(value));
    }
};

template <> struct std::hash<corvane::IdleBehavior> {
    std::size_t operator()(corvane::IdleBehavior value) const noexcept
    {
        return std::hash<std::string_view> {}(corvane::rawValue(value));
    }
};
