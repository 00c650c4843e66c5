#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace corvane {

// What a systemd unit name says about the application running in it.
struct AppUnit {
    std::string unitName;
    std::string desktopId; // without ".desktop"
    std::string launcher; // "gnome", "flatpak", ... ; empty when none is named
    std::optional<pid_t> launchedPid; // GNOME and Flatpak scopes end in the launched pid
    bool isFlatpak = false;
    bool isSnap = false;
};

// Parses app-[<launcher>-]<id>-<random>.scope, app-[<launcher>-]<id>[@<random>].service and
// snap.<snap>.<app>-<random>.scope / snap.<snap>.<app>.service. The name is split on '-' before
// \xNN escapes are undone, so escaped dashes stay inside the id. Any other unit (a terminal's
// vte-spawn-*.scope, session.slice, init.scope...) names no application.
std::optional<AppUnit> parseAppUnit(std::string_view unitName);

// Undoes systemd's \xNN escaping; a malformed escape is kept as it is.
std::string unescapeUnitName(std::string_view text);

// The systemd cgroup path of /proc/PID/cgroup: the unified line ("0::"), else the named
// systemd hierarchy of a hybrid setup. Empty when neither is there.
std::string systemdCgroupPath(std::string_view cgroupFileText);

// The last component of a cgroup path ("/user.slice/.../app-x-1.scope" -> "app-x-1.scope").
std::string_view lastCgroupComponent(std::string_view cgroupPath);

} // namespace corvane
