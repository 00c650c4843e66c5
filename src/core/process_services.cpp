#include "core/process_services.h"

#include "core/file_descriptor.h"
#include "core/proc_reader.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace corvane {
namespace {

template <typename T> std::optional<T> parseNumber(std::string_view token)
{
    T value {};
    const auto* end = token.data() + token.size();
    const auto [ptr, ec] = std::from_chars(token.data(), end, value);
    if (ec != std::errc {} || ptr != end || token.empty())
        return std::nullopt;
    return value;
}

// Splits on runs of blanks (space, tab, newline); at most max tokens.
template <std::size_t N> std::size_t splitFields(std::string_view text, std::array<std::string_view, N>& out)
{
    std::size_t count = 0;
    std::size_t i = 0;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    while (i < text.size() && count < N) {
        while (i < text.size() && blank(text[i]))
            ++i;
        if (i == text.size())
            break;
        const std::size_t start = i;
        while (i < text.size() && !blank(text[i]))
            ++i;
        out[count++] = text.substr(start, i - start);
    }
    return count;
}

// The line of a "Key:\tvalue" file that starts with key (which includes the colon).
std::optional<std::string_view> findLine(std::string_view text, std::string_view key)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        if (line.substr(0, key.size()) == key)
            return line.substr(key.size());
        pos = end + 1;
    }
    return std::nullopt;
}

std::string procPath(pid_t pid, const char* entry)
{
    std::string path = "/proc/";
    path += std::to_string(pid);
    path += '/';
    path += entry;
    return path;
}

void appendCodePoint(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::optional<ProcStat> parseProcStat(std::string_view text)
{
    // "pid (comm) state ppid ..." where comm may hold anything, ')' included.
    const std::size_t open = text.find('(');
    const std::size_t close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    if (!parseNumber<int>(text.substr(0, open > 0 ? open - 1 : 0)).has_value() || open == 0 || text[open - 1] != ' ')
        return std::nullopt;

    // Fields 3..22 follow the name.
    std::array<std::string_view, 20> f {};
    if (splitFields(text.substr(close + 1), f) < f.size())
        return std::nullopt;
    auto field = [&](int number) { return f[static_cast<std::size_t>(number - 3)]; };

    ProcStat stat;
    if (field(3).size() != 1)
        return std::nullopt;
    stat.state = field(3)[0];
    const auto ppid = parseNumber<pid_t>(field(4));
    const auto session = parseNumber<pid_t>(field(6));
    const auto flags = parseNumber<unsigned long>(field(9));
    const auto user = parseNumber<std::uint64_t>(field(14));
    const auto system = parseNumber<std::uint64_t>(field(15));
    const auto start = parseNumber<std::uint64_t>(field(22));
    if (!ppid || *ppid < 0 || !session || !flags || !user || !system || !start)
        return std::nullopt;
    stat.parentPid = *ppid;
    stat.session = *session;
    stat.flags = *flags;
    stat.userTicks = *user;
    stat.systemTicks = *system;
    stat.startTime = *start;
    return stat;
}

std::optional<std::uint64_t> parseStatmAnonymousPages(std::string_view text)
{
    std::array<std::string_view, 3> f {};
    if (splitFields(text, f) < f.size())
        return std::nullopt;
    const auto size = parseNumber<std::uint64_t>(f[0]);
    const auto resident = parseNumber<std::uint64_t>(f[1]);
    const auto shared = parseNumber<std::uint64_t>(f[2]);
    if (!size || !resident || !shared || *size == 0)
        return std::nullopt;
    // The two counters are summed separately per CPU; never let a momentary skew wrap around.
    return *resident > *shared ? *resident - *shared : 0;
}

std::optional<std::uint64_t> parseStatusSwapKiB(std::string_view text)
{
    const auto rest = findLine(text, "VmSwap:");
    if (!rest)
        return std::nullopt;
    std::array<std::string_view, 3> f {};
    if (splitFields(*rest, f) != 2 || f[1] != "kB")
        return std::nullopt;
    return parseNumber<std::uint64_t>(f[0]);
}

std::optional<ProcessUids> parseStatusUids(std::string_view text)
{
    const auto rest = findLine(text, "Uid:");
    if (!rest)
        return std::nullopt;
    std::array<std::string_view, 4> f {};
    if (splitFields(*rest, f) != 4)
        return std::nullopt;
    const auto real = parseNumber<uid_t>(f[0]);
    const auto effective = parseNumber<uid_t>(f[1]);
    if (!real || !effective)
        return std::nullopt;
    return ProcessUids { *real, *effective };
}

bool parseSwapsHasDevice(std::string_view text)
{
    const std::size_t header = text.find('\n');
    if (header == std::string_view::npos)
        return false;
    for (char c : text.substr(header + 1)) {
        if (c != ' ' && c != '\t' && c != '\n')
            return true;
    }
    return false;
}

std::string decodeUtf8Lossy(std::string_view bytes)
{
    // Replaces each maximal ill-formed subsequence by one U+FFFD, as Unicode recommends.
    std::string out;
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t cp = 0;
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            cp = b & 0x0F;
            if (b == 0xE0)
                lo = 0xA0; // no overlong forms
            if (b == 0xED)
                hi = 0x9F; // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            cp = b & 0x07;
            if (b == 0xF0)
                lo = 0x90;
            if (b == 0xF4)
                hi = 0x8F; // nothing above U+10FFFF
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        std::size_t j = 1;
        for (; j < length; ++j) {
            if (i + j >= n)
                break;
            const unsigned char c = s[i + j];
            if (c < lo || c > hi)
                break;
            lo = 0x80;
            hi = 0xBF;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (j == length) {
            appendCodePoint(out, cp);
        } else {
            out += "\xEF\xBF\xBD";
        }
        i += j;
    }
    return out;
}

std::vector<pid_t> listProcessIDs(std::size_t limit)
{
    std::vector<pid_t> pids;
    const FileDescriptor fd(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return pids;
    // getdents64 in large batches: about a fifth cheaper than readdir over thousands of entries.
    std::vector<char> buffer(64 * 1024);
    while (pids.size() < limit) {
        const ssize_t n = ::getdents64(fd.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t offset = 0; offset < n && pids.size() < limit;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + offset);
            offset += entry->d_reclen;
            if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)
                continue;
            const auto pid = parseNumber<pid_t>(entry->d_name);
            if (pid && *pid > 0)
                pids.push_back(*pid);
        }
    }
    return pids;
}

std::vector<pid_t> listAllProcessIDs()
{
    return listProcessIDs(static_cast<std::size_t>(-1));
}

std::optional<std::string> processExecutablePathBytes(pid_t pid)
{
    if (pid < 1)
        return std::nullopt;
    return readProcLinkAt(AT_FDCWD, procPath(pid, "exe").c_str());
}

std::optional<std::string> processExecutablePath(pid_t pid)
{
    auto bytes = processExecutablePathBytes(pid);
    if (!bytes)
        return std::nullopt;
    // Up to the first NUL, as a C string would be read.
    const std::size_t nul = bytes->find('\0');
    return decodeUtf8Lossy(std::string_view(*bytes).substr(0, nul));
}

std::optional<ProcStat> readProcStat(pid_t pid)
{
    if (pid < 1)
        return std::nullopt;
    const auto text = readProcFileAt(AT_FDCWD, procPath(pid, "stat").c_str());
    if (!text)
        return std::nullopt;
    return parseProcStat(*text);
}

std::optional<pid_t> processParentPID(pid_t pid)
{
    const auto stat = readProcStat(pid);
    if (!stat || stat->parentPid <= 0)
        return std::nullopt;
    return stat->parentPid;
}

std::optional<std::uint64_t> processStartTime(pid_t pid)
{
    const auto stat = readProcStat(pid);
    if (!stat)
        return std::nullopt;
    return stat->startTime;
}

bool processIsRunning(pid_t pid)
{
    const FileDescriptor dir = openProcessDirectory(pid);
    if (!dir.valid())
        return false;
    const auto text = readProcFileAt(dir.get(), "stat");
    const auto stat = text ? parseProcStat(*text) : std::nullopt;
    return stat && !threadGroupExitedAt(dir.get(), pid, *stat);
}

pid_t liveOtherThreadAt(int procDirFd, pid_t pid)
{
    const FileDescriptor task(::openat(procDirFd, "task", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!task.valid())
        return 0;
    ProcFileReader reader(1024);
    std::vector<char> buffer(8192);
    for (;;) {
        const ssize_t n = ::getdents64(task.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;
        for (ssize_t offset = 0; offset < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + offset);
            offset += entry->d_reclen;
            const auto tid = parseNumber<pid_t>(entry->d_name);
            if (!tid || *tid == pid)
                continue;
            const std::string name = std::string(entry->d_name) + "/stat";
            const auto text = reader.read(task.get(), name.c_str());
            const auto stat = text ? parseProcStat(*text) : std::nullopt;
            if (stat && stat->state != 'Z' && stat->state != 'X')
                return *tid;
        }
    }
}

bool threadGroupExitedAt(int procDirFd, pid_t pid, const ProcStat& stat)
{
    if (stat.state != 'Z' && stat.state != 'X')
        return false;
    return liveOtherThreadAt(procDirFd, pid) == 0;
}

bool swapIsInUse()
{
    const auto text = readProcFileAt(AT_FDCWD, "/proc/swaps");
    return text && parseSwapsHasDevice(*text);
}

std::optional<ProcessCounters> processCounters(pid_t pid)
{
    if (pid < 1)
        return std::nullopt;
    clockid_t clock {};
    timespec cpu {};
    if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &cpu) != 0)
        return std::nullopt;
    // Read after the clock: statm still answering proves the pid was not reused in between.
    const auto statm = readProcFileAt(AT_FDCWD, procPath(pid, "statm").c_str());
    const auto anonymousPages = statm ? parseStatmAnonymousPages(*statm) : std::nullopt;
    if (!anonymousPages)
        return std::nullopt;
    ProcessCounters counters;
    counters.userTimeNs
        = static_cast<std::uint64_t>(cpu.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(cpu.tv_nsec);
    counters.footprintBytes = *anonymousPages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    if (swapIsInUse()) {
        const auto status = readProcFileAt(AT_FDCWD, procPath(pid, "status").c_str());
        if (const auto swap = status ? parseStatusSwapKiB(*status) : std::nullopt)
            counters.footprintBytes += *swap * 1024u;
    }
    return counters;
}

int sendKill(pid_t pid, int signal)
{
    errno = 0;
    return ::kill(pid, signal);
}

void sleepMicroseconds(std::uint32_t microseconds)
{
    ::usleep(microseconds);
}

std::uint64_t monotonicTicks()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

Timebase monotonicTimebase()
{
    return Timebase { 1, 1 };
}

} // namespace corvane
