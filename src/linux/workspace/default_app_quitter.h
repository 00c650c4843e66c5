#pragma once

#include "ports/workspace.h"
#include "quit/app_quitter.h"
#include "quit/helper_rule.h"

#include <memory>
#include <string>
#include <sys/types.h>
#include <unordered_set>
#include <vector>

namespace corvane {

// The lookup by process: the listed application whose main process is pid, or null (a plain
// process, or a helper of an application, is not an application).
RunningApplicationPtr lookupApplicationByProcess(Workspace& workspace, pid_t pid);
// The lookup by bundle: every listed instance with that bundle identifier, in the workspace's
// order; empty when none runs.
std::vector<RunningApplicationPtr> lookupApplicationsByBundleIdentifier(
    Workspace& workspace, const std::string& bundleIdentifier);

// The helper scan of path, but only when path is the bundle of a listed application: the quit
// engine falls back to the executable's directory of an app without one, and the workspace
// gave it none because that directory is not the app's own. Empty otherwise.
std::unordered_set<pid_t> lookupProcessIDsInListedBundle(Workspace& workspace, const std::string& path);

// The scope of a force quit of these instances by the one helper rule (quit/helper_rule.h):
// their directories and own units, the processes collected so far as roots, and, kept out,
// every process this workspace gives to another app and every other app's unit.
HelperScope helperScopeOf(Workspace& workspace, const std::vector<RunningApplicationPtr>& instances,
    const std::vector<ProcessIdentity>& collected);

// The quit engine as the program uses it: the lookups above over this workspace and the
// identity-checked platform defaults for signals, existence and sleeping. Signals and the exit
// check go to each target as the process it was when collected (its start time), whatever a
// later listing recorded under its pid.
AppQuitter makeDefaultAppQuitter(std::shared_ptr<Workspace> workspace);

} // namespace corvane
