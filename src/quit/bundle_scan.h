#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_set>

// Finding the helper processes that run from inside an app's own install directory.
namespace corvane {

// Directories that many unrelated programs run from (after realpath): a scan of one of them
// would find the shell, the compositor and the audio server. home is the user's resolved home.
bool isSharedDirectory(std::string_view resolvedPath, std::string_view home);

// The executable path to compare, from the raw /proc/PID/exe link text: the kernel appends
// " (deleted)" to a removed file, but a file may also be named so; strip it only when gone.
std::string_view comparableExecutablePath(std::string_view linkText, bool executableIsGone);

// True when path lies strictly below directory, compared byte by byte at a component boundary:
// "/opt/foo" holds "/opt/foo/bin/x" but not "/opt/foobar/x".
bool isInsideDirectory(std::string_view path, std::string_view directory);

// The scan over at most this many processes of the table.
inline constexpr std::size_t kMaxScannedProcesses = 4096;

} // namespace corvane
