#pragma once

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace corvane::bench {

// Sleepers, each alone in its own systemd-style app unit with a desktop entry named after it
// ("Bench <n>", id bench<i>), as a desktop full of apps looks to the workspace. Every third
// entry is NoDisplay, so that app is a background app whose parent a refresh looks up. Units
// that cannot be made (no writable cgroup hierarchy) are left out; units() says how many were.
class AppUnitPopulation {
public:
    AppUnitPopulation(std::filesystem::path entriesDir, int count)
        : dir_(std::move(entriesDir))
    {
        std::filesystem::create_directories(dir_);
        std::filesystem::path hierarchy;
        for (const char* candidate : { "/sys/fs/cgroup/systemd", "/sys/fs/cgroup/unified", "/sys/fs/cgroup" }) {
            if (std::filesystem::exists(std::filesystem::path(candidate) / "cgroup.procs")) {
                hierarchy = candidate;
                break;
            }
        }
        for (int i = 0; i < count && !hierarchy.empty(); ++i) {
            const std::string id = "bench" + std::to_string(i);
            entries_.push_back(dir_ / (id + ".desktop"));
            std::ofstream(entries_.back()) << "[Desktop Entry]\nType=Application\nName=Bench " << (count - i)
                                           << "\nExec=sleep\nNoDisplay=" << (i % 3 == 0 ? "true" : "false") << "\n";
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::execl("/bin/sleep", "sleep", "100000", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            children_.push_back(pid);
            auto unit = hierarchy / ("app-gnome-" + id + "-" + std::to_string(pid) + ".scope");
            std::error_code error;
            if (std::filesystem::create_directory(unit, error)) {
                std::ofstream(unit / "cgroup.procs") << pid << std::flush;
                units_.push_back(unit);
            }
        }
    }
    ~AppUnitPopulation()
    {
        for (const pid_t pid : children_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        std::error_code error;
        for (const auto& unit : units_) {
            std::filesystem::remove(unit, error);
        }
        for (const auto& entry : entries_) {
            std::filesystem::remove(entry, error);
        }
        std::filesystem::remove(dir_, error); // only when nothing else is in it
    }
    AppUnitPopulation(const AppUnitPopulation&) = delete;
    AppUnitPopulation& operator=(const AppUnitPopulation&) = delete;

    [[nodiscard]] const std::filesystem::path& dir() const { return dir_; }
    [[nodiscard]] std::size_t units() const { return units_.size(); }
    [[nodiscard]] const std::vector<pid_t>& children() const { return children_; }

private:
    std::filesystem::path dir_;
    std::vector<pid_t> children_;
    std::vector<std::filesystem::path> units_;
    std::vector<std::filesystem::path> entries_;
};

} // namespace corvane::bench
