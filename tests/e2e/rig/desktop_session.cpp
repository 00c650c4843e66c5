#include "desktop_session.h"

#include "core/file_descriptor.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

extern char** environ;

namespace corvane::e2e {

namespace {

// Adds entries to an environment, each replacing any earlier entry of the same name: the
// first of two duplicates is the one getenv finds.
void overlay(std::vector<std::string>& env, const std::vector<std::string>& extra)
{
    for (const auto& entry : extra) {
        const auto name = entry.substr(0, entry.find('=') + 1);
        std::erase_if(env, [&](const std::string& existing) { return existing.starts_with(name); });
        env.push_back(entry);
    }
}

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error("desktop session: " + what);
}

[[noreturn]] void failErrno(const std::string& what)
{
    fail(what + ": " + std::strerror(errno));
}

std::chrono::milliseconds remaining(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

int pidfdOpen(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

int pidfdSendSignal(int pidfd, int signal)
{
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

// Waits until fd is readable; false at the deadline.
bool waitReadable(int fd, Clock::time_point deadline)
{
    for (;;) {
        pollfd entry { fd, POLLIN, 0 };
        const int ready = ::poll(&entry, 1, static_cast<int>(remaining(deadline).count()));
        if (ready > 0) {
            return true;
        }
        if (ready == 0) {
            return false;
        }
        if (errno != EINTR) {
            failErrno("poll");
        }
    }
}

// Reads one line (without the newline); nothing on end of file or at the deadline.
std::optional<std::string> readLine(int fd, Clock::time_point deadline)
{
    std::string line;
    for (;;) {
        if (!waitReadable(fd, deadline)) {
            return std::nullopt;
        }
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::nullopt;
        }
        if (c == '\n') {
            return line;
        }
        line.push_back(c);
    }
}

struct Pipe {
    int read = -1;
    int write = -1;

    Pipe()
    {
        std::array<int, 2> fds {};
        if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
            failErrno("pipe2");
        }
        read = fds[0];
        write = fds[1];
    }
    ~Pipe()
    {
        closeRead();
        closeWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    void closeRead()
    {
        if (read >= 0) {
            ::close(read);
            read = -1;
        }
    }
    void closeWrite()
    {
        if (write >= 0) {
            ::close(write);
            write = -1;
        }
    }
};

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::filesystem::path& path, const std::string& contents)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    if (!out) {
        fail("cannot write " + path.string());
    }
}

std::string testOutputName()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name()
                                       : "session-" + std::to_string(::getpid());
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

// Variables that tie a process to the caller's own desktop; the session replaces or drops them.
constexpr std::array sessionVariables { "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "HOME",
    "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "XDG_SESSION_TYPE",
    "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "SESSION_MANAGER", "QT_QPA_PLATFORM",
    "GIO_LAUNCHED_DESKTOP_FILE", "GIO_LAUNCHED_DESKTOP_FILE_PID", "BAMF_DESKTOP_FILE_HINT", "ICEWM_PRIVCFG",
    "DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN" };

bool isSessionVariable(const std::string& entry)
{
    const auto name = entry.substr(0, entry.find('='));
    return std::find(sessionVariables.begin(), sessionVariables.end(), name) != sessionVariables.end();
}

// A connection of the harness's own for the few X queries it makes.
class XConnection {
public:
    explicit XConnection(const std::string& display)
        : connection_(xcb_connect(display.c_str(), nullptr))
    {
        if (xcb_connection_has_error(connection_) != 0) {
            xcb_disconnect(connection_);
            fail("cannot connect to display " + display);
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~XConnection() { xcb_disconnect(connection_); }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    [[nodiscard]] xcb_connection_t* get() const { return connection_; }
    [[nodiscard]] xcb_window_t root() const { return root_; }

    xcb_atom_t atom(const char* name) const
    {
        const auto cookie = xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection_, cookie, nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t { XCB_ATOM_NONE };
    }

    xcb_window_t selectionOwner(xcb_atom_t selection) const
    {
        std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
            xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, selection), nullptr),
            &std::free);
        return reply ? reply->owner : xcb_window_t { XCB_WINDOW_NONE };
    }

    xcb_window_t windowProperty(xcb_window_t window, xcb_atom_t property) const
    {
        const auto cookie = xcb_get_property(connection_, 0, window, property, XCB_ATOM_WINDOW, 0, 1);
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(connection_, cookie, nullptr), &std::free);
        if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) {
            return XCB_WINDOW_NONE;
        }
        return *static_cast<xcb_window_t*>(xcb_get_property_value(reply.get()));
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
};

std::vector<WindowId> parseWindowList(const std::string& text)
{
    std::vector<WindowId> windows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty()) {
            windows.push_back(static_cast<WindowId>(std::stoul(line, nullptr, 0)));
        }
    }
    return windows;
}

} // namespace

DesktopSession::DesktopSession(DesktopSessionOptions options)
    : options_(std::move(options))
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/corvane-e2e-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        failErrno("mkdtemp");
    }
    root_ = pattern;
    outputDir_ = options_.outputDir.empty() ? outputRoot() / testOutputName() : options_.outputDir;
    try {
        std::filesystem::create_directories(outputDir_);
        for (const auto& dir :
            { configHome(), dataHome() / "applications", cacheHome(), home() / ".local/state", runtimeDir() }) {
            std::filesystem::create_directories(dir);
        }
        if (::chmod(runtimeDir().c_str(), 0700) != 0) {
            failErrno("chmod " + runtimeDir().string());
        }
        if (options_.startBus) {
            startBus();
        }
        startDisplay();
        if (options_.startWindowManager) {
            startWindowManager();
        }
    } catch (...) {
        stopAll();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
        throw;
    }
}

DesktopSession::~DesktopSession()
{
    stopAll();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::vector<std::string> DesktopSession::environment() const
{
    std::vector<std::string> result;
    bool hasDataDirs = false;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text(*entry);
        if (isSessionVariable(text)) {
            continue;
        }
        hasDataDirs = hasDataDirs || text.starts_with("XDG_DATA_DIRS=");
        result.push_back(std::move(text));
    }
    if (!hasDataDirs) {
        result.emplace_back("XDG_DATA_DIRS=/usr/local/share:/usr/share");
    }
    result.push_back("HOME=" + home().string());
    result.push_back("XDG_CONFIG_HOME=" + configHome().string());
    result.push_back("XDG_DATA_HOME=" + dataHome().string());
    result.push_back("XDG_CACHE_HOME=" + cacheHome().string());
    result.push_back("XDG_STATE_HOME=" + (home() / ".local/state").string());
    result.push_back("XDG_RUNTIME_DIR=" + runtimeDir().string());
    result.emplace_back("XDG_SESSION_TYPE=x11");
    result.emplace_back("QT_QPA_PLATFORM=xcb");
    if (!display_.empty()) {
        result.push_back("DISPLAY=" + display_);
    }
    if (!busAddress_.empty()) {
        result.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAddress_);
    }
    return result;
}

void DesktopSession::applyToProcessEnvironment() const
{
    for (const char* name : sessionVariables) {
        // The test process keeps its own Qt platform (offscreen in the Qt tests).
        if (std::strcmp(name, "QT_QPA_PLATFORM") != 0) {
            ::unsetenv(name);
        }
    }
    for (const auto& entry : environment()) {
        if (!isSessionVariable(entry)) {
            continue;
        }
        const auto equals = entry.find('=');
        const auto name = entry.substr(0, equals);
        if (name != "QT_QPA_PLATFORM") {
            ::setenv(name.c_str(), entry.c_str() + equals + 1, 1);
        }
    }
}

std::filesystem::path DesktopSession::outputRoot()
{
    return CORVANE_E2E_OUTPUT_DIR;
}

std::filesystem::path DesktopSession::fixturePath(const std::string& name)
{
    return std::filesystem::path(CORVANE_E2E_APPS_DIR) / name / name;
}

std::filesystem::path DesktopSession::writeDesktopEntry(const std::string& id, const std::string& contents) const
{
    const auto path = dataHome() / "applications" / (id + ".desktop");
    writeFile(path, contents);
    return path;
}

std::string DesktopSession::desktopEntry(
    const std::string& name, const std::filesystem::path& exec, const std::string& startupWMClass)
{
    std::string text = "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec.string() + "\n";
    if (!startupWMClass.empty()) {
        text += "StartupWMClass=" + startupWMClass + "\n";
    }
    return text;
}

pid_t DesktopSession::spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
    int stdoutFd, int stderrFd, const std::vector<std::pair<int, int>>& extraFds)
{
    if (argv.empty()) {
        fail("empty command");
    }
    // A test killed on its time-out never runs its destructor: the parent-death signal, which
    // survives exec, takes the display, window manager and apps with it.
    static const std::string setpriv = "/usr/bin/setpriv";
    static const bool haveSetpriv = ::access(setpriv.c_str(), X_OK) == 0;
    std::vector<std::string> command;
    if (haveSetpriv) {
        command = { setpriv, "--pdeathsig", "KILL", "--" };
    }
    command.insert(command.end(), argv.begin(), argv.end());
    std::vector<char*> args;
    for (const auto& arg : command) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const auto& entry : environment) {
        env.push_back(const_cast<char*>(entry.c_str()));
    }
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
    for (const auto& [from, to] : extraFds) {
        posix_spawn_file_actions_adddup2(&actions, from, to);
    }
    // The child leads its own process group, so a terminal's Ctrl+C reaches the test alone
    // and the harness decides how its children end.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    pid_t pid = -1;
    const int error = command[0].find('/') == std::string::npos
        ? posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), env.data())
        : posix_spawn(&pid, args[0], &actions, &attributes, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        fail("cannot start " + argv[0] + ": " + std::strerror(error));
    }
    // Until the harness reaps it, the pid cannot be reused, so this pidfd is the child's.
    const int pidfd = pidfdOpen(pid);
    if (pidfd < 0) {
        const int savedErrno = errno;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        errno = savedErrno;
        failErrno("pidfd_open");
    }
    children_.push_back(Child { pid, pidfd, false, -1 });
    return pid;
}

// Logs are named after the child's pid, known only once it runs, so that sessions sharing an
// output dir never overwrite each other's logs.
std::pair<int, std::filesystem::path> DesktopSession::openLog(const std::string& base)
{
    auto provisional = outputDir_ / (base + "-starting-" + std::to_string(++logCounter_) + ".log");
    const int fd = ::open(provisional.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        failErrno("open " + provisional.string());
    }
    return { fd, std::move(provisional) };
}

std::filesystem::path DesktopSession::nameLog(
    const std::filesystem::path& provisional, const std::string& base, pid_t pid) const
{
    auto log = outputDir_ / (base + "-" + std::to_string(pid) + ".log");
    std::error_code failed;
    std::filesystem::rename(provisional, log, failed);
    return failed ? provisional : log;
}

StartedProcess DesktopSession::start(const std::vector<std::string>& argv, bool waitForReady,
    const std::vector<std::string>& extraEnvironment, std::chrono::milliseconds timeout)
{
    auto env = environment();
    overlay(env, extraEnvironment);
    const auto base = argv.empty() ? std::string("process") : std::filesystem::path(argv[0]).filename().string();
    const auto [fd, provisional] = openLog(base);
    const FileDescriptor logFd(fd);
    StartedProcess started;
    Pipe out;
    started.pid = spawn(argv, env, waitForReady ? out.write : logFd.get(), logFd.get(), {});
    out.closeWrite();
    const auto log = nameLog(provisional, base, started.pid);
    if (!waitForReady) {
        return started;
    }
    const auto line = readLine(out.read, Clock::now() + timeout);
    if (!line || !line->starts_with("ready")) {
        stop(started.pid);
        fail(argv[0] + " did not report ready (" + (line ? "said \"" + *line + "\"" : "no line") + "); log:\n"
            + readFile(log));
    }
    started.readyDetail = line->size() > 6 ? line->substr(6) : std::string();
    if (!started.readyDetail.empty()) {
        started.window = static_cast<WindowId>(std::stoul(started.readyDetail, nullptr, 0));
    }
    return started;
}

StartedProcess DesktopSession::startFixture(const std::string& name, const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv { fixturePath(name).string() };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return start(argv);
}

CommandResult DesktopSession::run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
    const std::vector<std::string>& extraEnvironment)
{
    auto env = environment();
    overlay(env, extraEnvironment);
    Pipe out;
    Pipe err;
    const pid_t pid = spawn(argv, env, out.write, err.write, {});
    out.closeWrite();
    err.closeWrite();

    CommandResult result;
    const auto deadline = Clock::now() + timeout;
    std::array<pollfd, 2> fds { pollfd { out.read, POLLIN, 0 }, pollfd { err.read, POLLIN, 0 } };
    std::array<std::string*, 2> sinks { &result.standardOutput, &result.standardError };
    int open = 2;
    while (open > 0) {
        const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(remaining(deadline).count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            break;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            std::array<char, 4096> buffer {};
            const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (n > 0) {
                sinks[i]->append(buffer.data(), static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    if (const auto code = waitForExit(pid, remaining(deadline))) {
        result.exitCode = *code;
    } else {
        stop(pid, 0ms);
        result.exitCode = -1;
    }
    return result;
}

// The newest child with the pid: an older one was reaped before the kernel could give its pid
// to the newcomer.
DesktopSession::Child* DesktopSession::findChild(pid_t pid)
{
    const auto it = std::find_if(children_.rbegin(), children_.rend(), [pid](const Child& c) { return c.pid == pid; });
    return it == children_.rend() ? nullptr : &*it;
}

const DesktopSession::Child* DesktopSession::findChild(pid_t pid) const
{
    const auto it = std::find_if(children_.rbegin(), children_.rend(), [pid](const Child& c) { return c.pid == pid; });
    return it == children_.rend() ? nullptr : &*it;
}

std::optional<int> DesktopSession::waitForExit(pid_t pid, std::chrono::milliseconds timeout)
{
    Child* child = findChild(pid);
    if (child == nullptr) {
        fail("pid " + std::to_string(pid) + " was not started by this session");
    }
    if (child->reaped) {
        return child->exitCode;
    }
    if (!waitReadable(child->pidfd, Clock::now() + timeout)) {
        return std::nullopt;
    }
    int status = 0;
    pid_t waited = -1;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    // ECHILD: someone else in the process reaped it; it has ended all the same.
    child->exitCode = waited < 0 ? -1
        : WIFEXITED(status)      ? WEXITSTATUS(status)
        : WIFSIGNALED(status)    ? 128 + WTERMSIG(status)
                                 : -1;
    child->reaped = true;
    ::close(child->pidfd);
    child->pidfd = -1;
    return child->exitCode;
}

bool DesktopSession::isRunning(pid_t pid) const
{
    const Child* child = findChild(pid);
    if (child == nullptr || child->reaped) {
        return false;
    }
    pollfd entry { child->pidfd, POLLIN, 0 };
    return ::poll(&entry, 1, 0) == 0;
}

void DesktopSession::stop(pid_t pid, std::chrono::milliseconds grace)
{
    Child* child = findChild(pid);
    if (child == nullptr || child->reaped) {
        return;
    }
    if (grace > 0ms) {
        pidfdSendSignal(child->pidfd, SIGTERM);
        if (waitForExit(pid, grace)) {
            return;
        }
    }
    pidfdSendSignal(child->pidfd, SIGKILL);
    // SIGKILL cannot be ignored; the wait only covers a process stuck in the kernel.
    if (!waitForExit(pid, 30s)) {
        fail("pid " + std::to_string(pid) + " survived SIGKILL");
    }
}

void DesktopSession::stopAll()
{
    // Newest first: the apps, then the window manager, the display and the bus they use.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        try {
            stop(it->pid);
        } catch (const std::exception&) {
            // A destructor must not throw; the child is as good as gone.
        }
    }
}

void DesktopSession::startBus()
{
    const auto config = root_ / "bus.conf";
    // No service directories: nothing is activated behind the harness's back, so every
    // process of the session is one it started.
    writeFile(config,
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig>\n"
        "  <type>session</type>\n"
        "  <listen>unix:path="
            + (runtimeDir() / "bus").string()
            + "</listen>\n"
              "  <auth>EXTERNAL</auth>\n"
              "  <policy context=\"default\">\n"
              "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
              "    <allow eavesdrop=\"true\"/>\n"
              "    <allow own=\"*\"/>\n"
              "  </policy>\n"
              "</busconfig>\n");
    const auto [fd, provisional] = openLog("dbus-daemon");
    const FileDescriptor logFd(fd);
    Pipe address;
    busPid_ = spawn({ "dbus-daemon", "--nofork", "--config-file=" + config.string(), "--print-address=3" },
        environment(), logFd.get(), logFd.get(), { { address.write, 3 } });
    const auto log = nameLog(provisional, "dbus-daemon", busPid_);
    address.closeWrite();
    const auto line = readLine(address.read, Clock::now() + options_.startTimeout);
    if (!line || line->empty()) {
        fail("dbus-daemon did not report its address; log:\n" + readFile(log));
    }
    busAddress_ = *line;
}

void DesktopSession::startDisplay()
{
    const auto [fd, provisional] = openLog("Xvfb");
    const FileDescriptor logFd(fd);
    Pipe displayFd;
    xvfbPid_ = spawn(
        { "Xvfb", "-displayfd", "3", "-screen", "0", options_.screenSize + "x24", "-nolisten", "tcp", "-noreset" },
        environment(), logFd.get(), logFd.get(), { { displayFd.write, 3 } });
    const auto log = nameLog(provisional, "Xvfb", xvfbPid_);
    displayFd.closeWrite();
    // Xvfb writes the display number once it accepts connections.
    const auto line = readLine(displayFd.read, Clock::now() + options_.startTimeout);
    if (!line || line->empty()) {
        fail("Xvfb did not report a display; log:\n" + readFile(log));
    }
    display_ = ":" + *line;
}

void DesktopSession::startWindowManager()
{
    // A taskbar with its system tray; no mailbox check reaching for the real user's mail.
    writeFile(home() / ".icewm/preferences", "ShowTaskBar=1\nTaskBarShowTray=1\nTaskBarShowMailboxStatus=0\n");
    windowManagerPid_ = start({ "icewm" }, false).pid;
    waitForSelectionOwner("WM_S0");
    waitForSelectionOwner("_NET_SYSTEM_TRAY_S0");
}

void DesktopSession::waitForSelectionOwner(const char* selection)
{
    const XConnection x(display_);
    // A new owner announces itself with a MANAGER message to the root window (ICCCM 2.8), and
    // the window manager sets root properties as it comes up: both wake the wait. The owner
    // query after each wake-up (or after a short poll, for owners that announce nothing)
    // decides.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(x.get(), x.root(), XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t atom = x.atom(selection);
    const auto deadline = Clock::now() + options_.startTimeout;
    while (x.selectionOwner(atom) == XCB_WINDOW_NONE) {
        if (!isRunning(windowManagerPid_)) {
            fail(std::string("the window manager ended before owning ") + selection);
        }
        if (Clock::now() >= deadline) {
            fail(std::string("no owner of ") + selection + " within the time-out");
        }
        pollfd entry { xcb_get_file_descriptor(x.get()), POLLIN, 0 };
        ::poll(&entry, 1, static_cast<int>(std::min(remaining(deadline), std::chrono::milliseconds(50)).count()));
        while (xcb_generic_event_t* event = xcb_poll_for_event(x.get())) {
            std::free(event);
        }
    }
}

std::filesystem::path DesktopSession::screenshot(const std::string& name)
{
    const auto path = outputDir_ / (name + ".png");
    const auto result = run({ "import", "-window", "root", path.string() }, 30s);
    if (result.exitCode != 0) {
        fail("screenshot failed: " + result.standardError);
    }
    return path;
}

std::vector<WindowId> DesktopSession::searchWindowsByPid(pid_t pid)
{
    return parseWindowList(run({ "xdotool", "search", "--pid", std::to_string(pid) }).standardOutput);
}

std::vector<WindowId> DesktopSession::searchWindowsByName(const std::string& pattern)
{
    return parseWindowList(run({ "xdotool", "search", "--name", pattern }).standardOutput);
}

void DesktopSession::activateWindow(WindowId window)
{
    const auto result = run({ "xdotool", "windowactivate", "--sync", std::to_string(window) });
    if (result.exitCode != 0) {
        fail("xdotool windowactivate " + std::to_string(window) + " failed (" + std::to_string(result.exitCode)
            + "): " + result.standardError);
    }
}

void DesktopSession::closeWindow(WindowId window)
{
    const XConnection x(display_);
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = x.atom("WM_PROTOCOLS");
    message.data.data32[0] = x.atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x.get(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    // A round trip, so that the message has reached the server before the connection closes.
    std::free(xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()), nullptr));
}

WindowId DesktopSession::activeWindow()
{
    const XConnection x(display_);
    return x.windowProperty(x.root(), x.atom("_NET_ACTIVE_WINDOW"));
}

WindowId DesktopSession::trayOwnerWindow()
{
    const XConnection x(display_);
    return x.selectionOwner(x.atom("_NET_SYSTEM_TRAY_S0"));
}

} // namespace corvane::e2e
