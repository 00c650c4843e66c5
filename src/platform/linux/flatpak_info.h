#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// The parts of a sandbox's /.flatpak-info that identify the app instance.
struct FlatpakInfo {
    std::string appId;       // [Application] name
    std::string instanceId;  // [Instance] instance-id
    std::string appPath;     // [Instance] app-path: the app's own install directory
};

// Absent without an [Application] name.
std::optional<FlatpakInfo> parseFlatpakInfo(std::string_view text);

} // namespace corvane
