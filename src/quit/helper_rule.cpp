#include "quit/helper_rule.h"

#include "core/file_descriptor.h"
#include "core/proc_reader.h"
#include "core/process_services.h"
#include "quit/process_identity.h"
#include "quit/signal_guard.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <dirent.h>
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
        std::vector<pid_t> liveRoots;
        for (const auto& root : scope_.roots) {
            rootPids_.insert(root.pid);
            const Entry* entry = addEntry(root.pid);
            if (entry && entry->startTime == root.startTime) {
                rootSessions_.emplace(root.pid, entry->session);
                liveRoots.push_back(root.pid);
            }
        }
        // Only the processes that can be tied are read: the roots' descendants through the
        // kernel's children lists, the unit's members, and whatever runs from the directory.
        expandDescendants(liveRoots);
        if (childrenUnavailable_)
            readTable();
        addUnitAndPathCandidates();
        reference_ = scope_.mountNamespace ? scope_.mountNamespace : rootNamespace();
        if (!reference_)
            return {};
        std::unordered_map<pid_t, std::uint64_t> found;
        std::unordered_set<pid_t> judgedAsDescendant;
        // A helper's own descendants within its session are helpers too (a worker's children
        // forked before it joined the app's unit): passes go on while they find new ones.
        for (int pass = 0; pass < 16; ++pass) {
            std::vector<std::pair<pid_t, std::uint64_t>> fresh;
            const auto candidates = entries_; // judging may add no entries, but stay safe
            for (const auto& [pid, entry] : candidates) {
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
            std::vector<pid_t> freshPids;
            for (const auto& [pid, startTime] : fresh) {
                recordProcessIdentity(pid, startTime);
                found.emplace(pid, startTime);
                rootSessions_.emplace(pid, entries_.at(pid).session);
                freshPids.push_back(pid);
            }
            if (!childrenUnavailable_)
                expandDescendants(freshPids);
        }
        judgeNewcomers(found);
        return found;
    }

private:
    // A process that moved to a new pid while the table was read is in it neither as its old
    // pid (gone when judged) nor as its new one (listed after): list again and judge what came
    // meanwhile, as long as anything does. Only a few are new, so this list's window is short.
    void judgeNewcomers(std::unordered_map<pid_t, std::uint64_t>& found)
    {
        if (!listedAll_)
            return;
        for (int relist = 0; relist < 8; ++relist) {
            std::vector<pid_t> newcomers;
            for (const pid_t pid : listAllProcessIDs()) {
                if (listed_.insert(pid).second && !entries_.contains(pid))
                    newcomers.push_back(pid);
            }
            if (newcomers.empty())
                return;
            for (const pid_t pid : newcomers) {
                const Entry* entry = addEntry(pid);
                if (!entry || rootPids_.contains(pid) || scope_.otherAppsProcesses.contains(pid))
                    continue;
                const bool descendant = !rootSessions_.empty() && descendsFromRoot(*entry);
                if (const auto startTime = judge(pid, *entry, descendant)) {
                    recordProcessIdentity(pid, *startTime);
                    found.emplace(pid, *startTime);
                    rootSessions_.emplace(pid, entry->session);
                }
            }
        }
    }

    void noteListed(const std::vector<pid_t>& pids)
    {
        listedAll_ = true;
        listed_.insert(pids.begin(), pids.end());
    }

    const Entry* addEntry(pid_t pid)
    {
        if (const auto it = entries_.find(pid); it != entries_.end())
            return &it->second;
        std::array<char, 32> name {};
        std::snprintf(name.data(), name.size(), "%d/stat", static_cast<int>(pid));
        const auto text = reader_.read(procFd_, name.data());
        const auto stat = text ? parseProcStat(*text) : std::nullopt;
        if (!stat || stat->state == 'X')
            return nullptr;
        return &entries_.emplace(pid, Entry { stat->parentPid, stat->session, stat->startTime, stat->state == 'Z' })
                    .first->second;
    }

    // The children of every thread of pid (task/*/children); false when the kernel keeps no
    // such lists, and the whole table must be read instead.
    bool childrenOf(pid_t pid, std::vector<pid_t>& children)
    {
        const std::string taskDir = std::to_string(pid) + "/task";
        const FileDescriptor task(::openat(procFd_, taskDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!task.valid())
            return true; // gone: no children to find
        std::vector<std::string> threads;
        for (const pid_t tid : listDirectoryPids(task.get()))
            threads.push_back(std::to_string(tid) + "/children");
        for (const auto& file : threads) {
            const auto text = reader_.read(task.get(), file.c_str());
            if (!text) {
                if (errno == ENOENT)
                    return false;
                continue;
            }
            std::string_view rest = *text;
            while (!rest.empty()) {
                const std::size_t space = std::min(rest.find(' '), rest.size());
                pid_t child = 0;
                const auto [end, error] = std::from_chars(rest.data(), rest.data() + space, child);
                if (error == std::errc {} && end == rest.data() + space && child > 0)
                    children.push_back(child);
                rest.remove_prefix(std::min(space + 1, rest.size()));
            }
        }
        return true;
    }

    void expandDescendants(std::vector<pid_t> queue)
    {
        for (std::size_t i = 0; i < queue.size() && i < 100000; ++i) {
            std::vector<pid_t> children;
            if (!childrenOf(queue[i], children)) {
                childrenUnavailable_ = true;
                return;
            }
            for (const pid_t child : children) {
                if (!entries_.contains(child) && addEntry(child))
                    queue.push_back(child);
            }
        }
    }

    // The members of the app's own units, from their cgroup.procs; false when no hierarchy
    // could be read and each process's cgroup must be asked instead.
    bool readUnitMembers(std::unordered_set<pid_t>& members)
    {
        bool read = scope_.unitCgroups.empty();
        for (const auto& cgroup : scope_.unitCgroups) {
            for (const char* root : { "/sys/fs/cgroup", "/sys/fs/cgroup/systemd", "/sys/fs/cgroup/unified" }) {
                const std::string file = root + cgroup + "/cgroup.procs";
                const auto text = reader_.read(AT_FDCWD, file.c_str());
                if (!text)
                    continue;
                read = true;
                std::string_view rest = *text;
                while (!rest.empty()) {
                    const std::size_t end = std::min(rest.find('\n'), rest.size());
                    pid_t pid = 0;
                    const auto [ptr, error] = std::from_chars(rest.data(), rest.data() + end, pid);
                    if (error == std::errc {} && ptr == rest.data() + end && pid > 0)
                        members.insert(pid);
                    rest.remove_prefix(std::min(end + 1, rest.size()));
                }
            }
        }
        return read;
    }

    void addUnitAndPathCandidates()
    {
        std::unordered_set<pid_t> members;
        const bool membersKnown = readUnitMembers(members);
        for (const pid_t pid : members)
            addEntry(pid);
        if (scope_.directories.empty() && membersKnown)
            return;
        std::array<char, 32> name {};
        const auto pids = listAllProcessIDs();
        noteListed(pids);
        for (const pid_t pid : pids) {
            if (entries_.contains(pid))
                continue;
            bool tied = false;
            if (!membersKnown) {
                std::snprintf(name.data(), name.size(), "%d/cgroup", static_cast<int>(pid));
                const auto text = reader_.read(procFd_, name.data());
                tied = text
                    && std::any_of(scope_.unitCgroups.begin(), scope_.unitCgroups.end(),
                        [&](const std::string& cgroup) { return inCgroup(*text, cgroup); });
            }
            if (!tied && !scope_.directories.empty()) {
                std::snprintf(name.data(), name.size(), "%d/exe", static_cast<int>(pid));
                const auto exe = comparableExecutableAt(procFd_, name.data(), reader_);
                // Unreadable: a kernel thread, another user's, or a main thread that exited
                // while the others run; the last one is judged through a live thread.
                tied = exe ? insideOwnDirectory(*exe) : true;
            }
            if (tied)
                addEntry(pid);
        }
    }

    // Parent, session and start time of every process, for the descendant test, where the
    // kernel keeps no children lists.
    void readTable()
    {
        const auto pids = listAllProcessIDs();
        noteListed(pids);
        for (const pid_t pid : pids)
            addEntry(pid);
    }

    static std::vector<pid_t> listDirectoryPids(int dirfd)
    {
        std::vector<pid_t> pids;
        FileDescriptor dir(::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        DIR* stream = dir.valid() ? ::fdopendir(dir.get()) : nullptr;
        if (stream == nullptr)
            return pids;
        (void)dir.release(); // the stream owns it now
        while (const dirent* entry = ::readdir(stream)) {
            pid_t pid = 0;
            const char* text = entry->d_name;
            const auto [end, error] = std::from_chars(text, text + std::strlen(text), pid);
            if (error == std::errc {} && *end == '\0' && pid > 0)
                pids.push_back(pid);
        }
        ::closedir(stream);
        return pids;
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
    bool childrenUnavailable_ = false;
    bool listedAll_ = false; // whether the whole table was listed, into listed_
    std::unordered_set<pid_t> listed_;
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
