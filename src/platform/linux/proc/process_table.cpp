#include "platform/linux/proc/process_table.h"

#include "core/process_services.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

constexpr auto youngProcessAge = std::chrono::seconds(10);
constexpr std::size_t maxProcFileBytes = 64 * 1024;

std::optional<std::string> readAt(int dirFd, const char* relative)
{
    const int fd = ::openat(dirFd, relative, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string text;
    std::array<char, 4096> buffer {};
    while (text.size() < maxProcFileBytes) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

std::optional<std::string> readLinkAt(int dirFd, const char* relative)
{
    std::array<char, 4096> buffer {};
    const ssize_t got = ::readlinkat(dirFd, relative, buffer.data(), buffer.size());
    if (got <= 0 || static_cast<std::size_t>(got) >= buffer.size()) {
        return std::nullopt;
    }
    return std::string(buffer.data(), static_cast<std::size_t>(got));
}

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
    return decodeUtf8Lossy(bytes);
}

} // namespace

ProcessTable::ProcessTable(std::string procRoot)
    : procRoot_(std::move(procRoot))
    , uid_(::getuid())
{
    procFd_ = ::open(procRoot_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

ProcessTable::~ProcessTable()
{
    if (procFd_ >= 0) {
        ::close(procFd_);
    }
}

bool ProcessTable::refresh()
{
    changed_ = false;
    if (procFd_ < 0) {
        return false;
    }
    const int listFd = ::openat(procFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0) {
            ::close(listFd);
        }
        return false;
    }
    std::vector<ProcessRecord> next;
    next.reserve(processes_.size() + 16);
    std::unordered_map<pid_t, Cached> nextCache;
    nextCache.reserve(cache_.size() + 16);
    const auto now = std::chrono::steady_clock::now();
    while (const dirent* entry = ::readdir(dir)) {
        pid_t pid = 0;
        const char* name = entry->d_name;
        const auto [end, error] = std::from_chars(name, name + std::strlen(name), pid);
        if (error != std::errc {} || *end != '\0' || pid < 1) {
            continue;
        }
        struct stat info { };
        if (::fstatat(procFd_, name, &info, 0) != 0 || info.st_uid != uid_) {
            continue;
        }
        const auto found = cache_.find(pid);
        const Cached* cached = found == cache_.end() ? nullptr : &found->second;
        bool fresh = false;
        auto record = readProcess(pid, cached, fresh);
        if (!record) {
            continue;
        }
        if (fresh || cached == nullptr || cached->record.parentPid != record->parentPid) {
            changed_ = true;
        }
        const auto firstSeen = cached && !fresh ? cached->firstSeen : now;
        nextCache.emplace(pid, Cached { *record, firstSeen });
        next.push_back(std::move(*record));
    }
    ::closedir(dir);
    if (nextCache.size() != cache_.size()) {
        changed_ = true;
    }
    processes_ = std::move(next);
    cache_ = std::move(nextCache);
    return true;
}

std::optional<ProcessRecord> ProcessTable::readProcess(pid_t pid, const Cached* cached, bool& fresh)
{
    const std::string dirName = std::to_string(pid);
    const int pidFd = ::openat(procFd_, dirName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (pidFd < 0) {
        return std::nullopt;
    }
    std::optional<ProcessRecord> result;
    const auto statText = readAt(pidFd, "stat");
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
        } else if (const auto exe = readLinkAt(pidFd, "exe")) {
            record.executable = executablePath(*exe);
        }
        if (!same || young) {
            const auto cgroupText = readAt(pidFd, "cgroup");
            std::string path = cgroupText ? systemdCgroupPath(*cgroupText) : std::string();
            if (!same || path != record.cgroupPath) {
                fresh = true;
                record.unit = parseAppUnit(lastCgroupComponent(path));
                record.cgroupPath = std::move(path);
                record.flatpak.reset();
                // Only sandboxed processes have the file; reading it for others costs a failed open.
                if (const auto info = readAt(pidFd, "root/.flatpak-info")) {
                    record.flatpak = parseFlatpakInfo(*info);
                }
            }
        }
        result = std::move(record);
    }
    ::close(pidFd);
    return result;
}

} // namespace corvane
