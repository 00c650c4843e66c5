#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace corvane {

// The parts of a sandbox's /.flatpak-info that identify the app instance.
struct FlatpakInfo {
    std::string appId; // [Application] name
    std::string instanceId; // [Instance] instance-id
    std::string appPath; // [Instance] app-path: the app's own install directory
};

// Absent without an [Application] name.
std::optional<FlatpakInfo> parseFlatpakInfo(std::string_view text);

// The "child-pid" of an instance's bwrapinfo.json: the sandbox's first process, as the host
// sees it. Absent when missing, not a positive number, or not a JSON object member.
std::optional<pid_t> parseBwrapChildPid(std::string_view json);
// Reads <instancesDir>/<instanceId>/bwrapinfo.json ($XDG_RUNTIME_DIR/.flatpak). An instance
// id is a plain token: anything else (a path, "..") is refused rather than looked up.
std::optional<pid_t> readFlatpakChildPid(const std::filesystem::path& instancesDir, const std::string& instanceId);
// $XDG_RUNTIME_DIR/.flatpak; empty without XDG_RUNTIME_DIR.
std::filesystem::path defaultFlatpakInstancesDir();

} // namespace corvane
