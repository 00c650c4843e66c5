#include "ui/settings/protected_apps.h"

#include "core/app_info.h"
#include "qt/qt_image.h"
#include "ui/controls/style.h"
#include "ui/controls/symbol_icon.h"

#include <algorithm>

namespace corvane {

std::string appDisplayName(const std::string& bundleIdentifier, Workspace& workspace)
{
    // A family match of an id that ends in its prefix ("com.adobe.") has an empty name; an empty
    // row tells the user nothing, so such a name falls through like a missing one.
    if (const auto known = KnownAppInfo::lookup(bundleIdentifier); known && !known->displayName.empty()) {
        return known->displayName;
    }
    if (auto installed = workspace.nameForApplication(bundleIdentifier); installed && !installed->empty()) {
        return std::move(*installed);
    }
    return bundleIdentifier;
}

QIcon appIcon(const std::string& bundleIdentifier, Workspace& workspace, const QPalette& palette)
{
    QIcon icon = QtImage::iconOf(workspace.iconForApplication(bundleIdentifier));
    if (!icon.isNull()) {
        return icon;
    }
    return symbolIcon(QStringLiteral("app.fill"), style::secondary(palette));
}

std::vector<ProtectedApp> protectedAppsInDisplayOrder(
    const std::vector<std::string>& bundleIdentifiers, Workspace& workspace, const Collator& collator)
{
    std::vector<ProtectedApp> apps;
    apps.reserve(bundleIdentifiers.size());
    for (const auto& id : bundleIdentifiers) {
        apps.push_back({ id, appDisplayName(id, workspace) });
    }
    // The set has no order of its own; ties on the name fall back to the id so the rows keep
    // their places from one redraw to the next.
    std::stable_sort(apps.begin(), apps.end(), [&collator](const ProtectedApp& a, const ProtectedApp& b) {
        const int byName = collator.compare(a.displayName, b.displayName);
        return byName != 0 ? byName < 0 : a.bundleIdentifier < b.bundleIdentifier;
    });
    return apps;
}

std::vector<PlatformApplicationPtr> runningRegularApps(Workspace& workspace, const Collator& collator)
{
    std::vector<PlatformApplicationPtr> apps;
    for (auto& app : workspace.runningApplications()) {
        const auto id = app ? app->bundleIdentifier() : std::nullopt;
        // Corvane is listed as a regular app while this window is open, but it never quits itself.
        if (app && app->activationPolicy() == ActivationPolicy::regular && id && !id->empty()
            && *id != corvaneBundleIdentifier) {
            apps.push_back(std::move(app));
        }
    }
    std::stable_sort(apps.begin(), apps.end(), [&collator](const auto& a, const auto& b) {
        return collator.compare(a->localizedName().value_or(std::string()), b->localizedName().value_or(std::string()))
            < 0;
    });
    return apps;
}

std::vector<std::string> runningAppsWithoutId(Workspace& workspace)
{
    std::vector<std::string> names;
    for (const auto& app : workspace.runningApplications()) {
        const auto id = app ? app->bundleIdentifier() : std::nullopt;
        if (app && app->activationPolicy() == ActivationPolicy::regular && (!id || id->empty())) {
            names.push_back(app->localizedName().value_or(std::string()));
        }
    }
    return names;
}

} // namespace corvane
