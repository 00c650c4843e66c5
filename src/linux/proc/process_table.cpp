#include "linux/proc/process_table.h"

#include "core/proc_reader.h"
#include "core/process_services.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace corvane {

namespace {

constexpr auto youngProcessAge = std::chrono::seconds(10);
// Below this many processes per thread a thread costs more than it saves.
constexpr std::size_t processesPerThread = 512;
constexpr std::size_t maxReadThreads = 8;

// The command name sits between the first '(' and the last ')'.
std::string commandName(const std::string& statText)
{
    const std::size_t open = statText.find('(');
    const std::size_t close = statText.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return {};
    }
    return statText.substr(open + 1, close - open - 1);
}

std::string executablePath(std::string bytes)
{
    constexpr std::string_view deleted = " (deleted)";
    if (bytes.ends_with(deleted)) {
        const std::string stripped = bytes.substr(0, bytes.size() - deleted.size());
        struct stat info { };
        // Only an executable that is really gone loses the suffix; a file named so keeps it.
        if (::stat(stripped.c_str(), &info) != 0) {
            bytes = stripped;
        }
    }
    // Raw bytes: the helper rule compares them with the kernel's, and a lossy form could
    // match another folder whose name looks the same once decoded.
    return bytes;
}

} // namespace

ProcessTable::ProcessTable(std::string procRoot)
    : procRoot_(std::move(procRoot))
    , uid_(::getuid())
{
    procFd_.reset(::open(procRoot_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

ProcessTable::~ProcessTable() = default;

bool ProcessTable::refresh()
{
    changed_ = false;
    if (!procFd_.valid()) {
        return false;
    }
    FileDescriptor listFd(::openat(procFd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* dir = listFd.valid() ? ::fdopendir(listFd.get()) : nullptr;
    if (!dir) {
        return false;
    }
    (void)listFd.release(); // the stream owns it now
    std::vector<pid_t> pids;
    pids.reserve(processes_.size() + 16);
    while (const dirent* entry = ::readdir(dir)) {
        pid_t pid = 0;
        const char* name = entry->d_name;
        const auto [end, error] = std::from_chars(name, name + std::strlen(name), pid);
        if (error == std::errc {} && *end == '\0' && pid >= 1) {
            pids.push_back(pid);
        }
    }
    ::closedir(dir);
    // The reads are system calls that wait on the kernel, not on each other: with thousands of
    // processes, a few threads take a share each (the cache is only read meanwhile).
    std::vector<std::optional<ProcessRecord>> records(pids.size());
    std::vector<char> fresh(pids.size(), 0);
    const auto readRange = [&](std::size_t begin, std::size_t end, ProcFileReader& reader) {
        for (std::size_t i = begin; i < end; ++i) {
            const auto found = cache_.find(pids[i]);
            bool isFresh = false;
            records[i] = readProcess(pids[i], found == cache_.end() ? nullptr : &found->second, isFresh, reader);
            fresh[i] = isFresh ? 1 : 0;
        }
    };
    const std::size_t hardware = std::max(1U, std::thread::hardware_concurrency());
    const std::size_t shares
        = std::clamp<std::size_t>(pids.size() / processesPerThread, 1, std::min<std::size_t>(maxReadThreads, hardware));
    {
        std::vector<std::jthread> helpers;
        const std::size_t share = (pids.size() + shares - 1) / shares;
        for (std::size_t t = 1; t < shares; ++t) {
            helpers.emplace_back([&, t] {
                ProcFileReader reader(64 * 1024);
                readRange(std::min(pids.size(), t * share), std::min(pids.size(), (t + 1) * share), reader);
            });
        }
        readRange(0, std::min(pids.size(), share), reader_);
    }
    std::vector<ProcessRecord> next;
    next.reserve(pids.size());
    std::unordered_map<pid_t, Cached> nextCache;
    nextCache.reserve(pids.size());
    const auto now = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < pids.size(); ++i) {
        auto& record = records[i];
        if (!record) {
            continue;
        }
        const auto found = cache_.find(pids[i]);
        const Cached* cached = found == cache_.end() ? nullptr : &found->second;
        if (fresh[i] != 0 || cached == nullptr || cached->record.parentPid != record->parentPid) {
            changed_ = true;
        }
        const auto firstSeen = cached && fresh[i] == 0 ? cached->firstSeen : now;
        nextCache.emplace(pids[i], Cached { *record, firstSeen });
        next.push_back(std::move(*record));
    }
    if (nextCache.size() != cache_.size()) {
        changed_ = true;
    }
    processes_ = ProcessList(std::move(next));
    cache_ = std::move(nextCache);
    index_.rebuild(processes_);
    return true;
}

void ProcessIndex::rebuild(const ProcessList& processes)
{
    children_.clear();
    unitMembers_.clear();
    for (const auto& record : processes) {
        add(record);
    }
}

void ProcessIndex::add(const ProcessRecord& record)
{
    children_[record.parentPid].push_back(record.pid);
    if (record.unit) {
        unitMembers_[record.cgroupPath].push_back(record.pid);
    }
}

void ProcessIndex::remove(const ProcessRecord& record)
{
    const auto drop = [pid = record.pid](auto& map, const auto& key) {
        const auto found = map.find(key);
        if (found == map.end()) {
            return;
        }
        std::erase(found->second, pid);
        if (found->second.empty()) {
            map.erase(found);
        }
    };
    drop(children_, record.parentPid);
    if (record.unit) {
        drop(unitMembers_, record.cgroupPath);
    }
}

const std::vector<pid_t>& ProcessIndex::children(pid_t pid) const
{
    static const std::vector<pid_t> none;
    const auto found = children_.find(pid);
    return found == children_.end() ? none : found->second;
}

const std::vector<pid_t>& ProcessIndex::unitMembers(const std::string& cgroupPath) const
{
    static const std::vector<pid_t> none;
    const auto found = unitMembers_.find(cgroupPath);
    return found == unitMembers_.end() ? none : found->second;
}

ProcessList::ProcessList(std::vector<ProcessRecord> records)
{
    slots_.reserve(records.size());
    for (auto& record : records) {
        slots_.push_back(std::make_unique<ProcessRecord>(std::move(record)));
    }
    // /proc lists in pid order already; another root may not.
    const auto byPid = [](const auto& a, const auto& b) { return a->pid < b->pid; };
    if (!std::is_sorted(slots_.begin(), slots_.end(), byPid)) {
        std::sort(slots_.begin(), slots_.end(), byPid);
    }
}

ProcessList::Slots::iterator ProcessList::lowerBound(pid_t pid)
{
    return std::lower_bound(slots_.begin(), slots_.end(), pid,
        [](const std::unique_ptr<ProcessRecord>& record, pid_t wanted) { return record->pid < wanted; });
}

const ProcessRecord* ProcessList::find(pid_t pid) const
{
    const auto at = std::lower_bound(slots_.begin(), slots_.end(), pid,
        [](const std::unique_ptr<ProcessRecord>& record, pid_t wanted) { return record->pid < wanted; });
    return at != slots_.end() && (*at)->pid == pid ? at->get() : nullptr;
}

void ProcessList::put(ProcessRecord record)
{
    const auto at = lowerBound(record.pid);
    if (at != slots_.end() && (*at)->pid == record.pid) {
        **at = std::move(record);
    } else {
        slots_.insert(at, std::make_unique<ProcessRecord>(std::move(record)));
    }
}

bool ProcessList::erase(pid_t pid)
{
    const auto at = lowerBound(pid);
    if (at == slots_.end() || (*at)->pid != pid) {
        return false;
    }
    slots_.erase(at);
    return true;
}

void readDisplayVariables(std::string_view environ, ProcessRecord& record)
{
    while (!environ.empty()) {
        const std::size_t end = std::min(environ.find('\0'), environ.size());
        const std::string_view entry = environ.substr(0, end);
        environ.remove_prefix(std::min(end + 1, environ.size()));
        if (entry.starts_with("DISPLAY=")) {
            record.display = std::string(entry.substr(8));
        } else if (entry.starts_with("WAYLAND_DISPLAY=")) {
            record.waylandDisplay = std::string(entry.substr(16));
        }
    }
}

bool ProcessTable::refreshProcesses(const std::vector<pid_t>& pids)
{
    bool any = false;
    if (!procFd_.valid()) {
        return any;
    }
    const auto now = std::chrono::steady_clock::now();
    for (const pid_t pid : pids) {
        if (pid < 1) {
            continue;
        }
        const ProcessRecord* listed = processes_.find(pid);
        const auto found = cache_.find(pid);
        const Cached* cached = found == cache_.end() ? nullptr : &found->second;
        bool fresh = false;
        std::optional<ProcessRecord> record = readProcess(pid, cached, fresh, reader_);
        if (!record) {
            if (listed) {
                index_.remove(*listed);
                processes_.erase(pid);
                any = true;
            }
            cache_.erase(pid);
            continue;
        }
        if (fresh || cached == nullptr || cached->record.parentPid != record->parentPid) {
            any = true;
        }
        const auto firstSeen = cached && !fresh ? cached->firstSeen : now;
        cache_.insert_or_assign(pid, Cached { *record, firstSeen });
        if (listed) {
            index_.remove(*listed);
        }
        index_.add(*record);
        processes_.put(std::move(*record));
    }
    return any;
}

std::optional<ProcessRecord> ProcessTable::readProcess(
    pid_t pid, const Cached* cached, bool& fresh, ProcFileReader& reader) const
{
    const FileDescriptor dir = openProcessDirectoryAt(procFd_.get(), pid);
    // The directory's owner is the process's: only the user's own are read further.
    struct stat owner { };
    if (!dir.valid() || ::fstat(dir.get(), &owner) != 0 || owner.st_uid != uid_) {
        return std::nullopt;
    }
    const int pidFd = dir.get();
    constexpr auto oneRecord = ProcFileReader::End::shortRead;
    std::optional<ProcessRecord> result;
    const auto statView = reader.read(pidFd, "stat", oneRecord);
    const auto statText = statView ? std::optional<std::string>(*statView) : std::nullopt;
    const auto stat = statText ? parseProcStat(*statText) : std::nullopt;
    constexpr unsigned long kernelThreadFlag = 0x00200000; // PF_KTHREAD
    // Zombies have exited; kernel threads are no one's application.
    if (stat && stat->state != 'Z' && stat->state != 'X' && (stat->flags & kernelThreadFlag) == 0) {
        ProcessRecord record;
        record.pid = pid;
        record.parentPid = stat->parentPid;
        record.startTime = stat->startTime;
        record.name = commandName(*statText);
        const bool same = cached && cached->record.startTime == record.startTime && cached->record.name == record.name;
        const bool young = cached && std::chrono::steady_clock::now() - cached->firstSeen < youngProcessAge;
        fresh = !same;
        if (same) {
            record.executable = cached->record.executable;
            record.cgroupPath = cached->record.cgroupPath;
            record.unit = cached->record.unit;
            record.flatpak = cached->record.flatpak;
            record.display = cached->record.display;
            record.waylandDisplay = cached->record.waylandDisplay;
        } else {
            if (const auto exe = reader.readLink(pidFd, "exe")) {
                record.executable = executablePath(std::string(*exe));
            }
            // Fixed at exec: read once per process, to tell this session's apps from another's.
            if (const auto environ = reader.read(pidFd, "environ")) {
                readDisplayVariables(*environ, record);
            }
        }
        if (!same || young) {
            const auto cgroupText = reader.read(pidFd, "cgroup", oneRecord);
            std::string path = cgroupText ? systemdCgroupPath(*cgroupText) : std::string();
            if (!same || path != record.cgroupPath) {
                fresh = true;
                record.unit = parseAppUnit(lastCgroupComponent(path));
                record.cgroupPath = std::move(path);
                record.flatpak.reset();
                // Only sandboxed processes have the file; reading it for others costs a failed open.
                if (const auto info = reader.read(pidFd, "root/.flatpak-info", oneRecord)) {
                    record.flatpak = parseFlatpakInfo(*info);
                }
            }
        }
        result = std::move(record);
    }
    return result;
}

} // namespace corvane
