#pragma once

#include "sampling/resource_monitor.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <list>
#include <optional>
#include <sys/types.h>
#include <unordered_map>
#include <unordered_set>

namespace corvane {

// CPU time and footprint of processes at two system calls per sample: the process CPU clock
// and a pread of a statm descriptor kept open between samples (plus status while swap is in
// use). A kept /proc descriptor answers ESRCH once its process is reaped, so a reused pid is
// never read as the old process: the entry is dropped and the next read opens a new instance.
class ProcessCounterReader final {
public:
    // At least capacity processes keep descriptors, more once retainOnly says more are listed,
    // never more than the descriptor limit leaves room for; the least recently read one gives way.
    explicit ProcessCounterReader(std::size_t capacity = 1024);
    ~ProcessCounterReader();
    ProcessCounterReader(const ProcessCounterReader&) = delete;
    ProcessCounterReader& operator=(const ProcessCounterReader&) = delete;

    std::optional<ResourceMonitor::Counters> read(pid_t pid);
    // Closes the descriptors of every pid not in keep, and sizes the cache to hold keep whole.
    void retainOnly(const std::unordered_set<pid_t>& keep);
    [[nodiscard]] std::size_t cachedProcesses() const { return entries_.size(); }
    [[nodiscard]] std::size_t capacity() const { return capacity_; }
    // What the descriptor limit allows, whatever is listed.
    [[nodiscard]] std::size_t ceiling() const { return ceiling_; }

private:
    struct Entry {
        int statm = -1;
        int status = -1; // opened once swap is in use
        clockid_t clock {};
        std::uint64_t instance = 0;
        std::list<pid_t>::iterator recency; // in recency_, most recently read last
    };
    std::optional<Entry> open(pid_t pid);
    void drop(pid_t pid);
    void makeRoom();
    bool swapInUse();

    std::unordered_map<pid_t, Entry> entries_;
    std::list<pid_t> recency_; // eviction in O(1): the front is the least recently read
    std::size_t floor_;
    std::size_t ceiling_;
    std::size_t capacity_;
    std::uint64_t nextInstance_ = 0;
    std::uint64_t pageSize_;
    bool swapInUse_ = false;
    std::optional<std::uint64_t> swapCheckedAt_;
};

} // namespace corvane
