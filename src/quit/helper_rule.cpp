#include "quit/helper_rule.h"

#include "core/file_descriptor.h"
#include "core/proc_reader.h"
#include "core/process_services.h"
#include "quit/process_identity.h"
#include "quit/signal_guard.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fcntl.h>
#include <string>

namespace corvane {
namespace {

struct Entry {
    pid_t parentPid = 0;
    pid_t session = 0;
    std::uint64_t startTime = 0;
    bool mainThreadExited = false;
};

// Whether a /proc/PID/cgroup text puts the process in cgroup (any hierarchy's line).
bool inCgroup(std::string_view text, std::string_view cgroup)
{
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second != std::string_view::npos && line.substr(second + 1) == cgroup)
            return true;
    }
    return false;
}

class HelperFinder final {
public:
    HelperFinder(const HelperScope& scope, int procFd)
        : scope_(scope)
        , procFd_(procFd)
        , sender_(currentSender())
    {
    }

    std::unordered_map<pid_t, std::uint64_t> run()
    {
        readTable();
        for (const auto& root : scope_.roots) {
            const auto it = entries_.find(root.pid);
            if (it != entries_.end() && it->second.startTime == root.startTime)
                rootSessions_.emplace(root.pid, it->second.session);
            rootPids_.insert(root.pid);
        }
        reference_ = scope_.mountNamespace ? scope_.mountNamespace : rootNamespace();
        if (!reference_)
            return {};
        std::unordered_map<pid_t, std::uint64_t> found;
        std::unordered_set<pid_t> judgedAsDescendant;
        // A helper's own descendants within its session are helpers too (a worker's children
        // forked before it joined the app's unit): passes go on while they find new ones.
        for (int pass = 0; pass < 16; ++pass) {
            std::vector<std::pair<pid_t, std::uint64_t>> fresh;
            for (const auto& [pid, entry] : entries_) {
                if (rootPids_.contains(pid) || found.contains(pid) || scope_.otherAppsProcesses.contains(pid))
                    continue;
                const bool descendant = !rootSessions_.empty() && descendsFromRoot(entry);
                if (pass > 0 && (!descendant || judgedAsDescendant.contains(pid)))
                    continue;
                if (descendant)
                    judgedAsDescendant.insert(pid);
                if (const auto startTime = judge(pid, entry, descendant))
                    fresh.emplace_back(pid, *startTime);
            }
            if (fresh.empty())
                break;
            for (const auto& [pid, startTime] : fresh) {
                recordProcessIdentity(pid, startTime);
                found.emplace(pid, startTime);
                rootSessions_.emplace(pid, entries_.at(pid).session);
            }
        }
        return found;
    }

private:
    // Parent, session and start time of every process, for the descendant test.
    void readTable()
    {
        std::array<char, 32> name {};
        for (const pid_t pid : listAllProcessIDs()) {
            std::snprintf(name.data(), name.size(), "%d/stat", static_cast<int>(pid));
            const auto text = reader_.read(procFd_, name.data());
            const auto stat = text ? parseProcStat(*text) : std::nullopt;
            if (stat && stat->state != 'X')
                entries_.emplace(pid, Entry { stat->parentPid, stat->session, stat->startTime, stat->state == 'Z' });
        }
    }

    std::optional<MountNamespace> rootNamespace()
    {
        for (const auto& root : scope_.roots) {
            if (!rootSessions_.contains(root.pid))
                continue;
            const FileDescriptor dir = openProcessDirectoryAt(procFd_, root.pid);
            if (!dir.valid())
                continue;
            const auto text = reader_.read(dir.get(), "stat");
            const auto stat = text ? parseProcStat(*text) : std::nullopt;
            if (!stat || stat->startTime != root.startTime)
                continue;
            if (auto ns = mountNamespaceAt(dir.get(), "ns/mnt"))
                return ns;
        }
        return mountNamespaceAt(AT_FDCWD, "/proc/self/ns/mnt");
    }

    // A descendant of a root, within that root's session. A parent younger than its child is
    // a newcomer that took a freed pid: the chain ends there.
    bool descendsFromRoot(const Entry& entry) const
    {
        const Entry* current = &entry;
        for (int depth = 0; depth < 256; ++depth) {
            const pid_t parentPid = current->parentPid;
            const auto parent = entries_.find(parentPid);
            if (parent == entries_.end() || parent->second.startTime > current->startTime)
                return false;
            if (const auto root = rootSessions_.find(parentPid); root != rootSessions_.end())
                return entry.session == root->second;
            current = &parent->second;
        }
        return false;
    }

    bool insideOwnDirectory(std::string_view executable) const
    {
        return std::any_of(scope_.directories.begin(), scope_.directories.end(),
            [executable](const std::string& dir) { return isInsideDirectory(executable, dir); });
    }

    // The executable of the process behind dir: its main thread's, else, once that one has
    // exited while others run, a live thread's.
    std::optional<std::string> executableAt(int dir, pid_t pid)
    {
        if (const auto exe = comparableExecutableAt(dir, "exe", reader_))
            return std::string(*exe);
        const pid_t thread = liveOtherThreadAt(dir, pid);
        if (thread == 0)
            return std::nullopt;
        const std::string link = "task/" + std::to_string(thread) + "/exe";
        const auto exe = comparableExecutableAt(dir, link.c_str(), reader_);
        return exe ? std::optional<std::string>(*exe) : std::nullopt;
    }

    std::optional<std::uint64_t> judge(pid_t pid, const Entry& entry, bool descendant)
    {
        std::array<char, 32> name {};
        // The cheap looks first, through /proc itself; the directory only for a process tied.
        bool inUnit = false;
        if (!descendant && !scope_.unitCgroups.empty()) {
            std::snprintf(name.data(), name.size(), "%d/cgroup", static_cast<int>(pid));
            const auto text = reader_.read(procFd_, name.data());
            inUnit = text
                && std::any_of(scope_.unitCgroups.begin(), scope_.unitCgroups.end(),
                    [&](const std::string& cgroup) { return inCgroup(*text, cgroup); });
        }
        bool byPath = false;
        bool maybeByPath = false; // the exe link is unreadable because the main thread exited
        if (!descendant && !inUnit && !scope_.directories.empty()) {
            std::snprintf(name.data(), name.size(), "%d/exe", static_cast<int>(pid));
            const auto exe = comparableExecutableAt(procFd_, name.data(), reader_);
            byPath = exe && insideOwnDirectory(*exe);
            maybeByPath = !exe && entry.mainThreadExited;
        }
        if (!descendant && !inUnit && !byPath && !maybeByPath)
            return std::nullopt;

        // Everything from here is read through the one directory of this process.
        const FileDescriptor dir = openProcessDirectoryAt(procFd_, pid);
        if (!dir.valid())
            return std::nullopt;
        const auto target = readSignalTarget(pid, dir.get());
        if (!target || target->stat.startTime != entry.startTime || threadGroupExitedAt(dir.get(), pid, target->stat)
            || isForbiddenTarget(*target, sender_))
            return std::nullopt;
        if (maybeByPath) {
            const auto exe = executableAt(dir.get(), pid);
            byPath = exe && insideOwnDirectory(*exe);
            if (!byPath)
                return std::nullopt;
        }
        // A path says nothing across mount namespaces (every Flatpak runs /app/...); a process
        // tied by its unit or its parents may hide its namespace (not dumpable) and still counts.
        auto ns = mountNamespaceAt(dir.get(), "ns/mnt");
        if (!ns && entry.mainThreadExited) {
            if (const pid_t thread = liveOtherThreadAt(dir.get(), pid); thread != 0)
                ns = mountNamespaceAt(dir.get(), ("task/" + std::to_string(thread) + "/ns/mnt").c_str());
        }
        if (ns ? *ns != *reference_ : byPath)
            return std::nullopt;
        if (scope_.inAnotherAppsUnit && !inUnit) {
            const auto cgroup = reader_.read(dir.get(), "cgroup");
            if (cgroup && scope_.inAnotherAppsUnit(*cgroup))
                return std::nullopt;
        }
        return target->stat.startTime;
    }

    const HelperScope& scope_;
    int procFd_;
    SignalSender sender_;
    ProcFileReader reader_;
    std::unordered_map<pid_t, Entry> entries_;
    std::unordered_map<pid_t, pid_t> rootSessions_;
    std::unordered_set<pid_t> rootPids_;
    std::optional<MountNamespace> reference_;
};

} // namespace

std::unordered_map<pid_t, std::uint64_t> findHelpers(const HelperScope& scope)
{
    const FileDescriptor proc(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!proc.valid())
        return {};
    return HelperFinder(scope, proc.get()).run();
}

} // namespace corvane
