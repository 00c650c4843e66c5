#include "core/process_services.h"
#include "linux/app_unit_child.h"
#include "linux/workspace/default_app_quitter.h"
#include "linux/workspace/linux_application.h"
#include "quit/process_identity.h"
#include "quit/signal_guard.h"
#include "quit/test_child.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane {
namespace {

// A workspace with no desktop around its list: no frontmost app, entries or notifications.
class ListOnlyWorkspace : public Workspace {
public:
    [[nodiscard]] PlatformApplicationPtr frontmostApplication() override { return nullptr; }
    [[nodiscard]] std::optional<std::filesystem::path> urlForApplication(const std::string&) override { return {}; }
    [[nodiscard]] ImageHandle iconForApplication(const std::string&) override { return {}; }
    [[nodiscard]] std::optional<std::string> nameForApplication(const std::string&) override { return {}; }
    [[nodiscard]] Subscription onApplicationActivated(ApplicationCallback) override { return {}; }
    [[nodiscard]] Subscription onApplicationLaunched(ApplicationCallback) override { return {}; }
    [[nodiscard]] Subscription onApplicationTerminated(ApplicationCallback) override { return {}; }
};

// Lists one application; each listing records the process now at its pid, as the real
// workspace does for a newcomer that took a freed pid.
class OneAppWorkspace final : public ListOnlyWorkspace {
public:
    explicit OneAppWorkspace(std::shared_ptr<LinuxApplication> app)
        : app_(std::move(app))
    {
    }

    [[nodiscard]] std::vector<PlatformApplicationPtr> runningApplications() override
    {
        if (const auto current = processStartTime(app_->processIdentifier())) {
            recordProcessIdentity(app_->processIdentifier(), *current);
        }
        return { app_ };
    }

private:
    std::shared_ptr<LinuxApplication> app_;
};

// Wraps every app, as a caller that observes the quit requests does (the command line records
// what each request answered): the identity must reach the quitter through the interface.
class ForwardingWorkspace final : public ListOnlyWorkspace {
public:
    explicit ForwardingWorkspace(std::shared_ptr<Workspace> inner)
        : inner_(std::move(inner))
    {
    }
    [[nodiscard]] std::vector<PlatformApplicationPtr> runningApplications() override
    {
        auto apps = inner_->runningApplications();
        for (auto& app : apps) {
            app = std::make_shared<ForwardingApplication>(app);
        }
        return apps;
    }
    [[nodiscard]] PlatformApplicationPtr applicationWithProcessIdentifier(pid_t pid) override
    {
        auto app = inner_->applicationWithProcessIdentifier(pid);
        return app ? std::make_shared<ForwardingApplication>(std::move(app)) : nullptr;
    }

private:
    std::shared_ptr<Workspace> inner_;
};

class DefaultAppQuitterIdentityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        child_ = spawnSleeper();
        ASSERT_GT(child_, 0);
        char dir[] = "/tmp/corvane-quitter-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        bundle_ = dir;
    }
    void TearDown() override
    {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        std::filesystem::remove_all(bundle_);
    }

    // The child as an app with a bundle and an identifier, so that the force quit lists the
    // workspace again (by identifier, for the helper scan) between collecting and killing.
    std::shared_ptr<LinuxApplication> app(std::uint64_t startTime, bool withSignalChannel)
    {
        AppDescription description;
        description.pid = child_;
        description.startTime = startTime;
        description.desktopId = "org.example.Child";
        description.bundlePath = bundle_.string();
        description.processes = { child_ };
        auto channels = std::make_shared<QuitChannels>();
        if (withSignalChannel) {
            channels->signalProcess
                = [](const ProcessHandle& process, int signal) { return signalProcess(process, signal); };
        }
        return std::make_shared<LinuxApplication>(std::move(description), channels, false);
    }

    bool childRuns() const { return ::waitpid(child_, nullptr, WNOHANG) == 0; }

    pid_t child_ = -1;
    std::filesystem::path bundle_;
};

TEST_F(DefaultAppQuitterIdentityTest, ForceQuitOfAnEndedAppSparesTheProcessThatTookItsPid)
{
    for (const bool wrapped : { false, true }) {
        SCOPED_TRACE(wrapped ? "through a wrapping workspace" : "directly");
        // The app object describes a process that has ended; the child has its pid now.
        const auto stale = app(processStartTime(child_).value() + 1, true);
        std::shared_ptr<Workspace> workspace = std::make_shared<OneAppWorkspace>(stale);
        if (wrapped) {
            workspace = std::make_shared<ForwardingWorkspace>(workspace);
        }
        const auto quitter = makeDefaultAppQuitter(workspace);
        quitter.quitApplication(child_, true);
        EXPECT_TRUE(childRuns());
    }
}

TEST_F(DefaultAppQuitterIdentityTest, ForceQuitKillsTheCollectedProcessByItsIdentity)
{
    // No quit channel of the app's own: only the engine's SIGKILL can end it.
    const auto live = app(processStartTime(child_).value(), false);
    const auto quitter = makeDefaultAppQuitter(std::make_shared<OneAppWorkspace>(live));
    EXPECT_TRUE(quitter.quitApplication(child_, true));
    int status = 0;
    ASSERT_EQ(::waitpid(child_, &status, 0), child_);
    child_ = -1;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// ---- The helper rule on real processes -------------------------------------------------------

using testing::TestChild;

const std::string kFixture = CORVANE_QUIT_FIXTURE;

// Lists the apps it is given, as the real workspace lists what it merged.
class ListedWorkspace final : public ListOnlyWorkspace {
public:
    std::vector<PlatformApplicationPtr> apps;
    [[nodiscard]] std::vector<PlatformApplicationPtr> runningApplications() override { return apps; }
};

class HelperRuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/corvane-helpers-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        root_ = dir;
        channels_->signalProcess
            = [](const ProcessHandle& process, int signal) { return signalProcess(process, signal); };
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    // A copy of the fixture at root/relative.
    std::string install(const std::string& relative) const
    {
        const auto target = root_ / relative;
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(kFixture, target, std::filesystem::copy_options::overwrite_existing);
        return target.string();
    }

    std::shared_ptr<LinuxApplication> listed(
        const TestChild& child, const std::string& id, const std::string& bundle, std::vector<pid_t> processes = {})
    {
        AppDescription description;
        description.pid = child.pid();
        description.startTime = processStartTime(child.pid()).value();
        description.desktopId = id;
        description.bundlePath = bundle;
        description.executable = processExecutablePathBytes(child.pid()).value_or("");
        description.processes = { child.pid() };
        description.processes.insert(description.processes.end(), processes.begin(), processes.end());
        auto app = std::make_shared<LinuxApplication>(std::move(description), channels_, false);
        workspace_->apps.push_back(app);
        return app;
    }

    // The children of pid, from the process table.
    static std::vector<pid_t> childrenOf(pid_t pid)
    {
        std::vector<pid_t> children;
        for (const pid_t candidate : listAllProcessIDs()) {
            if (processParentPID(candidate) == pid) {
                children.push_back(candidate);
            }
        }
        return children;
    }

    std::filesystem::path root_;
    std::shared_ptr<QuitChannels> channels_ = std::make_shared<QuitChannels>();
    std::shared_ptr<ListedWorkspace> workspace_ = std::make_shared<ListedWorkspace>();
};

// ~/Downloads/game.x86_64 beside ~/Downloads/Editor/editor: the editor is another app, listed
// (on the never-quit list or not), and a force quit of the game must not reach it.
TEST_F(HelperRuleTest, AnotherAppBelowTheTargetsFolderIsSpared)
{
    TestChild game(install("Games/game.x86_64"));
    TestChild helper(install("Games/lib/helper"), "ignore-term");
    TestChild editor(install("Games/Editor/editor"));
    TestChild editorHelper(install("Games/Editor/lib/indexer"));
    for (const auto* child : { &game, &helper, &editor, &editorHelper }) {
        ASSERT_GT(child->pid(), 0);
    }
    listed(game, "game", (root_ / "Games").string());
    listed(editor, "org.example.Editor", (root_ / "Games/Editor").string(), { editorHelper.pid() });
    EXPECT_TRUE(makeDefaultAppQuitter(workspace_).quitApplication(game.pid(), true));
    EXPECT_FALSE(game.alive());
    EXPECT_FALSE(helper.alive());
    EXPECT_TRUE(editor.alive());
    EXPECT_TRUE(editorHelper.alive());
}

// A child in the instance's own session is its helper wherever it runs from; a child that
// started a session of its own (a terminal's shell) is not, and survives.
TEST_F(HelperRuleTest, DescendantsWithinTheInstancesSessionAreHelpers)
{
    TestChild app(install("App/app"), "parent");
    TestChild terminal(install("Terminal/terminal"), "parent-setsid");
    ASSERT_GT(app.pid(), 0);
    ASSERT_GT(terminal.pid(), 0);
    const auto appChildren = childrenOf(app.pid());
    const auto shells = childrenOf(terminal.pid());
    ASSERT_EQ(appChildren.size(), 1U);
    ASSERT_EQ(shells.size(), 1U);
    // No directory of their own: only the descendant tie can find the child.
    listed(app, "org.example.App", "");
    listed(terminal, "org.example.Terminal", "");
    const auto quitter = makeDefaultAppQuitter(workspace_);
    AppQuitter::Report report;
    EXPECT_TRUE(quitter.quitApplication(app.pid(), std::nullopt, true, &report));
    EXPECT_EQ(report.helpers, appChildren);
    EXPECT_FALSE(processIsRunning(appChildren.front()));

    EXPECT_TRUE(quitter.quitApplication(terminal.pid(), true));
    EXPECT_FALSE(terminal.alive());
    EXPECT_TRUE(processIsRunning(shells.front()));
    ::kill(shells.front(), SIGKILL);
}

// An app alone in its own app unit: every process of the unit is its helper, even one that is
// no descendant and runs from elsewhere.
TEST_F(HelperRuleTest, AnAppAloneInItsUnitTakesTheWholeUnit)
{
    TestChild app(install("Unit/app"));
    TestChild worker(install("Elsewhere/worker"), "forker");
    TestChild outsider(install("Elsewhere/outsider"));
    ASSERT_GT(app.pid(), 0);
    ASSERT_GT(worker.pid(), 0);
    const std::string unit = "app-corvane_test-" + std::to_string(::getpid()) + ".scope";
    const auto unitDir = moveIntoAppUnit(app.pid(), unit);
    if (unitDir.empty()) {
        GTEST_SKIP() << "cannot make a cgroup here";
    }
    std::ofstream(unitDir / "cgroup.procs") << worker.pid() << std::flush;
    const auto appEntry = listed(app, "corvane_test", "");
    AppDescription description = appEntry->description();
    description.cgroupPath = "/" + unit;
    description.unitName = unit;
    description.aloneInUnit = true;
    appEntry->update(description);
    EXPECT_TRUE(makeDefaultAppQuitter(workspace_).quitApplication(app.pid(), true));
    EXPECT_FALSE(app.alive());
    EXPECT_FALSE(worker.alive());
    EXPECT_TRUE(outsider.alive());
    // The worker's children, those forked before it joined the unit too, ended with it.
    for (const pid_t pid : listAllProcessIDs()) {
        const auto exe = processExecutablePathBytes(pid);
        if (exe && exe->find("/Elsewhere/worker") != std::string::npos && processIsRunning(pid)) {
            ADD_FAILURE() << "a child of the worker survived: " << pid;
            ::kill(pid, SIGKILL);
        }
    }
    // Its forks land in the unit too; each is gone before the cgroup can go.
    for (int i = 0; i < 100 && !std::filesystem::remove(unitDir); ++i) {
        ::usleep(10000);
    }
}

// Inside a fresh pid namespace (see the next test): the user confirmed B, B ended, and a
// newcomer listed under B's pid since must not be the one quit.
TEST_F(HelperRuleTest, InPidNamespaceAConfirmedPidNeverReachesANewcomer)
{
    const char* marker = std::getenv("CORVANE_QUIT_IDENTITY_MARKER");
    if (marker == nullptr) {
        GTEST_SKIP() << "runs only inside the namespace set up by AConfirmedPidNeverReachesANewcomer";
    }
    std::ofstream(marker) << "ran";
    auto confirmed = std::make_unique<TestChild>(kFixture);
    const pid_t pid = confirmed->pid();
    ASSERT_GT(pid, 0);
    const std::uint64_t seen = processStartTime(pid).value();
    confirmed->reap();
    // The user answers the prompt a while later; start times count in clock ticks, and a
    // newcomer within the same tick is told apart only by its pidfd (see process_identity.h).
    ::usleep(50000);
    std::ofstream("/proc/sys/kernel/ns_last_pid") << (pid - 1);
    TestChild newcomer(kFixture);
    ASSERT_EQ(newcomer.pid(), pid) << "the newcomer did not get the freed pid";
    listed(newcomer, "org.example.B", "");
    const auto quitter = makeDefaultAppQuitter(workspace_);
    EXPECT_FALSE(quitter.quitApplication(pid, seen, true));
    EXPECT_FALSE(quitter.quitApplication(pid, seen, false));
    EXPECT_TRUE(newcomer.alive());
}

// Not root: a helper that made itself undumpable hides its exe link (and namespace) from its
// own user; it is still found as a descendant of the app within its session.
TEST_F(HelperRuleTest, AsAUserAnUndumpableHelperIsFoundByItsParent)
{
    const char* marker = std::getenv("CORVANE_QUIT_IDENTITY_MARKER");
    if (marker == nullptr) {
        GTEST_SKIP() << "runs only as an unprivileged user, set up by AnUndumpableHelperIsFoundAsAUser";
    }
    std::ofstream(marker) << "ran";
    TestChild app(install("App/app"), "parent-undumpable");
    ASSERT_GT(app.pid(), 0);
    const auto children = childrenOf(app.pid());
    ASSERT_EQ(children.size(), 1U);
    ASSERT_FALSE(processExecutablePathBytes(children.front()).has_value()) << "the exe link is readable";
    listed(app, "org.example.App", (root_ / "App").string());
    EXPECT_TRUE(makeDefaultAppQuitter(workspace_).quitApplication(app.pid(), true));
    EXPECT_FALSE(processIsRunning(children.front()));
}

// Runs one test of this binary under a wrapper (a namespace, another user); false with the
// reason in output when the wrapper could not run it here.
bool runWrapped(const std::string& wrapper, const std::string& test, std::string& output, int& status)
{
    char dir[] = "/tmp/corvane-wrapped-XXXXXX";
    if (::mkdtemp(dir) == nullptr) {
        return false;
    }
    ::chmod(dir, 0777);
    const std::string marker = std::string(dir) + "/marker";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = wrapper + " " + self + " --gtest_filter=" + test + " 2>&1";
    ::setenv("CORVANE_QUIT_IDENTITY_MARKER", marker.c_str(), 1);
    FILE* pipe = ::popen(command.c_str(), "r");
    ::unsetenv("CORVANE_QUIT_IDENTITY_MARKER");
    if (pipe == nullptr) {
        std::filesystem::remove_all(dir);
        return false;
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    status = ::pclose(pipe);
    const bool ran = std::filesystem::exists(marker);
    std::filesystem::remove_all(dir);
    return ran;
}

TEST(QuitIdentity, AnUndumpableHelperIsFoundAsAUser)
{
    if (::getuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "needs root and setpriv(1) to become nobody";
    }
    std::string output;
    int status = 0;
    if (!runWrapped("/usr/bin/setpriv --reuid=nobody --regid=nogroup --clear-groups",
            "HelperRuleTest.AsAUserAnUndumpableHelperIsFoundByItsParent", output, status)) {
        GTEST_SKIP() << "could not run as nobody here: " << output;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
}

TEST(QuitIdentity, AConfirmedPidNeverReachesANewcomer)
{
    if (::access("/usr/bin/unshare", X_OK) != 0) {
        GTEST_SKIP() << "unshare(1) is not installed";
    }
    std::string output;
    int status = 0;
    if (!runWrapped("/usr/bin/unshare -Urpf --mount-proc",
            "HelperRuleTest.InPidNamespaceAConfirmedPidNeverReachesANewcomer", output, status)) {
        GTEST_SKIP() << "this kernel refuses a user and pid namespace here: " << output;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
}

} // namespace
} // namespace corvane
