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
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

namespace corvane {

// Where a StatusNotifierItem lives: its bus name and object path.
struct StatusNotifierItemAddress {
    std::string service;
    std::string path;

    bool operator==(const StatusNotifierItemAddress&) const = default;
};

// An entry of the watcher's RegisteredStatusNotifierItems: "service/path", "service@/path" (GNOME's
// AppIndicator extension), or a bare service (the item at /StatusNotifierItem). Absent for an
// entry that names no service.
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
    // Waits until the first read of the list, and of the ids of the items in it, has an
    // answer (at most twice the timeout).
    void waitForFirstRead();

    // Owners of the registered items. Among them may be xembedsniproxy, which republishes
    // other programs' XEmbed icons under its own pid: the merge never lists it (a session
    // executable), so those icons are attributed to nobody rather than to it.
    [[nodiscard]] const std::unordered_set<pid_t>& itemPids() const { return itemPids_; }
    // The Id each owner's item declares (the first by entry where it has several), as the item
    // gives it: unchecked text.
    [[nodiscard]] const std::unordered_map<pid_t, std::string>& itemIds() const { return itemIds_; }
    // The process that owns the watcher name: the tray host; 0 when there is none.
    [[nodiscard]] pid_t watcherPid() const { return watcherPid_; }

Q_SIGNALS:
    // Whenever itemPids(), itemIds() or watcherPid() changed.
    void changed();

private Q_SLOTS:
    void itemRegistered(const QString& entry);
    void itemUnregistered(const QString& entry);

private:
    void readList();
    void listRead(QDBusPendingCallWatcher* call);
    void watcherOwnerChanged();
    void addItem(const QString& entry);
    void readId(const QString& entry, const StatusNotifierItemAddress& address);
    void idRead(const QString& entry, QDBusPendingCallWatcher* call);
    void publish();

    struct Item {
        pid_t pid = 0; // 0: not resolved
        std::string id; // empty until read, or when the item has none
    };

    QDBusConnection bus_;
    int timeoutMs_;
    std::unique_ptr<QDBusServiceWatcher> serviceWatcher_;
    QDBusPendingCallWatcher* pendingList_ = nullptr;
    std::map<QString, Item> items_; // by entry
    std::vector<QDBusPendingCallWatcher*> pendingIds_;
    std::unordered_set<pid_t> itemPids_;
    std::unordered_map<pid_t, std::string> itemIds_;
    pid_t watcherPid_ = 0;
    pid_t publishedWatcherPid_ = 0;
    bool started_ = false;
};

} // namespace corvane
