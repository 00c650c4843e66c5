#pragma once

#include "ports/collator.h"
#include "ports/workspace.h"

#include <QIcon>
#include <QPalette>
#include <string>
#include <vector>

namespace corvane {

// The name a protected app is shown under: the catalogue's name, else the name of its installed
// desktop entry, else the id itself.
std::string appDisplayName(const std::string& bundleIdentifier, Workspace& workspace);

// The installed app's icon, else the generic app symbol in the secondary text colour.
QIcon appIcon(const std::string& bundleIdentifier, Workspace& workspace, const QPalette& palette);

// The never-quit list as shown: ordered by display name, case-insensitively, in the user's locale.
struct ProtectedApp {
    std::string bundleIdentifier;
    std::string displayName;
};
std::vector<ProtectedApp> protectedAppsInDisplayOrder(
    const std::vector<std::string>& bundleIdentifiers, Workspace& workspace, const Collator& collator);

// The running regular apps that have an id, by name (a nameless one sorts as the empty name),
// without Corvane itself.
std::vector<PlatformApplicationPtr> runningRegularApps(Workspace& workspace, const Collator& collator);
// The names of the running regular apps that nothing names (no desktop entry, no id of their
// own): they cannot go on the never-quit list, so the list above leaves them out.
std::vector<std::string> runningAppsWithoutId(Workspace& workspace);

} // namespace corvane
