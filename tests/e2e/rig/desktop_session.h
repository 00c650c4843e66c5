#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace corvane::e2e {

using namespace std::chrono_literals;

using WindowId = std::uint32_t;

struct DesktopSessionOptions {
    // Where screenshots and the logs of started processes go; empty: a directory named after
    // the running test under the build's e2e output directory.
    std::filesystem::path outputDir;
    bool startBus = true;
    bool startWindowManager = true;
    std::string screenSize = "1280x800";
    std::chrono::milliseconds startTimeout = 20s;
};

struct StartedProcess {
    pid_t pid = -1;
    // The fixture's "ready" line without the word, e.g. its window id; empty when not waited for.
    std::string readyDetail;
    // The window a window fixture reported in its ready line, 0 when none.
    WindowId window = 0;
};

struct CommandResult {
    // The exit status, or 128 + signal number when the command died of a signal; -1 when it
    // did not end within the time-out (it has been killed then).
    int exitCode = -1;
    std::string standardOutput;
    std::string standardError;
};

// A private desktop for end-to-end tests: a temporary HOME with its own XDG directories, a
// session bus, an Xvfb display and icewm with its system tray. Every process it starts is its
// child and is stopped by pid (SIGTERM, then SIGKILL) no later than its destruction, so
// nothing outlives the test. Failures to bring the session up throw std::runtime_error.
class DesktopSession final {
public:
    explicit DesktopSession(DesktopSessionOptions options = {});
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    [[nodiscard]] const std::filesystem::path& root() const { return root_; }
    [[nodiscard]] std::filesystem::path home() const { return root_ / "home"; }
    [[nodiscard]] std::filesystem::path configHome() const { return home() / ".config"; }
    [[nodiscard]] std::filesystem::path dataHome() const { return home() / ".local/share"; }
    [[nodiscard]] std::filesystem::path cacheHome() const { return home() / ".cache"; }
    [[nodiscard]] std::filesystem::path runtimeDir() const { return root_ / "runtime"; }
    [[nodiscard]] const std::filesystem::path& outputDir() const { return outputDir_; }
    // ":N", empty before the display is up.
    [[nodiscard]] const std::string& display() const { return display_; }
    [[nodiscard]] const std::string& busAddress() const { return busAddress_; }
    [[nodiscard]] pid_t displayServerPid() const { return xvfbPid_; }
    [[nodiscard]] pid_t windowManagerPid() const { return windowManagerPid_; }
    [[nodiscard]] pid_t busPid() const { return busPid_; }

    // The environment every started process gets: the caller's, with the session's DISPLAY,
    // bus, HOME and XDG_* in place of the caller's own and the Qt platform set to xcb.
    [[nodiscard]] std::vector<std::string> environment() const;
    // Puts the same variables into this process's environment, for code under test that runs
    // in the test process (call it before the Q*Application is created).
    void applyToProcessEnvironment() const;

    // The build's directory for e2e output; a session's default outputDir is under it.
    [[nodiscard]] static std::filesystem::path outputRoot();
    // The path of a fixture program built with the tests (fixture_window_app, ...).
    [[nodiscard]] static std::filesystem::path fixturePath(const std::string& name);
    // Writes applications/<id>.desktop under the private XDG_DATA_HOME; returns its path.
    std::filesystem::path writeDesktopEntry(const std::string& id, const std::string& contents) const;
    // A minimal application entry: Name, Exec, StartupWMClass (when given).
    static std::string desktopEntry(
        const std::string& name, const std::filesystem::path& exec, const std::string& startupWMClass = {});

    // Starts argv[0] (a path, or a name looked up in PATH) with the session environment plus
    // extraEnvironment ("NAME=value"), standard input from /dev/null and its output logged in
    // the output dir as <name>-<pid>.log. With waitForReady, waits for a first stdout line
    // starting with "ready".
    StartedProcess start(const std::vector<std::string>& argv, bool waitForReady = true,
        const std::vector<std::string>& extraEnvironment = {}, std::chrono::milliseconds timeout = 10s);
    // Starts a fixture by name and waits for its ready line.
    StartedProcess startFixture(const std::string& name, const std::vector<std::string>& arguments = {});
    // Runs a command to its end within timeout, collecting its output.
    CommandResult run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout = 10s,
        const std::vector<std::string>& extraEnvironment = {});

    // Waits for a started process to end and reaps it; its exit code (as CommandResult) when
    // it ended, nothing when it is still running at the time-out.
    std::optional<int> waitForExit(pid_t pid, std::chrono::milliseconds timeout);
    // True while a started process has not ended (an exited, unreaped child counts as ended).
    [[nodiscard]] bool isRunning(pid_t pid) const;
    // SIGTERM, then SIGKILL after grace; reaps it. Only for processes this session started.
    void stop(pid_t pid, std::chrono::milliseconds grace = 2s);

    // Saves a PNG of the whole screen as <outputDir>/<name>.png and returns its path.
    std::filesystem::path screenshot(const std::string& name);

    // xdotool: windows whose _NET_WM_PID is pid / whose title matches the regex.
    std::vector<WindowId> searchWindowsByPid(pid_t pid);
    std::vector<WindowId> searchWindowsByName(const std::string& pattern);
    // Sends WM_DELETE_WINDOW to the window, as a window manager's close button does.
    void closeWindow(WindowId window);
    // Activates the window through the window manager and waits until it is active.
    void activateWindow(WindowId window);
    // The root window's _NET_ACTIVE_WINDOW, 0 when none.
    WindowId activeWindow();
    // The window manager's tray selection (_NET_SYSTEM_TRAY_S0) owner window.
    WindowId trayOwnerWindow();

private:
    struct Child {
        pid_t pid = -1;
        int pidfd = -1;
        bool reaped = false;
        int exitCode = -1;
    };

    void startBus();
    void startDisplay();
    void startWindowManager();
    void waitForSelectionOwner(const char* selection);
    // A log file for a child about to start: its descriptor and provisional path.
    std::pair<int, std::filesystem::path> openLog(const std::string& base);
    // Renames the log after the child's pid; the open descriptor follows.
    std::filesystem::path nameLog(const std::filesystem::path& provisional, const std::string& base, pid_t pid) const;
    pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment, int stdoutFd,
        int stderrFd, const std::vector<std::pair<int, int>>& extraFds);
    Child* findChild(pid_t pid);
    const Child* findChild(pid_t pid) const;
    void stopAll();

    DesktopSessionOptions options_;
    std::filesystem::path root_;
    std::filesystem::path outputDir_;
    std::string display_;
    std::string busAddress_;
    pid_t xvfbPid_ = -1;
    pid_t windowManagerPid_ = -1;
    pid_t busPid_ = -1;
    std::vector<Child> children_;
    int logCounter_ = 0;
};

} // namespace corvane::e2e
