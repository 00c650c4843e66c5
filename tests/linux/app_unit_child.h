#pragma once

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace corvane {

// A sleeping child of the test, returned once it runs sleep (before that it is a copy of the
// test itself, and a listing would name it after the test binary); the caller kills and reaps it.
inline pid_t spawnSleeper()
{
    int execed[2];
    if (::pipe2(execed, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sleep", "sleep", "1000", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(execed[1]);
    // The write end closes in the child at exec: end of file says the exec happened.
    char byte = 0;
    while (pid > 0 && ::read(execed[0], &byte, 1) < 0 && errno == EINTR) { }
    ::close(execed[0]);
    return pid;
}

// The systemd hierarchy, where a test may make its own app unit: the named v1 hierarchy of a
// hybrid setup, else the unified one.
inline std::filesystem::path systemdHierarchy()
{
    for (const char* dir : { "/sys/fs/cgroup/systemd", "/sys/fs/cgroup/unified", "/sys/fs/cgroup" }) {
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::path(dir) / "cgroup.procs", error)) {
            return dir;
        }
    }
    return {};
}

// Moves pid alone into a new cgroup named unitName, as a launcher's scope; the cgroup
// directory, to be removed once pid is gone, or empty when cgroups cannot be written here.
inline std::filesystem::path moveIntoAppUnit(pid_t pid, const std::string& unitName)
{
    const auto hierarchy = systemdHierarchy();
    if (hierarchy.empty()) {
        return {};
    }
    const auto unitDir = hierarchy / unitName;
    std::error_code error;
    if (!std::filesystem::create_directory(unitDir, error)) {
        return {};
    }
    std::ofstream(unitDir / "cgroup.procs") << pid << std::flush;
    std::ifstream cgroup("/proc/" + std::to_string(pid) + "/cgroup");
    const std::string text((std::istreambuf_iterator<char>(cgroup)), std::istreambuf_iterator<char>());
    if (text.find(unitName) == std::string::npos) {
        std::filesystem::remove(unitDir, error);
        return {};
    }
    return unitDir;
}

} // namespace corvane
