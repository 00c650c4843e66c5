#include "quit/process_identity.h"

#include "core/file_descriptor.h"
#include "core/proc_reader.h"
#include "core/process_services.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unordered_map>

namespace corvane {
namespace {

// Far more than the processes of one desktop session; the bound only stops unbounded growth.
constexpr std::size_t kMaxIdentities = 8192;
constexpr std::size_t kMaxBundleOwners = 512;

constexpr long kPidfsMagic = 0x50494446; // PID_FS_MAGIC, newer than this system's headers

struct Identity {
    std::uint64_t startTime = 0;
    std::optional<std::uint64_t> pidfdInode; // unique for the life of the system on pidfs
};

struct IdentityTable {
    std::mutex mutex;
    std::unordered_map<pid_t, Identity> identities;
    std::unordered_map<std::string, pid_t> bundleOwners;
};

IdentityTable& table()
{
    static IdentityTable instance; // first use is thread-safe
    return instance;
}

// Keys bundle paths by their resolved form, so a symlinked spelling finds the same owner.
std::string bundleKey(const std::string& path)
{
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr)
        return resolved;
    return path;
}

// Older kernels give every pidfd the same anonymous inode; only pidfs inodes identify.
std::optional<std::uint64_t> pidfdInode(int pidfd)
{
    struct statfs fs { };
    struct stat st { };
    if (pidfd < 0 || ::fstatfs(pidfd, &fs) != 0 || fs.f_type != kPidfsMagic || ::fstat(pidfd, &st) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(st.st_ino);
}

// The pidfd inode of pid, provided pid is still the process that started at startTime. The
// directory is opened first and read last: if it still reads, the pidfd is of that process.
std::optional<std::uint64_t> inodeOfProcess(pid_t pid, std::uint64_t startTime)
{
    const FileDescriptor dirfd = openProcessDirectory(pid);
    if (!dirfd.valid())
        return std::nullopt;
    const FileDescriptor pidfd = openPidfd(pid);
    if (!pidfd.valid())
        return std::nullopt;
    ProcFileReader reader;
    const auto text = reader.read(dirfd.get(), "stat");
    const auto stat = text ? parseProcStat(*text) : std::nullopt;
    if (!stat || stat->startTime != startTime)
        return std::nullopt;
    return pidfdInode(pidfd.get());
}

template <typename Map, typename IsStale> void makeRoom(Map& map, std::size_t bound, IsStale isStale)
{
    if (map.size() < bound)
        return;
    std::erase_if(map, isStale);
    if (map.size() >= bound)
        map.erase(map.begin());
}

} // namespace

void recordProcessIdentity(pid_t pid, std::uint64_t startTime)
{
    if (pid < 1)
        return;
    auto& t = table();
    {
        std::lock_guard lock(t.mutex);
        const auto it = t.identities.find(pid);
        if (it != t.identities.end() && it->second.startTime == startTime && it->second.pidfdInode)
            return; // already known, to the inode
    }
    // Read outside the lock; if pid already belongs to another process, no inode is taken and
    // the start time alone will tell them apart.
    Identity identity { startTime, inodeOfProcess(pid, startTime) };
    std::lock_guard lock(t.mutex);
    if (!t.identities.contains(pid)) {
        makeRoom(t.identities, kMaxIdentities,
            [](const auto& entry) { return processStartTime(entry.first) != entry.second.startTime; });
    }
    t.identities[pid] = identity;
}

std::optional<std::uint64_t> recordedStartTime(pid_t pid)
{
    auto& t = table();
    std::lock_guard lock(t.mutex);
    const auto it = t.identities.find(pid);
    if (it == t.identities.end())
        return std::nullopt;
    return it->second.startTime;
}

void forgetProcessIdentity(pid_t pid)
{
    auto& t = table();
    std::lock_guard lock(t.mutex);
    t.identities.erase(pid);
}

bool matchesRecordedIdentity(pid_t pid, std::uint64_t currentStartTime, int pidfd)
{
    Identity recorded;
    {
        auto& t = table();
        std::lock_guard lock(t.mutex);
        const auto it = t.identities.find(pid);
        if (it == t.identities.end())
            return true;
        recorded = it->second;
    }
    if (recorded.startTime != currentStartTime)
        return false;
    if (!recorded.pidfdInode)
        return true;
    if (pidfd >= 0)
        return pidfdInode(pidfd) == recorded.pidfdInode;
    return inodeOfProcess(pid, currentStartTime) == recorded.pidfdInode;
}

bool matchesRecordedPidfd(pid_t pid, std::uint64_t startTime, int pidfd)
{
    std::optional<std::uint64_t> recordedInode;
    {
        auto& t = table();
        std::lock_guard lock(t.mutex);
        const auto it = t.identities.find(pid);
        if (it == t.identities.end() || it->second.startTime != startTime)
            return true;
        recordedInode = it->second.pidfdInode;
    }
    if (!recordedInode)
        return true;
    if (pidfd >= 0)
        return pidfdInode(pidfd) == recordedInode;
    return inodeOfProcess(pid, startTime) == recordedInode;
}

void recordBundleOwner(const std::string& bundlePath, pid_t mainPid)
{
    if (bundlePath.empty() || mainPid < 1)
        return;
    std::string key = bundleKey(bundlePath);
    auto& t = table();
    std::lock_guard lock(t.mutex);
    if (!t.bundleOwners.contains(key)) {
        makeRoom(t.bundleOwners, kMaxBundleOwners, [](const auto& entry) { return !processIsRunning(entry.second); });
    }
    t.bundleOwners[std::move(key)] = mainPid;
}

std::optional<pid_t> recordedBundleOwner(const std::string& bundlePath)
{
    const std::string key = bundleKey(bundlePath);
    auto& t = table();
    std::lock_guard lock(t.mutex);
    const auto it = t.bundleOwners.find(key);
    if (it == t.bundleOwners.end())
        return std::nullopt;
    return it->second;
}

} // namespace corvane
