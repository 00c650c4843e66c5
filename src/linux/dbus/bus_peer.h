#pragma once

#include <QString>
#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

class QDBusConnection;
class QDBusMessage;

namespace corvane {

// What asking an app to quit over the bus came to.
enum class BusQuitResult {
    delivered,
    unavailable, // no usable quit action: the next way may be tried
    unresponsive, // the app did not answer in time: it is hung or prompting, so ask no more
};

// The app as the bus's quit requests see it: its processes, which alone may own the names
// asked, and the names it goes by.
struct BusQuitTarget {
    std::vector<pid_t> processes;
    std::string executable;
    std::string desktopId;
    // (unique bus name, object path) of the GApplication each of its windows names, in
    // window order; repeats allowed.
    std::vector<std::pair<std::string, std::string>> gtkApplications;
};

// Bounds the bus calls of one request: each waits at most perCallMs, all together no longer
// than until deadline.
struct BusBudget {
    int perCallMs = 500;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    // The wait for the next call; 0 once the deadline has passed.
    [[nodiscard]] int nextTimeoutMs() const;
};

// The process that owns a bus name (unique or well-known), as the bus daemon knows it: not
// what a name like "org.kde.app-1234" claims. Absent when nobody owns it, the bus does not
// answer within timeoutMs, or the bus is not connected.
std::optional<pid_t> busNameProcess(const QDBusConnection& bus, const QString& name, int timeoutMs);

// An error reply that says the peer did not answer in time.
bool isTimeout(const QDBusMessage& reply);

} // namespace corvane
