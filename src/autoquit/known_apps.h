#pragma once

#include "core/app_info.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace corvane {

// The built-in catalogue of known applications, keyed by bundle identifier. Built once,
// safely against a racing first use, and read-only afterwards.
const std::unordered_map<std::string, KnownAppInfo>& knownApps();
// The catalogue rows in their published order (blocks by category).
const std::vector<KnownAppInfo>& knownAppRows();
// Vendor families: prefix (dot included) to behaviour and to category.
const std::vector<std::pair<std::string, IdleBehavior>>& knownAppPrefixBehaviors();
const std::vector<std::pair<std::string, AppCategory>>& knownAppPrefixCategories();
// The ten music players kept out of bulk and automatic quits when neverQuitMusicApps is on.
const std::unordered_set<std::string>& musicAppBundleIdentifiers();

} // namespace corvane
