#include "linux/dbus/tray_item_source.h"

#include "linux/dbus/bus_peer.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <algorithm>

namespace corvane {

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString watcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

} // namespace

std::optional<StatusNotifierItemAddress> parseStatusNotifierItem(std::string_view entry)
{
    // GNOME's AppIndicator extension writes "service@/path"; the others "service/path".
    const std::size_t at = entry.find("@/");
    const std::size_t slash = at != std::string_view::npos ? at + 1 : entry.find('/');
    StatusNotifierItemAddress address;
    address.service = std::string(entry.substr(0, at != std::string_view::npos ? at : slash));
    address.path
        = slash == std::string_view::npos ? std::string("/StatusNotifierItem") : std::string(entry.substr(slash));
    // A bus name has no spaces or control characters; what does is no item address.
    const bool plausible = !address.service.empty() && address.service.size() <= 255
        && address.service.find_first_of(" \t\r\n") == std::string::npos;
    if (!plausible) {
        return std::nullopt;
    }
    return address;
}

TrayItemSource::TrayItemSource(QDBusConnection bus, int timeoutMs)
    : bus_(std::move(bus))
    , timeoutMs_(timeoutMs)
{
}

TrayItemSource::~TrayItemSource() = default;

void TrayItemSource::start()
{
    if (started_ || !bus_.isConnected()) {
        return;
    }
    started_ = true;
    bus_.connect(watcherService, watcherPath, watcherInterface, QStringLiteral("StatusNotifierItemRegistered"), this,
        SLOT(itemRegistered(QString)));
    bus_.connect(watcherService, watcherPath, watcherInterface, QStringLiteral("StatusNotifierItemUnregistered"), this,
        SLOT(itemUnregistered(QString)));
    serviceWatcher_
        = std::make_unique<QDBusServiceWatcher>(watcherService, bus_, QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(
        serviceWatcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged, this, &TrayItemSource::watcherOwnerChanged);
    readList();
}

void TrayItemSource::readList()
{
    QDBusMessage get
        = QDBusMessage::createMethodCall(watcherService, watcherPath, propertiesInterface, QStringLiteral("Get"));
    get << watcherInterface << QStringLiteral("RegisteredStatusNotifierItems");
    // Nobody is started on our behalf: a missing watcher means no tray.
    get.setAutoStartService(false);
    // A newer read supersedes one still under way.
    delete pendingList_;
    pendingList_ = new QDBusPendingCallWatcher(bus_.asyncCall(get, timeoutMs_), this);
    QObject::connect(pendingList_, &QDBusPendingCallWatcher::finished, this, &TrayItemSource::listRead);
}

void TrayItemSource::waitForFirstRead()
{
    if (QDBusPendingCallWatcher* pending = pendingList_) {
        pending->waitForFinished();
        // finished() may already have been delivered from inside the wait.
        if (pendingList_ == pending) {
            listRead(pending);
        }
    }
    // The items' own answers come in parallel, so this waits about one timeout more.
    const std::vector<QDBusPendingCallWatcher*> ids = pendingIds_;
    for (QDBusPendingCallWatcher* pending : ids) {
        if (std::find(pendingIds_.begin(), pendingIds_.end(), pending) != pendingIds_.end()) {
            pending->waitForFinished();
        }
    }
}

void TrayItemSource::listRead(QDBusPendingCallWatcher* call)
{
    if (call == nullptr || call != pendingList_) {
        return;
    }
    pendingList_ = nullptr;
    call->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *call;
    items_.clear();
    if (reply.isValid()) {
        for (const QString& entry : reply.value().variant().toStringList()) {
            addItem(entry);
        }
    }
    watcherPid_ = busNameProcess(bus_, watcherService, timeoutMs_).value_or(0);
    publish();
}

void TrayItemSource::watcherOwnerChanged()
{
    // A new watcher starts with its own list; a gone one takes its items along.
    items_.clear();
    watcherPid_ = 0;
    publish();
    readList();
}

void TrayItemSource::itemRegistered(const QString& entry)
{
    addItem(entry);
    publish();
}

void TrayItemSource::itemUnregistered(const QString& entry)
{
    if (items_.erase(entry) > 0) {
        publish();
    }
}

void TrayItemSource::addItem(const QString& entry)
{
    const auto address = parseStatusNotifierItem(entry.toStdString());
    if (!address) {
        return;
    }
    // The bus daemon answers this itself, so the bound is only a guard against a dead bus.
    items_[entry] = { busNameProcess(bus_, QString::fromStdString(address->service), timeoutMs_).value_or(0), {} };
    readId(entry, *address);
}

// The Id names the app behind an item that no desktop entry describes (yad --notification).
// The item answers this itself, so it is asked without waiting: a hung one only has no id.
void TrayItemSource::readId(const QString& entry, const StatusNotifierItemAddress& address)
{
    QDBusMessage get = QDBusMessage::createMethodCall(QString::fromStdString(address.service),
        QString::fromStdString(address.path), propertiesInterface, QStringLiteral("Get"));
    get << itemInterface << QStringLiteral("Id");
    get.setAutoStartService(false);
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(get, timeoutMs_), this);
    pendingIds_.push_back(call);
    QObject::connect(call, &QDBusPendingCallWatcher::finished, this,
        [this, entry](QDBusPendingCallWatcher* finished) { idRead(entry, finished); });
}

void TrayItemSource::idRead(const QString& entry, QDBusPendingCallWatcher* call)
{
    const auto pending = std::find(pendingIds_.begin(), pendingIds_.end(), call);
    if (pending == pendingIds_.end()) {
        return;
    }
    pendingIds_.erase(pending);
    call->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *call;
    const auto item = items_.find(entry);
    if (!reply.isValid() || item == items_.end()) {
        return;
    }
    item->second.id = reply.value().variant().toString().toStdString();
    publish();
}

void TrayItemSource::publish()
{
    std::unordered_set<pid_t> pids;
    std::unordered_map<pid_t, std::string> ids;
    for (const auto& [entry, item] : items_) {
        if (item.pid > 0) {
            pids.insert(item.pid);
            if (!item.id.empty()) {
                ids.try_emplace(item.pid, item.id);
            }
        }
    }
    if (pids == itemPids_ && ids == itemIds_ && watcherPid_ == publishedWatcherPid_) {
        return;
    }
    itemPids_ = std::move(pids);
    itemIds_ = std::move(ids);
    publishedWatcherPid_ = watcherPid_;
    emit changed();
}

} // namespace corvane
