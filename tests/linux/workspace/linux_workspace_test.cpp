#include "fakes/fake_workspace.h"
#include "linux/app_unit_child.h"
#include "linux/dbus/session_bus_probe.h"
#include "linux/proc/process_table.h"
#include "linux/workspace/default_app_quitter.h"
#include "linux/workspace/linux_workspace.h"
#include "linux/x11/x11_window_source.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace corvane {
namespace {

class LinuxWorkspaceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "linux_workspace_test";
        static char* argv[] = { name, nullptr };
        if (!QCoreApplication::instance()) {
            static QCoreApplication app(argc, argv);
        }
    }

    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() / ("corvane-ws-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ / (appId_ + ".desktop")) << "[Desktop Entry]\nType=Application\nName=Sleeper\nExec=sleep\n";
    }

    void TearDown() override
    {
        for (const pid_t pid : children_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (!unitDir_.empty()) {
            std::filesystem::remove(unitDir_);
        }
        std::filesystem::remove_all(dir_);
    }

    // A sleeping child alone in a GNOME-style app unit; 0 when cgroups cannot be written here.
    pid_t startInAppUnit()
    {
        const pid_t pid = spawnSleeper();
        children_.push_back(pid);
        unitDir_ = moveIntoAppUnit(
            pid, "app-gnome-corvane\\x2dtest" + std::to_string(::getpid()) + "-" + std::to_string(pid) + ".scope");
        return unitDir_.empty() ? 0 : pid;
    }

    LinuxWorkspaceOptions options() const
    {
        LinuxWorkspaceOptions options;
        options.applicationDirs = { dir_ };
        options.useX11 = false;
        options.useDBus = false;
        return options;
    }

    template <typename Predicate> static bool waitFor(Predicate predicate)
    {
        QElapsedTimer timer;
        timer.start();
        while (!predicate()) {
            if (timer.elapsed() > 5000) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        return true;
    }

    void reap(pid_t pid)
    {
        ::waitpid(pid, nullptr, 0);
        std::erase(children_, pid);
    }

    // Unique per test process: ctest runs these cases side by side, each seeing the others' units.
    const std::string appId_ = "corvane-test" + std::to_string(::getpid());
    std::filesystem::path dir_;
    std::filesystem::path unitDir_;
    std::vector<pid_t> children_;
};

TEST_F(LinuxWorkspaceTest, ReadsTheUsersProcessesAndDropsZombies)
{
    const pid_t live = spawnSleeper();
    const pid_t zombie = spawnSleeper();
    children_ = { live, zombie };
    ::kill(zombie, SIGKILL);
    siginfo_t info {};
    ::waitid(P_PID, static_cast<id_t>(zombie), &info, WEXITED | WNOWAIT); // exited, not reaped
    ProcessTable table;
    ASSERT_TRUE(table.refresh());
    const auto& processes = table.processes();
    const auto find = [&](pid_t pid) {
        return std::find_if(processes.begin(), processes.end(), [pid](const ProcessRecord& r) { return r.pid == pid; });
    };
    ASSERT_NE(find(live), processes.end());
    EXPECT_EQ(find(live)->parentPid, ::getpid());
    EXPECT_EQ(find(live)->name, "sleep");
    EXPECT_EQ(find(zombie), processes.end());
    ASSERT_NE(find(::getpid()), processes.end());
    EXPECT_EQ(find(::getpid())->executable, std::filesystem::canonical("/proc/self/exe").string());
    // Other programs start and end meanwhile (other tests fork hundreds of processes while
    // they run): a pass that finds nothing new must come, though not at once.
    bool settled = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!settled && std::chrono::steady_clock::now() < deadline) {
        EXPECT_TRUE(table.refresh());
        settled = !table.changed();
        if (!settled) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    EXPECT_TRUE(settled);
}

// The table's records stay in pid order however they come and go: a pid that wrapped comes
// first, a record put again replaces the one there, and an erase says whether there was one.
TEST(ProcessListTest, KeepsPidOrderAsRecordsComeAndGo)
{
    const auto record = [](pid_t pid, const char* name) {
        ProcessRecord r;
        r.pid = pid;
        r.name = name;
        return r;
    };
    ProcessList list({ record(300, "c"), record(100, "a"), record(200, "b") });
    const auto pidsAndNames = [&list] {
        std::vector<std::string> out;
        for (const ProcessRecord& r : list) {
            out.push_back(std::to_string(r.pid) + r.name);
        }
        return out;
    };
    EXPECT_EQ(pidsAndNames(), (std::vector<std::string> { "100a", "200b", "300c" }));
    const struct {
        const char* what;
        std::function<bool()> change;
        bool result;
        std::vector<std::string> after;
    } steps[] = {
        { "a wrapped pid comes first",
            [&] {
                list.put(record(7, "w"));
                return true;
            },
            true, { "7w", "100a", "200b", "300c" } },
        { "a new pid in the middle",
            [&] {
                list.put(record(150, "m"));
                return true;
            },
            true, { "7w", "100a", "150m", "200b", "300c" } },
        { "a pid put again replaces its record",
            [&] {
                list.put(record(200, "B"));
                return true;
            },
            true, { "7w", "100a", "150m", "200B", "300c" } },
        { "an erase of a listed pid", [&] { return list.erase(100); }, true, { "7w", "150m", "200B", "300c" } },
        { "an erase of an unlisted pid", [&] { return list.erase(101); }, false, { "7w", "150m", "200B", "300c" } },
        { "the last one ends", [&] { return list.erase(300); }, true, { "7w", "150m", "200B" } },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(step.change(), step.result);
        EXPECT_EQ(pidsAndNames(), step.after);
    }
    ASSERT_NE(list.find(150), nullptr);
    EXPECT_EQ(list.find(150)->name, "m");
    EXPECT_EQ(list.find(100), nullptr);
    EXPECT_EQ(list.find(1000), nullptr);
    EXPECT_EQ(list.size(), 3U);
    EXPECT_EQ(list[0].pid, 7);
    EXPECT_EQ(
        std::lower_bound(list.begin(), list.end(), 200, [](const ProcessRecord& r, pid_t pid) { return r.pid < pid; })
            ->name,
        "B");
}

// An event names its processes: those are read again, and no other process joins the table.
TEST_F(LinuxWorkspaceTest, ANamedRefreshReadsOnlyTheNamedProcesses)
{
    ProcessTable table;
    ASSERT_TRUE(table.refresh());
    const pid_t named = spawnSleeper();
    const pid_t unnamed = spawnSleeper();
    const pid_t ending = spawnSleeper();
    children_ = { named, unnamed, ending };
    const auto has = [&](pid_t pid) {
        return std::any_of(
            table.processes().begin(), table.processes().end(), [pid](const ProcessRecord& r) { return r.pid == pid; });
    };
    EXPECT_TRUE(table.refreshProcesses({ named, ending }));
    EXPECT_TRUE(has(named));
    EXPECT_TRUE(has(ending));
    EXPECT_FALSE(has(unnamed));
    EXPECT_TRUE(std::is_sorted(table.processes().begin(), table.processes().end(),
        [](const ProcessRecord& a, const ProcessRecord& b) { return a.pid < b.pid; }));
    // Nothing new about a process read again.
    EXPECT_FALSE(table.refreshProcesses({ named }));

    ::kill(ending, SIGKILL);
    reap(ending);
    EXPECT_TRUE(table.refreshProcesses({ ending, 0, -1 }));
    EXPECT_FALSE(has(ending));
    EXPECT_TRUE(has(named));

    ASSERT_TRUE(table.refresh());
    EXPECT_TRUE(has(unnamed)); // a full pass sees everyone
}

// An app's exit updates that app's entry and nothing else: a launch since the last full pass
// stays unseen until the next one (here, refresh()).
TEST_F(LinuxWorkspaceTest, AnExitEndsItsAppWithoutAFullRebuild)
{
    const pid_t first = startInAppUnit();
    if (first == 0) {
        GTEST_SKIP() << "cgroups cannot be written here";
    }
    const std::filesystem::path firstUnit = unitDir_;
    auto opts = options();
    opts.maxListAge = std::chrono::hours(1);
    auto workspace = std::make_shared<LinuxWorkspace>(opts);
    workspace->setBackstopRescanEnabled(false);
    std::vector<pid_t> launched;
    std::vector<PlatformApplicationPtr> ended;
    auto launches = workspace->onApplicationLaunched(
        [&](const PlatformApplicationPtr& app) { launched.push_back(app->processIdentifier()); });
    auto terminations
        = workspace->onApplicationTerminated([&](const PlatformApplicationPtr& app) { ended.push_back(app); });
    const auto app = workspace->applicationWithProcessIdentifier(first);
    ASSERT_NE(app, nullptr);

    unitDir_.clear();
    const pid_t second = startInAppUnit();
    ASSERT_NE(second, 0);
    ::kill(first, SIGKILL);
    ASSERT_TRUE(waitFor([&] { return std::find(ended.begin(), ended.end(), app) != ended.end(); }));
    reap(first);
    std::filesystem::remove(firstUnit);
    const auto listed = workspace->runningApplications();
    EXPECT_TRUE(std::none_of(
        listed.begin(), listed.end(), [first](const auto& app) { return app->processIdentifier() == first; }));
    EXPECT_EQ(std::count(launched.begin(), launched.end(), second), 0) << "the exit rebuilt the whole list";

    workspace->refresh();
    EXPECT_EQ(std::count(launched.begin(), launched.end(), second), 1);
}

// With nobody observing, an exit only marks the list out of date: the list is read once when
// asked, and a first observer finds it caught up, with the exit it missed not told as news.
// Observed, the same exit is read at once.
TEST_F(LinuxWorkspaceTest, AnExitNobodyObservesCostsNoReadUntilAsked)
{
    std::vector<pid_t> pids;
    std::vector<std::filesystem::path> units;
    for (int i = 0; i < 3; ++i) {
        unitDir_.clear();
        const pid_t pid = startInAppUnit();
        if (pid == 0) {
            GTEST_SKIP() << "cgroups cannot be written here";
        }
        pids.push_back(pid);
        units.push_back(unitDir_);
    }
    unitDir_.clear();
    const auto cleanUp = [&](std::size_t i) {
        reap(pids[i]);
        std::filesystem::remove(units[i]);
    };
    auto opts = options();
    opts.maxListAge = std::chrono::hours(1);
    auto workspace = std::make_shared<LinuxWorkspace>(opts);
    workspace->setBackstopRescanEnabled(false);
    std::vector<PlatformApplicationPtr> apps;
    for (const pid_t pid : pids) {
        apps.push_back(workspace->applicationWithProcessIdentifier(pid));
        ASSERT_NE(apps.back(), nullptr);
    }
    const auto listedPids = [&] {
        std::vector<pid_t> out;
        for (const auto& app : workspace->runningApplications()) {
            out.push_back(app->processIdentifier());
        }
        return out;
    };
    const auto contains
        = [](const std::vector<pid_t>& all, pid_t pid) { return std::find(all.begin(), all.end(), pid) != all.end(); };
    const auto settle = [] {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 200) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
    };

    // Unobserved: the exit is noticed, nothing is read until the list is asked for, then once.
    const std::uint64_t before = workspace->listReads();
    ::kill(pids[0], SIGKILL);
    ASSERT_TRUE(waitFor([&] { return apps[0]->isTerminated(); }));
    settle();
    EXPECT_EQ(workspace->listReads(), before) << "an exit nobody observes was read";
    EXPECT_FALSE(contains(listedPids(), pids[0]));
    EXPECT_EQ(workspace->listReads(), before + 1);
    EXPECT_TRUE(contains(listedPids(), pids[1]));
    EXPECT_EQ(workspace->listReads(), before + 1) << "a list nothing changed since was read again";
    EXPECT_EQ(workspace->applicationWithProcessIdentifier(pids[1]), apps[1]) << "once listed, the same object";
    cleanUp(0);

    // A first observer: the exit it missed is taken in as it subscribes, and not told to it.
    ::kill(pids[1], SIGKILL);
    ASSERT_TRUE(waitFor([&] { return apps[1]->isTerminated(); }));
    settle();
    std::vector<PlatformApplicationPtr> ended;
    auto terminations
        = workspace->onApplicationTerminated([&](const PlatformApplicationPtr& app) { ended.push_back(app); });
    EXPECT_EQ(workspace->listReads(), before + 2) << "subscribing did not catch up";
    settle();
    EXPECT_EQ(std::count(ended.begin(), ended.end(), apps[1]), 0) << "an exit before the subscription was told";
    EXPECT_EQ(workspace->applicationWithProcessIdentifier(pids[1]), nullptr);
    cleanUp(1);

    // Observed, an exit is read and told without anyone asking.
    const std::uint64_t observedBefore = workspace->listReads();
    ::kill(pids[2], SIGKILL);
    ASSERT_TRUE(waitFor([&] { return std::count(ended.begin(), ended.end(), apps[2]) == 1; }));
    EXPECT_GT(workspace->listReads(), observedBefore);
    cleanUp(2);
}

TEST_F(LinuxWorkspaceTest, WithoutDisplayOrBusListsNoPlainProcess)
{
    const pid_t plain = spawnSleeper();
    children_.push_back(plain);
    auto workspace = std::make_shared<LinuxWorkspace>(options());
    for (const auto& app : workspace->runningApplications()) {
        EXPECT_NE(app->processIdentifier(), plain);
        EXPECT_NE(app->processIdentifier(), ::getpid());
    }
    EXPECT_EQ(workspace->frontmostApplication(), nullptr);
    EXPECT_EQ(lookupApplicationByProcess(*workspace, plain), nullptr);
    EXPECT_EQ(workspace->nameForApplication(appId_), "Sleeper");
    EXPECT_FALSE(workspace->nameForApplication("missing").has_value());
}

TEST_F(LinuxWorkspaceTest, ListsAnAppUnitAndReportsItsEnd)
{
    const pid_t pid = startInAppUnit();
    if (pid == 0) {
        GTEST_SKIP() << "cgroups cannot be written here";
    }
    auto workspace = std::make_shared<LinuxWorkspace>(options());
    std::vector<PlatformApplicationPtr> ended;
    auto subscription
        = workspace->onApplicationTerminated([&](const PlatformApplicationPtr& app) { ended.push_back(app); });
    const auto app = workspace->applicationWithProcessIdentifier(pid);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->bundleIdentifier(), appId_);
    EXPECT_EQ(app->localizedName(), "Sleeper");
    EXPECT_EQ(app->activationPolicy(), ActivationPolicy::regular);
    EXPECT_EQ(app->executableURL(), std::filesystem::path("/usr/bin/sleep"));
    EXPECT_FALSE(app->bundleURL().has_value()); // /usr/bin is shared
    EXPECT_FALSE(app->isTerminated());
    EXPECT_EQ(lookupApplicationsByBundleIdentifier(*workspace, appId_).size(), 1U);
    // The same object while the same process runs.
    EXPECT_EQ(workspace->applicationWithProcessIdentifier(pid), app);

    // No windows and no display: the polite request is SIGTERM, which ends sleep.
    EXPECT_TRUE(app->terminate());
    // The pidfd reports the exit before anyone reaps it.
    ASSERT_TRUE(waitFor([&] { return app->isTerminated(); }));
    reap(pid);
    // Other test processes' apps may end meanwhile; ours must be among those reported.
    EXPECT_TRUE(waitFor([&] { return std::find(ended.begin(), ended.end(), app) != ended.end(); }));
    EXPECT_EQ(workspace->applicationWithProcessIdentifier(pid), nullptr);
    EXPECT_FALSE(app->terminate());
}

// With no display and no bus, a launch reaches an observer through the backstop rescan alone,
// and only while the backstop is on. Another listed app's exit (ctest runs cases side by side)
// rightly rebuilds the list and reveals the launch too: such a round proves nothing, so it is
// tried again with a new child, once the last one's own end has been reported.
TEST_F(LinuxWorkspaceTest, TheBackstopRescanFindsALaunchOnlyWhileItIsOn)
{
    auto opts = options();
    opts.rescanInterval = std::chrono::milliseconds(100);
    auto workspace = std::make_shared<LinuxWorkspace>(opts);
    workspace->setBackstopRescanEnabled(false);
    std::vector<pid_t> launched;
    std::vector<pid_t> ended;
    auto launches = workspace->onApplicationLaunched(
        [&](const PlatformApplicationPtr& app) { launched.push_back(app->processIdentifier()); });
    auto terminations = workspace->onApplicationTerminated(
        [&](const PlatformApplicationPtr& app) { ended.push_back(app->processIdentifier()); });
    const auto among = [](const std::vector<pid_t>& pids, pid_t pid) {
        return std::find(pids.begin(), pids.end(), pid) != pids.end();
    };
    pid_t pid = 0;
    bool quietRound = false;
    for (int round = 0; round < 10 && !quietRound; ++round) {
        if (pid != 0) {
            ::kill(pid, SIGKILL);
            reap(pid);
            std::filesystem::remove(unitDir_);
            unitDir_.clear();
            // Listed, its exit rebuilds the list: that must not fall into the next round.
            const pid_t last = pid;
            if (among(launched, last)) {
                ASSERT_TRUE(waitFor([&] { return among(ended, last); }));
            }
        }
        const std::size_t endedBefore = ended.size();
        pid = startInAppUnit();
        if (pid == 0) {
            GTEST_SKIP() << "cgroups cannot be written here";
        }
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < 400) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        quietRound = ended.size() == endedBefore;
    }
    ASSERT_TRUE(quietRound) << "other listed apps kept ending in every round";
    EXPECT_FALSE(among(launched, pid)) << "a rescan ran while the backstop was off";

    workspace->setBackstopRescanEnabled(true);
    EXPECT_TRUE(waitFor([&] { return among(launched, pid); }));
}

TEST_F(LinuxWorkspaceTest, TheDefaultQuitterForceQuitsThroughTheWorkspace)
{
    const pid_t pid = startInAppUnit();
    if (pid == 0) {
        GTEST_SKIP() << "cgroups cannot be written here";
    }
    auto workspace = std::make_shared<LinuxWorkspace>(options());
    const AppQuitter quitter = makeDefaultAppQuitter(workspace);
    EXPECT_FALSE(quitter.quitApplication(::getppid(), true)); // not an application: nothing sent
    EXPECT_TRUE(quitter.quitApplication(pid, true));
    reap(pid);
}

// The quit engine scans the executable's directory of an app without a bundle; the factory's
// scan only runs over a directory that is a listed app's own bundle.
TEST(DefaultAppQuitterTest, ScansOnlyTheBundleOfAListedApp)
{
    const auto dir = std::filesystem::temp_directory_path() / ("corvane-factory-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "Own");
    std::filesystem::create_directories(dir / "Shared");
    std::vector<pid_t> children;
    for (const char* sub : { "Own", "Shared" }) {
        const auto program = dir / sub / "sleep";
        std::filesystem::copy_file("/bin/sleep", program);
        // The pipe closes on exec: once it reads as ended, /proc shows the copied program.
        int execed[2];
        ASSERT_EQ(::pipe2(execed, O_CLOEXEC), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl(program.c_str(), "sleep", "1000", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(execed[1]);
        char byte = 0;
        EXPECT_EQ(::read(execed[0], &byte, 1), 0);
        ::close(execed[0]);
        children.push_back(pid);
    }
    auto workspace = std::make_shared<testing::FakeWorkspace>();
    auto own = testing::makeFakeApp(children[0], "org.example.Own", "Own");
    own->setBundleURL(dir / "Own");
    auto shared = testing::makeFakeApp(children[1], "org.example.Shared", "Shared");
    shared->setExecutableURL(dir / "Shared" / "sleep"); // its directory was judged not its own
    workspace->apps = { own, shared };
    const AppQuitter quitter = makeDefaultAppQuitter(workspace);
    const struct {
        std::filesystem::path path;
        std::unordered_set<pid_t> found;
    } cases[] = {
        { dir / "Own", { children[0] } },
        { dir / "Shared", {} },
        { dir / "Elsewhere", {} },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quitter.lookupProcessIDsInBundlePath(c.path.string()), c.found) << c.path;
    }
    for (const pid_t pid : children) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    std::filesystem::remove_all(dir);
}

// A unix socket that listens and never answers: a stopped X server, a wedged bus.
class SilentSocket {
public:
    explicit SilentSocket(const std::string& path)
        : path_(path)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        ::unlink(path.c_str());
        listening_
            = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 8) == 0;
    }
    ~SilentSocket()
    {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    SilentSocket(const SilentSocket&) = delete;
    SilentSocket& operator=(const SilentSocket&) = delete;
    bool listening() const { return listening_; }
    int fd() const { return fd_; }

private:
    std::string path_;
    int fd_ = -1;
    bool listening_ = false;
};

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value)
        : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A bus that authenticates and then never answers Hello holds libdbus for ever too; a real bus
// (dbus-daemon, started here) answers both.
TEST(ConnectionBoundsTest, ABusThatNeverAnswersHelloIsSkippedAndARealOneIsUsed)
{
    const std::string busPath = "/tmp/corvane-mute-bus-" + std::to_string(::getpid());
    SilentSocket bus(busPath);
    ASSERT_TRUE(bus.listening());
    std::string heard;
    std::thread authenticator([&bus, &heard] {
        const int peer = ::accept(bus.fd(), nullptr, nullptr);
        char buffer[256];
        const ssize_t n = peer >= 0 ? ::read(peer, buffer, sizeof buffer) : -1;
        if (n > 0) {
            heard.assign(buffer, static_cast<std::size_t>(n));
            ::send(peer, "OK 0123456789abcdef0123456789abcdef\r\n", 37, MSG_NOSIGNAL);
            ::read(peer, buffer, sizeof buffer); // BEGIN and Hello, never answered
        }
        ::usleep(700000);
        ::close(peer);
    });
    {
        ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + busPath);
        std::string why;
        EXPECT_FALSE(sessionBusAnswers(std::chrono::milliseconds(400), &why));
        EXPECT_EQ(why, "the session bus did not answer Hello within 400 ms");
    }
    authenticator.join();
    EXPECT_EQ(
        heard, std::string("\0AUTH EXTERNAL ", 16) + [] {
            std::string hex;
            for (const char c : std::to_string(::getuid())) {
                hex += "3" + std::string(1, c);
            }
            return hex;
        }() + "\r\n");

    if (!std::filesystem::exists("/usr/bin/dbus-daemon")) {
        GTEST_SKIP() << "no dbus-daemon";
    }
    const std::string realPath = "/tmp/corvane-real-bus-" + std::to_string(::getpid());
    const pid_t daemon = ::fork();
    if (daemon == 0) {
        const std::string listen = "--address=unix:path=" + realPath;
        ::execl("/usr/bin/dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", listen.c_str(),
            static_cast<char*>(nullptr));
        ::_exit(127);
    }
    for (int i = 0; i < 200 && !std::filesystem::exists(realPath); ++i) {
        ::usleep(10000);
    }
    {
        ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + realPath);
        std::string why;
        EXPECT_TRUE(sessionBusAnswers(std::chrono::milliseconds(2000), &why)) << why;
    }
    ::kill(daemon, SIGTERM);
    ::waitpid(daemon, nullptr, 0);
    ::unlink(realPath.c_str());
}

// A bus or X server that accepts connections and never answers is given up on within the
// bound; one that answers is used.
TEST(ConnectionBoundsTest, ASilentBusOrDisplayIsSkippedWithinTheBound)
{
    const std::string busPath = "/tmp/corvane-silent-bus-" + std::to_string(::getpid());
    SilentSocket bus(busPath);
    ASSERT_TRUE(bus.listening());
    {
        ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + busPath + ",guid=0");
        std::string why;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(sessionBusAnswers(std::chrono::milliseconds(300), &why));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_NE(why.find("did not answer"), std::string::npos) << why;

        // The same socket once something answers the first line.
        std::thread answer([&bus] {
            // The first probe's connection waits in the backlog, closed: answer the next one.
            for (int tries = 0; tries < 3; ++tries) {
                const int peer = ::accept(bus.fd(), nullptr, nullptr);
                char buffer[64];
                const bool answered = peer >= 0 && ::read(peer, buffer, sizeof buffer) > 0
                    && ::send(peer, "REJECTED EXTERNAL\r\n", 19, MSG_NOSIGNAL) > 0;
                if (answered) {
                    ::usleep(100000);
                }
                ::close(peer);
                if (answered) {
                    break;
                }
            }
        });
        EXPECT_TRUE(sessionBusAnswers(std::chrono::milliseconds(2000)));
        answer.join();
    }

    const int number = 900 + ::getpid() % 90;
    std::filesystem::create_directories("/tmp/.X11-unix");
    SilentSocket display("/tmp/.X11-unix/X" + std::to_string(number));
    ASSERT_TRUE(display.listening());
    ScopedEnv name("DISPLAY", ":" + std::to_string(number));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(X11WindowSource::connectToDisplay(std::chrono::milliseconds(300)), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

} // namespace
} // namespace corvane
