#include "core/proc_reader.h"
#include "core/process_services.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace corvane {
namespace {

struct StatCase {
    const char* name;
    std::string text;
    bool valid;
    char state;
    pid_t parent;
    std::uint64_t user, system, start;
};

std::string statLine(const std::string& comm, const std::string& tail)
{
    return "4242 (" + comm + ") " + tail;
}

const std::string kTail = "S 17 4242 4242 0 -1 4194560 100 0 0 0 7 3 0 0 20 0 1 0 123456 1000 200 18446744073709551615";

TEST(ProcessServicesTest, ParsesStatAfterTheLastParenthesis)
{
    const std::vector<StatCase> cases = {
        { "plain", statLine("sleep", kTail), true, 'S', 17, 7, 3, 123456 },
        { "name with parens and spaces", statLine("a) R 1 (b", kTail), true, 'S', 17, 7, 3, 123456 },
        { "name with newline", statLine("x\ny", kTail), true, 'S', 17, 7, 3, 123456 },
        { "zombie", statLine("z", "Z 1 0 0 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 99"), true, 'Z', 1, 0, 0, 99 },
        { "truncated before start time", statLine("t", "S 17 4242 4242 0 -1 4194560 100 0 0 0 7 3"), false, 0, 0, 0, 0,
            0 },
        { "no closing parenthesis", "4242 (sleep S 17", false, 0, 0, 0, 0, 0 },
        { "no pid", "(sleep) " + kTail, false, 0, 0, 0, 0, 0 },
        { "empty", "", false, 0, 0, 0, 0, 0 },
        { "two-letter state", statLine("s", "SS 17 4242 4242 0 -1 4194560 100 0 0 0 7 3 0 0 20 0 1 0 1"), false, 0, 0,
            0, 0, 0 },
        { "negative parent", statLine("s", "S -5 4242 4242 0 -1 4194560 100 0 0 0 7 3 0 0 20 0 1 0 1"), false, 0, 0, 0,
            0, 0 },
        { "start time overflows",
            statLine("s", "S 1 4242 4242 0 -1 0 100 0 0 0 7 3 0 0 20 0 1 0 99999999999999999999999"), false, 0, 0, 0, 0,
            0 },
        { "letters in user time", statLine("s", "S 1 4242 4242 0 -1 0 100 0 0 0 7x 3 0 0 20 0 1 0 1"), false, 0, 0, 0,
            0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stat = parseProcStat(c.text);
        ASSERT_EQ(stat.has_value(), c.valid);
        if (!c.valid)
            continue;
        EXPECT_EQ(stat->state, c.state);
        EXPECT_EQ(stat->parentPid, c.parent);
        EXPECT_EQ(stat->userTicks, c.user);
        EXPECT_EQ(stat->systemTicks, c.system);
        EXPECT_EQ(stat->startTime, c.start);
    }
}

TEST(ProcessServicesTest, ParsesStatmStatusAndSwaps)
{
    const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> statm = {
        { "2000 500 120 10 0 300 0\n", 380 },
        { "0 0 0 0 0 0 0\n", std::nullopt }, // zombie: no address space
        { "2000 100 120 10 0 300 0\n", 0 }, // skewed counters never wrap
        { "2000 500", std::nullopt },
        { "2000 -5 1 0 0 0 0", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& [text, expected] : statm) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseStatmAnonymousPages(text), expected);
    }

    const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> swap = {
        { "Name:\tx\nVmRSS:\t  100 kB\nVmSwap:\t    2048 kB\nThreads:\t1\n", 2048 },
        { "Name:\tx\nVmSwap:\t0 kB", 0 },
        { "Name:\tx\n", std::nullopt },
        { "VmSwap:\t12 MB\n", std::nullopt },
        { "VmSwap:\t\n", std::nullopt },
    };
    for (const auto& [text, expected] : swap) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseStatusSwapKiB(text), expected);
    }

    const auto uids = parseStatusUids("Name:\tx\nUid:\t1000\t1001\t1000\t1000\nGid:\t5\t5\t5\t5\n");
    ASSERT_TRUE(uids.has_value());
    EXPECT_EQ(uids->real, 1000u);
    EXPECT_EQ(uids->effective, 1001u);
    EXPECT_FALSE(parseStatusUids("Uid:\t1000\t1001\n").has_value());

    const std::string header = "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n";
    EXPECT_FALSE(parseSwapsHasDevice(header));
    EXPECT_TRUE(parseSwapsHasDevice(header + "/dev/zram0 partition 1048572 0 100\n"));
    EXPECT_FALSE(parseSwapsHasDevice(""));
}

TEST(ProcessServicesTest, DecodesInvalidUtf8WithReplacements)
{
    const std::string r = "\xEF\xBF\xBD";
    const std::vector<std::pair<std::string, std::string>> cases = {
        { "/usr/bin/x", "/usr/bin/x" },
        { "/opt/caf\xC3\xA9/\xF0\x9F\x98\x80", "/opt/caf\xC3\xA9/\xF0\x9F\x98\x80" },
        { "a\xFFz", "a" + r + "z" },
        { "a\xC3", "a" + r }, // truncated at the end
        { "\xE2\x82z", r + "z" }, // one replacement for the maximal prefix
        { "\xC0\xAF", r + r }, // overlong
        { "\xED\xA0\x80", r + r + r }, // surrogate
        { "\xF4\x90\x80\x80", r + r + r + r }, // above U+10FFFF
        { std::string("a\0b", 3), std::string("a\0b", 3) },
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(decodeUtf8Lossy(in), out);
    }
}

// A child running a real binary, killed and reaped at the end whatever the test did.
class Child {
public:
    explicit Child(const std::string& program, std::vector<std::string> args = { "60" })
    {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
    }
    ~Child()
    {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    pid_t pid() const { return pid_; }
    // Kills and waits for the exit without reaping: the child stays a zombie.
    void makeZombie()
    {
        ::kill(pid_, SIGKILL);
        siginfo_t info {};
        ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
    }
    void reap()
    {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        reaped_ = true;
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

std::string sleepBinary()
{
    return std::filesystem::canonical("/bin/sleep").string();
}

TEST(ProcessServicesTest, ReportsARunningChild)
{
    Child child(sleepBinary());
    ASSERT_GT(child.pid(), 0);
    EXPECT_TRUE(processIsRunning(child.pid()));
    EXPECT_EQ(processParentPID(child.pid()), ::getpid());
    EXPECT_EQ(processExecutablePath(child.pid()), sleepBinary());
    const auto start = processStartTime(child.pid());
    ASSERT_TRUE(start.has_value());
    EXPECT_GE(*start, processStartTime(::getpid()).value());
    const auto counters = processCounters(child.pid());
    ASSERT_TRUE(counters.has_value());
    EXPECT_GT(counters->footprintBytes, 0u);
    const auto pids = listAllProcessIDs();
    EXPECT_NE(std::find(pids.begin(), pids.end(), child.pid()), pids.end());
    EXPECT_NE(std::find(pids.begin(), pids.end(), ::getpid()), pids.end());
    EXPECT_EQ(listProcessIDs(3).size(), 3u);
    EXPECT_EQ(sendKill(child.pid(), 0), 0);
}

TEST(ProcessServicesTest, AZombieIsNotRunning)
{
    Child child(sleepBinary());
    ASSERT_GT(child.pid(), 0);
    child.makeZombie();
    EXPECT_EQ(sendKill(child.pid(), 0), 0); // why kill(pid, 0) alone is not enough
    EXPECT_FALSE(processIsRunning(child.pid()));
    EXPECT_FALSE(processCounters(child.pid()).has_value());
    EXPECT_FALSE(processExecutablePath(child.pid()).has_value());
}

TEST(ProcessServicesTest, AVanishedProcessGivesFailureResults)
{
    Child child(sleepBinary());
    ASSERT_GT(child.pid(), 0);
    const pid_t pid = child.pid();
    child.reap();
    EXPECT_FALSE(processIsRunning(pid));
    EXPECT_FALSE(readProcStat(pid).has_value());
    EXPECT_FALSE(processParentPID(pid).has_value());
    EXPECT_FALSE(processStartTime(pid).has_value());
    EXPECT_FALSE(processExecutablePath(pid).has_value());
    EXPECT_FALSE(processCounters(pid).has_value());
    EXPECT_EQ(sendKill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    for (pid_t bad : { 0, -1 })
        EXPECT_FALSE(processIsRunning(bad));
}

TEST(ProcessServicesTest, ExecutablePathKeepsRawBytesAndDecodesLossily)
{
    const auto dir = std::filesystem::temp_directory_path() / ("corvane-ps-" + std::to_string(::getpid()) + "-\xFF");
    std::filesystem::create_directories(dir);
    const auto copy = dir / "sleep";
    std::filesystem::copy_file(sleepBinary(), copy, std::filesystem::copy_options::overwrite_existing);
    {
        Child child(copy.string());
        ASSERT_GT(child.pid(), 0);
        EXPECT_EQ(processExecutablePathBytes(child.pid()), copy.string());
        const auto decoded = processExecutablePath(child.pid());
        ASSERT_TRUE(decoded.has_value());
        EXPECT_NE(decoded->find("-\xEF\xBF\xBD/sleep"), std::string::npos);
    }
    std::filesystem::remove_all(dir);
}

// A read may stop at the first short read only where that is the end: every size around the
// reader's first buffer (4 KiB) and its growth still comes back whole, and the one-record
// /proc files read the same either way.
TEST(ProcFileReaderTest, AShortReadEndsTheTextOnlyWhereItIsWhole)
{
    const auto dir = std::filesystem::temp_directory_path() / ("corvane-proc-reader-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const FileDescriptor dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(dirFd.valid());
    for (const std::size_t size : { 0U, 1U, 4095U, 4096U, 4097U, 8192U, 10000U }) {
        SCOPED_TRACE(size);
        std::string text(size, 'x');
        for (std::size_t i = 0; i < size; ++i) {
            text[i] = static_cast<char>('a' + i % 26);
        }
        std::ofstream(dir / "file", std::ios::binary | std::ios::trunc) << text;
        for (const auto end : { ProcFileReader::End::emptyRead, ProcFileReader::End::shortRead }) {
            ProcFileReader reader;
            const auto read = reader.read(dirFd.get(), "file", end);
            ASSERT_TRUE(read.has_value());
            EXPECT_EQ(*read, text);
        }
    }
    ProcFileReader reader;
    const auto cgroup = reader.read(AT_FDCWD, "/proc/self/cgroup");
    ASSERT_TRUE(cgroup.has_value());
    const std::string whole(*cgroup);
    EXPECT_EQ(reader.read(AT_FDCWD, "/proc/self/cgroup", ProcFileReader::End::shortRead), whole);
    const auto stat = reader.read(AT_FDCWD, "/proc/self/stat", ProcFileReader::End::shortRead);
    ASSERT_TRUE(stat.has_value());
    EXPECT_TRUE(parseProcStat(std::string(*stat)).has_value());
    EXPECT_EQ(stat->back(), '\n');
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace corvane
