#include "sampling/process_counter_reader.h"

#include "core/process_services.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace corvane {
namespace {

constexpr std::uint64_t kSwapRecheckNs = 60'000'000'000; // swap rarely comes and goes
constexpr rlim_t kWantedDescriptors = 8192;
constexpr rlim_t kReservedDescriptors = 256; // left to the rest of the program

// The soft limit is often 1024 while the hard one is far higher; raise it once per process.
rlim_t raiseDescriptorLimit()
{
    static rlim_t soft = [] {
        rlimit limit {};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
            return rlim_t { 1024 };
        const rlim_t wanted
            = limit.rlim_max == RLIM_INFINITY ? kWantedDescriptors : std::min(limit.rlim_max, kWantedDescriptors);
        if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
            rlimit raised = limit;
            raised.rlim_cur = wanted;
            if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
                limit = raised;
        }
        return limit.rlim_cur;
    }();
    return soft;
}

std::optional<std::string_view> preadAll(int fd, std::array<char, 4096>& buffer)
{
    for (;;) {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        return std::string_view(buffer.data(), static_cast<std::size_t>(n));
    }
}

void closeIfOpen(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

std::string procFile(pid_t pid, const char* name)
{
    return "/proc/" + std::to_string(pid) + "/" + name;
}

} // namespace

ProcessCounterReader::ProcessCounterReader(std::size_t capacity)
    : pageSize_(static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)))
{
    const rlim_t soft = raiseDescriptorLimit();
    const std::size_t budget = soft == RLIM_INFINITY || soft > kWantedDescriptors
        ? static_cast<std::size_t>(kWantedDescriptors)
        : static_cast<std::size_t>(soft > kReservedDescriptors ? soft - kReservedDescriptors : 16);
    // Two descriptors per process while swap is in use.
    ceiling_ = std::max<std::size_t>(1, budget / 2);
    floor_ = std::max<std::size_t>(1, std::min(capacity, ceiling_));
    capacity_ = floor_;
}

ProcessCounterReader::~ProcessCounterReader()
{
    for (const auto& [pid, entry] : entries_) {
        closeIfOpen(entry.statm);
        closeIfOpen(entry.status);
    }
}

std::optional<ProcessCounterReader::Entry> ProcessCounterReader::open(pid_t pid)
{
    Entry entry;
    if (::clock_getcpuclockid(pid, &entry.clock) != 0)
        return std::nullopt;
    entry.statm = ::open(procFile(pid, "statm").c_str(), O_RDONLY | O_CLOEXEC);
    if (entry.statm < 0)
        return std::nullopt;
    entry.instance = ++nextInstance_;
    return entry;
}

void ProcessCounterReader::drop(pid_t pid)
{
    const auto it = entries_.find(pid);
    if (it == entries_.end())
        return;
    closeIfOpen(it->second.statm);
    closeIfOpen(it->second.status);
    recency_.erase(it->second.recency);
    entries_.erase(it);
}

void ProcessCounterReader::makeRoom()
{
    while (entries_.size() >= capacity_ && !recency_.empty()) {
        drop(recency_.front());
    }
}

bool ProcessCounterReader::swapInUse()
{
    const std::uint64_t now = monotonicTicks(); // vDSO: no system call
    if (!swapCheckedAt_ || now - *swapCheckedAt_ >= kSwapRecheckNs) {
        swapInUse_ = swapIsInUse();
        swapCheckedAt_ = now;
    }
    return swapInUse_;
}

std::optional<ResourceMonitor::Counters> ProcessCounterReader::read(pid_t pid)
{
    if (pid < 1)
        return std::nullopt;
    auto it = entries_.find(pid);
    if (it == entries_.end()) {
        auto entry = open(pid);
        if (!entry)
            return std::nullopt;
        makeRoom();
        entry->recency = recency_.insert(recency_.end(), pid);
        it = entries_.emplace(pid, *entry).first;
    } else {
        recency_.splice(recency_.end(), recency_, it->second.recency);
    }
    Entry& entry = it->second;

    // The clock first: statm still answering afterwards proves the pid was not reused between.
    timespec cpu {};
    std::array<char, 4096> buffer {};
    if (::clock_gettime(entry.clock, &cpu) != 0) {
        drop(pid);
        return std::nullopt;
    }
    const auto statm = preadAll(entry.statm, buffer);
    const auto anonymousPages = statm ? parseStatmAnonymousPages(*statm) : std::nullopt;
    if (!anonymousPages) { // reaped (ESRCH), or a zombie without an address space
        drop(pid);
        return std::nullopt;
    }

    ResourceMonitor::Counters counters;
    // The CPU clock gives user plus system time as one figure; the monitor only uses the sum.
    counters.userTime
        = static_cast<std::uint64_t>(cpu.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(cpu.tv_nsec);
    counters.physFootprint = *anonymousPages * pageSize_;
    counters.instance = entry.instance;
    if (swapInUse()) {
        if (entry.status < 0)
            entry.status = ::open(procFile(pid, "status").c_str(), O_RDONLY | O_CLOEXEC);
        std::array<char, 4096> statusBuffer {};
        const auto status = entry.status >= 0 ? preadAll(entry.status, statusBuffer) : std::nullopt;
        if (const auto swap = status ? parseStatusSwapKiB(*status) : std::nullopt)
            counters.physFootprint += *swap * 1024u;
    }
    return counters;
}

void ProcessCounterReader::retainOnly(const std::unordered_set<pid_t>& keep)
{
    std::vector<pid_t> gone;
    for (const auto& [pid, entry] : entries_) {
        if (!keep.contains(pid))
            gone.push_back(pid);
    }
    for (const pid_t pid : gone)
        drop(pid);
    // Every listed process is sampled each round: a cache smaller than the list would evict
    // each entry before its next read and reopen all of them every time.
    capacity_ = std::clamp(keep.size() + keep.size() / 8, floor_, ceiling_);
}

} // namespace corvane
