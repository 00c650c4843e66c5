#include "core/process_services.h"
#include "quit/app_quitter.h"
#include "quit/bundle_scan.h"
#include "quit/process_identity.h"
#include "quit/signal_guard.h"

#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace corvane {
namespace {

TEST(SignalRulesTest, ForbiddenTargets)
{
    SignalSender sender;
    sender.self = 500;
    sender.uid = 1000;
    sender.ancestors = { 400, 300 };
    auto target = [](pid_t pid, uid_t real, uid_t effective, unsigned long flags = 0, bool ownBinary = false) {
        SignalTarget t;
        t.pid = pid;
        t.stat.flags = flags;
        t.uids = ProcessUids { real, effective };
        t.runsOwnBinary = ownBinary;
        return t;
    };
    SignalTarget unknownOwner = target(900, 1000, 1000);
    unknownOwner.uids.reset();
    const std::vector<std::tuple<const char*, SignalTarget, bool>> cases = {
        { "an app of the same user", target(900, 1000, 1000), false },
        { "pid 0", target(0, 1000, 1000), true },
        { "pid -1", target(-1, 1000, 1000), true },
        { "init", target(1, 1000, 1000), true },
        { "itself", target(500, 1000, 1000), true },
        { "its parent", target(400, 1000, 1000), true },
        { "its grandparent", target(300, 1000, 1000), true },
        { "another user", target(900, 0, 0), true },
        { "set-uid to another user", target(900, 1000, 0), true },
        { "owner unknown", unknownOwner, true },
        { "kernel thread", target(900, 1000, 1000, 0x00200000), true },
        { "runs Corvane's own binary", target(900, 1000, 1000, 0, true), true },
    };
    for (const auto& [name, t, forbidden] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(isForbiddenTarget(t, sender), forbidden);
    }
}

TEST(SignalRulesTest, SharedDirectoriesAreRefused)
{
    const std::string home = "/home/ann";
    const std::vector<std::pair<std::string, bool>> cases = {
        { "/", true },
        { "/usr/bin", true },
        { "/usr/bin/", true },
        { "/usr/lib", true },
        { "/usr/lib64", true },
        { "/usr/libexec", true },
        { "/lib32", true },
        { "/library", true }, // "/lib*" as a glob
        { "/usr/local/bin", true },
        { "/usr/local/libexec", true },
        { "/opt", true },
        { "/snap/bin", true },
        { "/app", true },
        { "/tmp", true },
        { "/var/lib/flatpak", true },
        { "relative/dir", true },
        { "", true },
        // Debian's multiarch directories hold the helpers of every package.
        { "/usr/lib/x86_64-linux-gnu", true },
        { "/usr/lib/x86_64-linux-gnu/libexec", true },
        { "/usr/lib/aarch64-linux-gnu/libexec/", true },
        { "/usr/lib/i386-linux-gnu", true },
        { "/usr/lib/arm-linux-gnueabihf/libexec", true },
        { "/lib/x86_64-linux-gnu", true },
        { "/usr/lib/x86_64-linux-gnu/libreoffice", false },
        { "/usr/lib/jvm/java-17-openjdk-amd64/bin", true },
        { "/usr/lib/jvm", true },
        { "/usr/lib/jvmtools", false },
        { "/usr/lib/dotnet", true },
        { "/usr/share/dotnet/shared/Microsoft.NETCore.App/8.0.1", true },
        { "/home/ann/.dotnet", true },
        { "/usr/lib/wine", true },
        { "/usr/lib/x86_64-linux-gnu/wine", true },
        { "/usr/lib/x86_64-linux-gnu/wine/x86_64-unix", true },
        { "/usr/lib/x86_64-linux-gnu/winegui", false },
        { "/usr/lib/mono/4.5", true },
        { "/usr/local/lib/node_modules/electron/dist", true },
        { "/home/ann/project/node_modules", true },
        { "/opt/nodeapp/resources", false },
        { "/usr/lib/firefox-esr", false },
        { "/usr/lib/gnu-tools", false },
        { "/opt/google/chrome", false },
        // A bin or sbin directory serves whatever the user installed into it.
        { "/home/ann/.cargo/bin", true },
        { "/home/ann/go/bin", true },
        { "/home/ann/.deno/bin/", true },
        { "/home/ann/.npm-global/bin", true },
        { "/usr/local/go/bin", true },
        { "/opt/foo/bin", true },
        { "/opt/foo/sbin", true },
        { "/srv/bin", true },
        { "/opt/foo/binaries", false },
        { "/opt/foo/bin/tools", false },
        { "/opt/foo/libexec", false },
        { "/opt/cabin", false },
        { "/home/ann", true },
        { "/home/ann/", true },
        { "/home/ann/.local", true },
        { "/home/ann/.local/bin", true },
        { "/home/ann/bin", true },
        { "/home/ann/Apps/Example", false },
        { "/home/ann/.local/share/Example", false },
        { "/home/annex", false },
        // Where people keep programs of every kind, and the package managers' prefixes.
        { "/home/ann/Downloads", true },
        { "/home/ann/Desktop", true },
        { "/home/ann/Downloads/Editor", false },
        { "/home/ann/.cargo", true },
        { "/home/ann/.npm", true },
        { "/home/ann/go", true },
        { "/srv", true },
        { "/var/tmp", true },
        { "/srv/tools/game", false },
    };
    for (const auto& [path, refused] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(isSharedDirectory(path, home), refused);
    }
    EXPECT_TRUE(isSharedDirectory("/home/ann/bin", "/home/ann/"));
}

// HOME may name another directory than the account's (sudo -E, CI): both are refused, and the
// XDG user directories wherever user-dirs.dirs puts them.
TEST(SignalRulesTest, BothHomesAndTheUserDirectoriesAreShared)
{
    const auto dirs = parseUserDirs("# comment\nXDG_DOWNLOAD_DIR=\"$HOME/T\xc3\xa9l\xc3\xa9"
                                    "chargements\"\n"
                                    "XDG_MUSIC_DIR=\"/data/music\"\nXDG_BROKEN_DIR=$HOME/x\nnot a line\n",
        "/home/ann");
    EXPECT_EQ(dirs,
        (std::vector<std::string> { "/home/ann/T\xc3\xa9l\xc3\xa9"
                                    "chargements",
            "/data/music" }));
    const UserPlaces places { { "/tmp/ci-home", "/home/ann" }, dirs };
    for (const char* shared : { "/tmp/ci-home", "/home/ann", "/home/ann/.local", "/home/ann/.local/share",
             "/home/ann/T\xc3\xa9l\xc3\xa9"
             "chargements",
             "/data/music", "/tmp/ci-home/.cargo" }) {
        EXPECT_TRUE(isSharedDirectory(shared, places)) << shared;
    }
    EXPECT_FALSE(isSharedDirectory("/home/ann/.local/share/Example", places));

    // The account's home from the password database is refused whatever HOME says.
    const char* saved = std::getenv("HOME");
    const std::string savedHome = saved ? saved : "";
    ::setenv("HOME", "/tmp/corvane-other-home", 1);
    const UserPlaces current = currentUserPlaces();
    ::setenv("HOME", savedHome.c_str(), 1);
    passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(isSharedDirectory(entry->pw_dir, current));
    EXPECT_TRUE(isSharedDirectory(std::string(entry->pw_dir) + "/.local", current));
    EXPECT_TRUE(isSharedDirectory("/tmp/corvane-other-home", current));
}

TEST(SignalRulesTest, AnAppInABinFolderOwnsTheFolderAbove)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        { "/opt/foo/bin/foo", "/opt/foo" },
        { "/opt/foo/sbin/food", "/opt/foo" },
        { "/opt/foo/libexec/helper", "/opt/foo" },
        { "/opt/foo/foo", "/opt/foo" },
        { "/usr/bin/foo", "/usr" }, // refused as shared later
        { "/bin/sh", "/bin" },
        { "/foo", "/" },
        { "relative/bin/x", "" },
    };
    for (const auto& [executable, directory] : cases) {
        EXPECT_EQ(appDirectoryOfExecutable(executable), directory) << executable;
    }
}

TEST(SignalRulesTest, PrefixTestStopsAtComponentBoundariesAndDeletedOnlyWhenGone)
{
    const std::vector<std::tuple<std::string, std::string, bool>> inside = {
        { "/opt/foo/lib/x", "/opt/foo", true },
        { "/opt/foo/x", "/opt/foo/", true },
        { "/opt/foobar/x", "/opt/foo", false },
        { "/opt/foo", "/opt/foo", false },
        { "/opt/foo/", "/opt/foo", false },
        { "/opt/fo", "/opt/foo", false },
        { "/opt/f\xFFo/x", "/opt/f\xFFo", true }, // bytes, not decoded text
        { "/opt/f\xFEo/x", "/opt/f\xFFo", false },
        { "/x", "", false },
    };
    for (const auto& [path, dir, expected] : inside) {
        SCOPED_TRACE(path + " in " + dir);
        EXPECT_EQ(isInsideDirectory(path, dir), expected);
    }
    EXPECT_EQ(comparableExecutablePath("/opt/a/x (deleted)", true), "/opt/a/x");
    EXPECT_EQ(comparableExecutablePath("/opt/a/x (deleted)", false), "/opt/a/x (deleted)");
    EXPECT_EQ(comparableExecutablePath("/opt/a/x", true), "/opt/a/x");
}

TEST(SignalRulesTest, NonsensePidsAreNeverSignalledNorExist)
{
    for (pid_t pid : { 0, -1, -1000 })
        EXPECT_FALSE(defaultProcessExists(pid));
    for (pid_t pid : { 0, -1, 1, -1000 }) {
        SCOPED_TRACE(pid);
        errno = 0;
        EXPECT_EQ(defaultSendSignal(pid, 0), -1);
        EXPECT_EQ(errno, EPERM);
    }
    errno = 0;
    EXPECT_EQ(defaultSendSignal(::getpid(), 0), -1);
    EXPECT_EQ(errno, EPERM);
    errno = 0;
    EXPECT_EQ(defaultSendSignal(::getppid(), 0), -1);
    EXPECT_EQ(errno, EPERM);
    EXPECT_TRUE(defaultLookupProcessIDsInBundlePath("").empty());
    EXPECT_TRUE(defaultLookupProcessIDsInBundlePath("/usr/bin").empty());
    EXPECT_TRUE(defaultLookupProcessIDsInBundlePath("/bin").empty()); // resolves to /usr/bin or is /bin
}

TEST(SignalRulesTest, AForkOfCorvaneItselfIsNotSignalled)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    errno = 0;
    EXPECT_EQ(defaultSendSignal(child, SIGKILL), -1);
    EXPECT_EQ(errno, EPERM);
    EXPECT_TRUE(defaultProcessExists(child));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

// As an unprivileged user: another user's process exists (EPERM) but is never signalled.
TEST(SignalRulesTest, AnotherUsersProcessExistsButIsRefused)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to drop to another user";
    pid_t rootOwned = -1;
    char sleepPath[] = "/bin/sleep";
    char duration[] = "60";
    char* argv[] = { sleepPath, duration, nullptr };
    ASSERT_EQ(::posix_spawn(&rootOwned, sleepPath, nullptr, nullptr, argv, environ), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        if (!defaultProcessExists(rootOwned))
            ::_exit(11);
        errno = 0;
        if (defaultSendSignal(rootOwned, SIGTERM) != -1 || errno != EPERM)
            ::_exit(12);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "failed step " << WEXITSTATUS(status);
    EXPECT_EQ(::kill(rootOwned, 0), 0); // never signalled
    ::kill(rootOwned, SIGKILL);
    ::waitpid(rootOwned, nullptr, 0);
}

// The start time given is the identity, whatever was recorded under the pid since: a stale
// app must not reach the process that took its pid, nor be refused its own by a newer record.
TEST(SignalRulesTest, SignalsOnlyTheProcessThatStartedAtTheGivenTime)
{
    const struct {
        const char* what;
        std::uint64_t startOffset;
        bool newerRecorded;
        bool heldPidfd;
        int error;
    } cases[] = {
        { "its own start time", 0, false, false, 0 },
        { "its own, with a newer identity recorded for the pid", 0, true, false, 0 },
        { "through a pidfd held for it", 0, false, true, 0 },
        { "another start time", 1, false, false, ESRCH },
        { "another start time, through a pidfd", 1, false, true, ESRCH },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pid_t child = -1;
        char sleepPath[] = "/bin/sleep";
        char duration[] = "60";
        char* argv[] = { sleepPath, duration, nullptr };
        ASSERT_EQ(::posix_spawn(&child, sleepPath, nullptr, nullptr, argv, environ), 0);
        const std::uint64_t startTime = processStartTime(child).value();
        if (c.newerRecorded)
            recordProcessIdentity(child, startTime + 7);
        const int pidfd = c.heldPidfd ? static_cast<int>(::syscall(SYS_pidfd_open, child, 0)) : -1;
        errno = 0;
        const int result = sendSignalToProcess(child, startTime + c.startOffset, SIGKILL, pidfd);
        const int error = errno;
        EXPECT_EQ(result, c.error == 0 ? 0 : -1);
        EXPECT_EQ(error, c.error);
        siginfo_t info {};
        ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT);
        if (c.error == 0)
            EXPECT_EQ(::waitpid(child, nullptr, 0), child); // killed
        else
            EXPECT_EQ(info.si_pid, 0) << "signalled";
        if (pidfd >= 0)
            ::close(pidfd);
        forgetProcessIdentity(child);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    for (const pid_t pid : { 1, ::getpid(), ::getppid() }) {
        SCOPED_TRACE(pid);
        errno = 0;
        EXPECT_EQ(sendSignalToProcess(pid, processStartTime(pid).value_or(0), 0), -1);
        EXPECT_EQ(errno, EPERM);
    }
}

} // namespace
} // namespace corvane
