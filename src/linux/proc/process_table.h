#pragma once

#include "core/file_descriptor.h"
#include "core/proc_reader.h"
#include "linux/proc/app_unit.h"
#include "linux/proc/flatpak_info.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

namespace corvane {

// One process of the user as the application layers need it.
struct ProcessRecord {
    pid_t pid = 0;
    pid_t parentPid = 0;
    std::uint64_t startTime = 0;
    std::string name; // the kernel's command name (15 bytes at most)
    std::string executable; // /proc/PID/exe as the kernel's bytes; " (deleted)" kept only if really gone
    std::string cgroupPath; // the systemd cgroup
    std::optional<AppUnit> unit;
    std::optional<FlatpakInfo> flatpak;
    // DISPLAY and WAYLAND_DISPLAY from the environment the process started with; absent when
    // unset (or the environment could not be read).
    std::optional<std::string> display;
    std::optional<std::string> waylandDisplay;
};

// Records in pid order, each in a place of its own: a process that starts or ends among
// thousands (pids wrap, so a new one may come first) moves pointers, not whole records.
class ProcessList final {
    using Slots = std::vector<std::unique_ptr<ProcessRecord>>;

public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = ProcessRecord;
        using difference_type = std::ptrdiff_t;
        using pointer = const ProcessRecord*;
        using reference = const ProcessRecord&;

        const_iterator() = default;
        explicit const_iterator(Slots::const_iterator at)
            : at_(at)
        {
        }
        reference operator*() const { return **at_; }
        pointer operator->() const { return at_->get(); }
        reference operator[](difference_type n) const { return *at_[n]; }
        const_iterator& operator++()
        {
            ++at_;
            return *this;
        }
        const_iterator operator++(int) { return const_iterator(at_++); }
        const_iterator& operator--()
        {
            --at_;
            return *this;
        }
        const_iterator operator--(int) { return const_iterator(at_--); }
        const_iterator& operator+=(difference_type n)
        {
            at_ += n;
            return *this;
        }
        const_iterator& operator-=(difference_type n)
        {
            at_ -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.at_ - b.at_; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.at_ <=> b.at_; }

    private:
        friend class ProcessList;
        Slots::const_iterator at_;
    };
    using iterator = const_iterator;
    using value_type = ProcessRecord;

    ProcessList() = default;
    // Sorted by pid here, whatever the order given.
    explicit ProcessList(std::vector<ProcessRecord> records);

    [[nodiscard]] std::size_t size() const { return slots_.size(); }
    [[nodiscard]] bool empty() const { return slots_.empty(); }
    [[nodiscard]] const ProcessRecord& operator[](std::size_t i) const { return *slots_[i]; }
    [[nodiscard]] const_iterator begin() const { return const_iterator(slots_.begin()); }
    [[nodiscard]] const_iterator end() const { return const_iterator(slots_.end()); }
    // The record of pid; null when it has none.
    [[nodiscard]] const ProcessRecord* find(pid_t pid) const;
    // Puts record in its pid's place, in place of the one there.
    void put(ProcessRecord record);
    // False when pid had no record.
    bool erase(pid_t pid);

private:
    Slots::iterator lowerBound(pid_t pid);
    Slots slots_;
};

// The two display variables out of a /proc/PID/environ text.
void readDisplayVariables(std::string_view environ, ProcessRecord& record);

// The processes of a table by parent and by app unit, so that what an event changed can be
// followed to the processes it regroups without a pass over the table.
class ProcessIndex final {
public:
    void rebuild(const ProcessList& processes);
    void add(const ProcessRecord& record);
    void remove(const ProcessRecord& record);
    [[nodiscard]] const std::vector<pid_t>& children(pid_t pid) const;
    // The processes in the cgroup of an app unit; empty for any other cgroup.
    [[nodiscard]] const std::vector<pid_t>& unitMembers(const std::string& cgroupPath) const;

private:
    std::unordered_map<pid_t, std::vector<pid_t>> children_;
    std::unordered_map<std::string, std::vector<pid_t>> unitMembers_;
};

// The user's processes, read from /proc in one pass per refresh. Per process, only stat is
// read again on later passes: the executable, cgroup and Flatpak data are kept for as long as
// the process (pid and start time) and its command name stay the same, except that the cgroup
// of a young process is read again, because launchers move it into its app unit just after
// starting it.
class ProcessTable final {
public:
    explicit ProcessTable(std::string procRoot = "/proc");
    ~ProcessTable();
    ProcessTable(const ProcessTable&) = delete;
    ProcessTable& operator=(const ProcessTable&) = delete;

    // False when /proc could not be listed (the previous records are then kept).
    bool refresh();
    [[nodiscard]] const ProcessList& processes() const { return processes_; }
    [[nodiscard]] const ProcessRecord* find(pid_t pid) const { return processes_.find(pid); }
    [[nodiscard]] const ProcessIndex& index() const { return index_; }
    // Reads these processes again and nothing else: a new one is added, one that has ended (or
    // is no longer the user's) is dropped. For events that name their processes. True when a
    // record was added, dropped or changed.
    bool refreshProcesses(const std::vector<pid_t>& pids);
    // True when the last refresh found a process set or a process that differs from before.
    [[nodiscard]] bool changed() const { return changed_; }

private:
    struct Cached {
        ProcessRecord record;
        std::chrono::steady_clock::time_point firstSeen;
    };
    // Safe beside other calls of its own, each with a reader of its own.
    std::optional<ProcessRecord> readProcess(
        pid_t pid, const Cached* cached, bool& fresh, ProcFileReader& reader) const;

    std::string procRoot_;
    FileDescriptor procFd_;
    ProcFileReader reader_ { 64 * 1024 };
    uid_t uid_;
    ProcessList processes_;
    ProcessIndex index_;
    std::unordered_map<pid_t, Cached> cache_;
    bool changed_ = false;
};

} // namespace corvane
