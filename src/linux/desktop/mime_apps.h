#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The mimeapps.list files that choose default applications, most important first, as the XDG
// MIME applications rules order them: desktop-specific lists before plain ones, the
// user's config before the system's, then the data directories.
std::vector<std::filesystem::path> mimeAppsListFiles();

// The desktop id (without ".desktop") of the default application for a MIME type: the first
// installed entry of [Default Applications] across the files in order, else of [Added
// Associations]. Missing, unreadable or oversized files are skipped. installedId maps a
// written id to the installed one, empty when it is not installed.
std::optional<std::string> defaultApplicationFor(std::string_view mimeType,
    const std::vector<std::filesystem::path>& files, const std::function<std::string(std::string_view)>& installedId);

} // namespace corvane
