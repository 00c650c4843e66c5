#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace corvane {

// A process as it was identified, the only form in which the quit engine signals it: a pid
// alone may name a newcomer the moment its owner is reaped.
struct ProcessHandle {
    pid_t pid = 0;
    std::optional<std::uint64_t> startTime; // absent: the identity recorded for pid decides
    int pidfd = -1; // held for that very process, or -1
};

// A live application as the quit engine sees it. Implementations are shared reference
// objects; holding one does not keep the application running.
class RunningApplication {
public:
    virtual ~RunningApplication() = default;

    [[nodiscard]] virtual std::optional<std::string> bundleIdentifier() const = 0;
    // The app's own install directory; absent when the platform knows none or it is shared.
    [[nodiscard]] virtual std::optional<std::filesystem::path> bundleURL() const = 0;
    [[nodiscard]] virtual std::optional<std::filesystem::path> executableURL() const = 0;
    [[nodiscard]] virtual pid_t processIdentifier() const = 0;
    [[nodiscard]] virtual bool isTerminated() const = 0;
    // Asks the app to quit the way its desktop would; it may prompt or refuse.
    // True when the request was delivered. Force quits are the quit engine's alone: it
    // signals the app's processes by their handles.
    virtual bool terminate() = 0;
    // The start time of the main process when the app was identified: with the pid, the
    // identity a signal must still find. Absent where the platform knows none.
    [[nodiscard]] virtual std::optional<std::uint64_t> mainProcessStartTime() const { return std::nullopt; }
    // A pidfd held for the main process since it was identified, or -1.
    [[nodiscard]] virtual int pidfd() const { return -1; }
    [[nodiscard]] ProcessHandle mainProcessHandle() const
    {
        return { processIdentifier(), mainProcessStartTime(), pidfd() };
    }
    // Every process the platform gives this app, its main process first: no other app's
    // force quit may take them for its helpers.
    [[nodiscard]] virtual std::vector<pid_t> processIdentifiers() const { return { processIdentifier() }; }
    // The cgroup of the app's own app unit, empty when it has none; and whether no other app,
    // shell or Corvane shares that unit, so that all of it is the app's.
    [[nodiscard]] virtual std::string ownUnitCgroup() const { return {}; }
    [[nodiscard]] virtual bool isAloneInOwnUnit() const { return false; }
    // The main process's parent as the platform last read it; absent where it knows none.
    [[nodiscard]] virtual std::optional<pid_t> parentProcessIdentifier() const { return std::nullopt; }
};

using RunningApplicationPtr = std::shared_ptr<RunningApplication>;

} // namespace corvane
