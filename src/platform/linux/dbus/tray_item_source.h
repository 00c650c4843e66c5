#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_set>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

namespace corvane {

// Where a StatusNotifierItem lives: its bus name and object path.
struct StatusNotifierItemAddress {
    std::string service;
    std::string path;

    bool operator==(const StatusNotifierItemAddress&) const = default;
};

// An entry of the watcher's RegisteredStatusNotifierItems: "service/path", or a bare service
// (the item at /StatusNotifierItem). Absent for an entry that names no service.
std::optional<StatusNotifierItemAddress> parseStatusNotifierItem(std::string_view entry);

// The StatusNotifierItem tray registrations of the session, followed through the watcher's
// signals, each mapped to the process that owns its bus name. Nothing here waits on the
// watcher except waitForFirstRead(), and that at most the call timeout: a missing watcher
// means no items, a hung one no items for now.
class TrayItemSource final : public QObject {
    Q_OBJECT

public:
    TrayItemSource(QDBusConnection bus, int timeoutMs);
    ~TrayItemSource() override;
    Q_DISABLE_COPY_MOVE(TrayItemSource)

    // Starts following the watcher; its list is being read on return.
    void start();
    // Waits until the first read of the list has an answer (at most the timeout).
    void waitForFirstRead();

    // Owners of the registered items. Among them may be xembedsniproxy, which republishes
    // other programs' XEmbed icons under its own pid: the merge never lists it (a session
    // executable), so those icons are attributed to nobody rather than to it.
    [[nodiscard]] const std::unordered_set<pid_t>& itemPids() const { return itemPids_; }
    // The process that owns the watcher name: the tray host; 0 when there is none.
    [[nodiscard]] pid_t watcherPid() const { return watcherPid_; }

Q_SIGNALS:
    // Whenever itemPids() or watcherPid() changed.
    void changed();

private Q_SLOTS:
    void itemRegistered(const QString& entry);
    void itemUnregistered(const QString& entry);

private:
    void readList();
    void listRead(QDBusPendingCallWatcher* call);
    void watcherOwnerChanged();
    void addItem(const QString& entry);
    void publish();

    QDBusConnection bus_;
    int timeoutMs_;
    std::unique_ptr<QDBusServiceWatcher> serviceWatcher_;
    QDBusPendingCallWatcher* pendingList_ = nullptr;
    std::map<QString, pid_t> items_; // entry -> owner (0: not resolved)
    std::unordered_set<pid_t> itemPids_;
    pid_t watcherPid_ = 0;
    pid_t publishedWatcherPid_ = 0;
    bool started_ = false;
};

} // namespace corvane
