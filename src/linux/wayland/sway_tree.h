#pragma once

#include "linux/wayland/toplevel_source.h"

#include <chrono>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace corvane {

// A view in sway's layout tree: the one place sway tells which process shows a toplevel.
struct SwayView {
    pid_t pid = 0;
    std::string appId; // a native view's app_id; for XWayland, its WM_CLASS class
    std::string title;
    bool xwayland = false;

    bool operator==(const SwayView&) const = default;
};

// The views of a GET_TREE reply, in tree order, floating ones included. Empty when the reply
// is not the JSON sway sends.
std::vector<SwayView> parseSwayViews(std::string_view json);

// The owner of each toplevel (same order), by app id and title: a view that matches both
// first, then one of the same app id. Each view answers for one toplevel only, so that two
// windows of one app id with different processes keep their own.
std::vector<ToplevelOwner> matchSwayOwners(const std::vector<WindowRecord>& toplevels, std::vector<SwayView> views);

// Asks sway at socketPath (SWAYSOCK) for its tree, within timeout; empty when it cannot.
std::vector<SwayView> readSwayViews(const std::string& socketPath, std::chrono::milliseconds timeout);

// An owner lookup over sway's IPC at socketPath.
ToplevelOwnerLookup swayOwnerLookup(std::string socketPath);

} // namespace corvane
