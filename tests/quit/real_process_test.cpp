#include "core/process_services.h"
#include "quit/app_quitter.h"
#include "quit/bundle_scan.h"
#include "quit/process_identity.h"
#include "quit/signal_guard.h"
#include "quit/test_child.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::TestChild;

const std::string kFixture = CORVANE_QUIT_FIXTURE;

// An app backed by a real process, asked to quit with signals as a windowless app would be.
class ProcessApp final : public RunningApplication {
public:
    ProcessApp(pid_t pid, std::optional<fs::path> bundle)
        : pid_(pid)
        , bundle_(std::move(bundle))
    {
    }
    std::optional<std::string> bundleIdentifier() const override { return std::nullopt; }
    std::optional<fs::path> bundleURL() const override { return bundle_; }
    std::optional<fs::path> executableURL() const override { return std::nullopt; }
    pid_t processIdentifier() const override { return pid_; }
    bool isTerminated() const override { return !defaultProcessExists(pid_); }
    bool terminate() override { return defaultSendSignal(pid_, SIGTERM) == 0; }

private:
    pid_t pid_;
    std::optional<fs::path> bundle_;
};

AppQuitter quitterFor(RunningApplicationPtr app)
{
    return AppQuitter([app](pid_t pid) { return pid == app->processIdentifier() ? app : nullptr; },
        [](const std::string&) { return std::vector<RunningApplicationPtr> {}; },
        [](const ProcessHandle& process, int signal) { return signalProcess(process, signal); },
        [](const ProcessHandle& process) { return processExists(process); }, defaultLookupProcessIDsInBundlePath,
        defaultSleep);
}

void identify(pid_t pid)
{
    recordProcessIdentity(pid, processStartTime(pid).value());
}

class TempDir {
public:
    TempDir()
        : path_(fs::temp_directory_path() / ("corvane-quit-" + std::to_string(::getpid())))
    {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // A copy of the fixture at dir/name.
    std::string install(const std::string& dir, const std::string& name) const
    {
        fs::create_directories(path_ / dir);
        const auto target = path_ / dir / name;
        fs::copy_file(kFixture, target, fs::copy_options::overwrite_existing);
        return target.string();
    }
    fs::path path() const { return path_; }

private:
    fs::path path_;
};

TEST(RealProcessQuitTest, ForceQuitEndsHelpersInsideTheBundleAndSparesTheLookalike)
{
    TempDir temp;
    TestChild app(temp.install("Example", "app"));
    TestChild helper(temp.install("Example/lib", "helper"), "ignore-term");
    const std::string removed = temp.install("Example", "updated-helper");
    TestChild deletedHelper(removed);
    fs::remove(removed); // its link now reads ".../updated-helper (deleted)"
    TestChild decoy(temp.install("Example-2", "helper"));
    for (const auto* child : { &app, &helper, &deletedHelper, &decoy })
        ASSERT_GT(child->pid(), 0);
    identify(app.pid());

    const auto found = defaultLookupProcessIDsInBundlePath((temp.path() / "Example").string());
    EXPECT_EQ(found, (std::unordered_set<pid_t> { app.pid(), helper.pid(), deletedHelper.pid() }));
    // A symlinked spelling of the same directory finds the same processes.
    fs::create_directory_symlink(temp.path() / "Example", temp.path() / "Link");
    EXPECT_EQ(defaultLookupProcessIDsInBundlePath((temp.path() / "Link").string()), found);

    const auto quitter = quitterFor(std::make_shared<ProcessApp>(app.pid(), temp.path() / "Example"));
    EXPECT_TRUE(quitter.quitApplication(app.pid(), true));
    EXPECT_FALSE(app.alive());
    EXPECT_FALSE(helper.alive());
    EXPECT_FALSE(deletedHelper.alive());
    EXPECT_TRUE(decoy.alive());
}

// An app updated or uninstalled while it runs: its whole directory is gone, its processes remain.
TEST(RealProcessQuitTest, HelpersOfARemovedInstallDirectoryAreStillFound)
{
    TempDir temp;
    TestChild app(temp.install("Gone", "app"));
    TestChild helper(temp.install("Gone/lib", "helper"), "ignore-term");
    TestChild decoy(temp.install("Gone-2", "helper"));
    for (const auto* child : { &app, &helper, &decoy })
        ASSERT_GT(child->pid(), 0);
    identify(app.pid());
    const std::string bundle = (temp.path() / "Gone").string();
    fs::remove_all(bundle);

    const std::unordered_set<pid_t> expected { app.pid(), helper.pid() };
    EXPECT_EQ(defaultLookupProcessIDsInBundlePath(bundle), expected);
    EXPECT_EQ(defaultLookupProcessIDsInBundlePath(bundle + "/lib/../"), expected);
    {
        // The removed directory was the home directory: still a shared one, still refused.
        const std::string savedHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
        ::setenv("HOME", bundle.c_str(), 1);
        const auto refused = defaultLookupProcessIDsInBundlePath(bundle);
        ::setenv("HOME", savedHome.c_str(), 1);
        EXPECT_TRUE(refused.empty());
    }

    const auto quitter = quitterFor(std::make_shared<ProcessApp>(app.pid(), bundle));
    EXPECT_TRUE(quitter.quitApplication(app.pid(), true));
    EXPECT_FALSE(app.alive());
    EXPECT_FALSE(helper.alive());
    EXPECT_TRUE(decoy.alive());
}

TEST(RealProcessQuitTest, BundleDirectoriesResolveAsTheKernelSpellsThem)
{
    TempDir temp;
    fs::create_directories(temp.path() / "Real");
    fs::create_directory_symlink(temp.path() / "Real", temp.path() / "Link");
    const std::string t = temp.path().string();
    const std::string real = fs::canonical(temp.path()).string();
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        { t + "/Real", real + "/Real" },
        { t + "/Link/", real + "/Real" },
        { t + "/Gone", real + "/Gone" },
        { t + "/Gone/", real + "/Gone" },
        { t + "/Gone/lib/../bin/.", real + "/Gone/bin" },
        { t + "/Link/Gone", real + "/Real/Gone" },
        { t + "/Link/Gone/..", real + "/Real" },
        { "relative/Gone", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(resolveBundleDirectory(path), expected);
    }
}

// A pid may change hands between the first look at /proc/PID/exe and the opening of /proc/PID:
// whatever is recorded must describe the process behind the directory that was opened.
TEST(RealProcessQuitTest, AHelperIsJudgedByItsOwnProcDirectory)
{
    TempDir temp;
    TestChild helper(temp.install("Example/lib", "helper"));
    TestChild newcomer(temp.install("Other", "helper"));
    ASSERT_GT(helper.pid(), 0);
    ASSERT_GT(newcomer.pid(), 0);
    const HelperCriteria criteria { resolveBundleDirectory((temp.path() / "Example").string()).value(),
        mountNamespaceAt(AT_FDCWD, "/proc/self/ns/mnt").value(), currentSender() };
    const auto openProc = [](pid_t pid) {
        return ::open(("/proc/" + std::to_string(pid)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    };
    const int helperDir = openProc(helper.pid());
    const int newcomerDir = openProc(newcomer.pid());
    ASSERT_GE(helperDir, 0);
    ASSERT_GE(newcomerDir, 0);

    EXPECT_EQ(helperStartTimeAt(helperDir, helper.pid(), criteria), processStartTime(helper.pid()));
    // The directory opened under the matched pid belongs to a newcomer from elsewhere.
    EXPECT_EQ(helperStartTimeAt(newcomerDir, helper.pid(), criteria), std::nullopt);
    // The matched process ended after its directory was opened: nothing to record.
    helper.reap();
    EXPECT_EQ(helperStartTimeAt(helperDir, helper.pid(), criteria), std::nullopt);
    ::close(helperDir);
    ::close(newcomerDir);
}

// The same path in another mount namespace is another file: helpers must share the namespace
// of the app's main process (Corvane's own when no owner was recorded).
TEST(RealProcessQuitTest, BundleScanKeepsToTheOwnersMountNamespace)
{
    if (::access("/usr/bin/unshare", X_OK) != 0)
        GTEST_SKIP() << "unshare(1) is not installed";
    TempDir temp;
    const std::string program = temp.install("Example", "app");
    TestChild host(program);
    TestChild isolated(std::vector<std::string> { "/usr/bin/unshare", "-m", program, "sleep" });
    if (isolated.pid() <= 0 || processExecutablePathBytes(isolated.pid()) != program)
        GTEST_SKIP() << "no private mount namespace here";
    const std::string bundle = (temp.path() / "Example").string();
    EXPECT_EQ(defaultLookupProcessIDsInBundlePath(bundle), (std::unordered_set<pid_t> { host.pid() }));
    recordBundleOwner(bundle, isolated.pid());
    EXPECT_EQ(defaultLookupProcessIDsInBundlePath(bundle), (std::unordered_set<pid_t> { isolated.pid() }));
}

TEST(RealProcessQuitTest, ForceQuitEndsEveryKindOfProcess)
{
    const std::vector<std::string> kinds = { "plain", "stopped", "ignores SIGTERM", "zombie" };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind);
        TestChild child(kFixture, kind == "ignores SIGTERM" ? "ignore-term" : "sleep");
        ASSERT_GT(child.pid(), 0);
        identify(child.pid());
        if (kind == "stopped")
            child.stop();
        if (kind == "zombie") {
            ::kill(child.pid(), SIGKILL);
            siginfo_t info {};
            ::waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOWAIT);
        }
        const auto quitter = quitterFor(std::make_shared<ProcessApp>(child.pid(), std::nullopt));
        EXPECT_TRUE(quitter.quitApplication(child.pid(), true));
        EXPECT_FALSE(child.alive());
    }
}

TEST(RealProcessQuitTest, NormalQuitEndsACooperativeAppAndLeavesOneThatIgnoresIt)
{
    // The quit child turns into an unreaped zombie: seen as gone, not as still running.
    TestChild polite(kFixture, "sleep");
    identify(polite.pid());
    EXPECT_TRUE(
        quitterFor(std::make_shared<ProcessApp>(polite.pid(), std::nullopt)).quitApplication(polite.pid(), false));
    EXPECT_FALSE(polite.alive());

    TestChild stubborn(kFixture, "ignore-term");
    identify(stubborn.pid());
    EXPECT_FALSE(
        quitterFor(std::make_shared<ProcessApp>(stubborn.pid(), std::nullopt)).quitApplication(stubborn.pid(), false));
    EXPECT_TRUE(stubborn.alive()); // never escalated
}

// The processes still running from inside dir, by their executables.
std::vector<pid_t> runningInside(const fs::path& dir)
{
    const std::string prefix = fs::weakly_canonical(dir).string();
    std::vector<pid_t> pids;
    for (const pid_t pid : listAllProcessIDs()) {
        const auto exe = processExecutablePathBytes(pid);
        if (exe && isInsideDirectory(*exe, prefix) && processIsRunning(pid))
            pids.push_back(pid);
    }
    return pids;
}

// Orphans of the killed helpers come back to the test as zombies: reap them.
class ReapsOrphans {
public:
    ReapsOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0); }
    ~ReapsOrphans()
    {
        while (::waitpid(-1, nullptr, WNOHANG) > 0) { }
        ::prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);
    }
};

// Helpers that fork all the time, or hop to a new pid, are found again after each SIGKILL
// round until a pass finds none.
TEST(RealProcessQuitTest, ForceQuitEndsHelpersThatForkOrHopDuringTheKill)
{
    ReapsOrphans reaper;
    TempDir temp;
    TestChild app(temp.install("Example", "app"), "ignore-term");
    TestChild forker(temp.install("Example/lib", "forker"), "forker");
    TestChild hopper(temp.install("Example/lib", "hopper"), "hopper");
    for (const auto* child : { &app, &forker, &hopper })
        ASSERT_GT(child->pid(), 0);
    identify(app.pid());
    ::usleep(200000); // a few generations of each
    const auto quitter = quitterFor(std::make_shared<ProcessApp>(app.pid(), temp.path() / "Example"));
    EXPECT_TRUE(quitter.quitApplication(app.pid(), true));
    auto left = runningInside(temp.path() / "Example");
    ::usleep(120000); // one that hopped while the first look ran shows in the second
    for (const pid_t pid : runningInside(temp.path() / "Example"))
        left.push_back(pid);
    EXPECT_EQ(left, std::vector<pid_t> {});
    // A survivor would keep ctest's output pipe open for as long as it runs.
    for (int i = 0; i < 100 && !left.empty(); ++i, left = runningInside(temp.path() / "Example")) {
        for (const pid_t pid : left)
            ::kill(pid, SIGKILL);
    }
}

// An app whose executable sits in bin/ keeps its helpers in lib/ beside it: its own directory
// is the folder above, and the helper ends with it.
TEST(RealProcessQuitTest, AnAppInABinFolderTakesItsHelpersBesideIt)
{
    TempDir temp;
    const std::string program = temp.install("Example/bin", "example");
    TestChild app(program);
    TestChild helper(temp.install("Example/lib", "helper"), "ignore-term");
    ASSERT_GT(app.pid(), 0);
    ASSERT_GT(helper.pid(), 0);
    identify(app.pid());
    const auto quitter = quitterFor(std::make_shared<ProcessApp>(app.pid(), appDirectoryOfExecutable(program)));
    EXPECT_TRUE(quitter.quitApplication(app.pid(), true));
    EXPECT_FALSE(helper.alive());
}

// The scan reads every process, however many run: a helper started after 4,096 others is
// still found.
TEST(RealProcessQuitTest, TheScanCoversMoreThan4096Processes)
{
    std::vector<pid_t> crowd;
    for (int i = 0; i < 4200; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (;;)
                ::pause();
        }
        if (pid < 0)
            break;
        crowd.push_back(pid);
    }
    TempDir temp;
    TestChild app(temp.install("Example", "app"));
    TestChild helper(temp.install("Example/lib", "helper"));
    const bool crowded = listAllProcessIDs().size() > 4200;
    const auto found = defaultLookupProcessIDsInBundlePath((temp.path() / "Example").string());
    for (const pid_t pid : crowd) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    if (!crowded)
        GTEST_SKIP() << "could not start 4,200 processes here";
    EXPECT_TRUE(found.contains(helper.pid()));
    EXPECT_TRUE(found.contains(app.pid()));
}

// Paths are compared as the kernel's bytes: a folder named in Latin-1 is not the one whose
// lossy UTF-8 form looks the same.
TEST(RealProcessQuitTest, PathsThatAreNotUtf8AreComparedAsBytes)
{
    ReapsOrphans reaper;
    TempDir temp;
    TestChild app(temp.install("Caf\xe9", "app"));
    TestChild helper(temp.install("Caf\xe9/lib", "helper"), "ignore-term");
    TestChild lookalike(temp.install("Caf\xef\xbf\xbd/lib", "helper"));
    for (const auto* child : { &app, &helper, &lookalike })
        ASSERT_GT(child->pid(), 0);
    identify(app.pid());
    const auto quitter = quitterFor(std::make_shared<ProcessApp>(app.pid(), temp.path() / "Caf\xe9"));
    EXPECT_TRUE(quitter.quitApplication(app.pid(), true));
    EXPECT_FALSE(helper.alive());
    EXPECT_TRUE(lookalike.alive());
}

// A helper whose main thread has exited runs on in its other threads: it is found, waited for
// and killed, not taken as gone.
TEST(RealProcessQuitTest, AHelperWhoseMainThreadExitedIsStillAHelper)
{
    TempDir temp;
    TestChild app(temp.install("Example", "app"));
    TestChild helper(temp.install("Example/lib", "helper"), "thread-exit");
    ASSERT_GT(app.pid(), 0);
    ASSERT_GT(helper.pid(), 0);
    for (int i = 0; i < 100 && readProcStat(helper.pid()).value_or(ProcStat {}).state != 'Z'; ++i)
        ::usleep(5000);
    ASSERT_EQ(readProcStat(helper.pid()).value_or(ProcStat {}).state, 'Z');
    EXPECT_TRUE(defaultProcessExists(helper.pid()));
    EXPECT_TRUE(processIsRunning(helper.pid()));
    identify(app.pid());
    EXPECT_TRUE(defaultLookupProcessIDsInBundlePath((temp.path() / "Example").string()).contains(helper.pid()));
    const auto quitter = quitterFor(std::make_shared<ProcessApp>(app.pid(), temp.path() / "Example"));
    EXPECT_TRUE(quitter.quitApplication(app.pid(), true));
    EXPECT_FALSE(helper.alive());
}

// Runs inside a fresh pid namespace (see the next test): the target is reaped, a decoy is made
// to take its pid, and neither the probe nor the signal function may mistake one for the other.
TEST(PidReuseInNamespace, Inner)
{
    const char* marker = std::getenv("CORVANE_PID_REUSE_MARKER");
    if (marker == nullptr)
        GTEST_SKIP() << "runs only inside the namespace set up by DecoyTakingAFreedPidIsNeverSignalled";
    std::ofstream(marker) << "ran";

    TestChild target(kFixture);
    ASSERT_GT(target.pid(), 0);
    const pid_t pid = target.pid();
    identify(pid);
    const auto app = std::make_shared<ProcessApp>(pid, std::nullopt);
    target.reap();

    std::ofstream("/proc/sys/kernel/ns_last_pid") << (pid - 1);
    TestChild decoy(kFixture);
    ASSERT_EQ(decoy.pid(), pid) << "the decoy did not get the freed pid";

    EXPECT_FALSE(defaultProcessExists(pid));
    errno = 0;
    EXPECT_EQ(defaultSendSignal(pid, SIGKILL), -1);
    EXPECT_EQ(errno, ESRCH);
    // The stale app object: its process is gone, so the force quit succeeds without a signal.
    EXPECT_TRUE(quitterFor(app).quitApplication(pid, true));
    EXPECT_TRUE(decoy.alive());
}

TEST(PidReuseInNamespace, DecoyTakingAFreedPidIsNeverSignalled)
{
    const char* candidates[] = { "/usr/bin/unshare", "/bin/unshare" };
    const char* unshare = nullptr;
    for (const char* c : candidates) {
        if (::access(c, X_OK) == 0)
            unshare = c;
    }
    if (unshare == nullptr)
        GTEST_SKIP() << "unshare(1) is not installed";
    TempDir temp;
    const std::string marker = (temp.path() / "marker").string();
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string command
        = std::string(unshare) + " -Urpf --mount-proc " + self + " --gtest_filter=PidReuseInNamespace.Inner 2>&1";
    ::setenv("CORVANE_PID_REUSE_MARKER", marker.c_str(), 1);
    FILE* pipe = ::popen(command.c_str(), "r");
    ::unsetenv("CORVANE_PID_REUSE_MARKER");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    const int status = ::pclose(pipe);
    if (!fs::exists(marker))
        GTEST_SKIP() << "this kernel refuses a user and pid namespace here: " << output;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
}

} // namespace
} // namespace corvane
