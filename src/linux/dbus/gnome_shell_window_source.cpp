#include "linux/dbus/gnome_shell_window_source.h"

#include "linux/dbus/gnome_shell_extension.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <algorithm>

namespace corvane {

namespace {

using gnome_extension::interfaceName;
using gnome_extension::objectPath;
using gnome_extension::service;

// a(tussb): id, pid, app id, title, focused. False when the reply is not that.
bool parseWindows(const QDBusMessage& reply, std::vector<ShellWindow>& out)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1
        || !reply.arguments().front().canConvert<QDBusArgument>()) {
        return false;
    }
    const auto argument = reply.arguments().front().value<QDBusArgument>();
    if (argument.currentSignature() != QStringLiteral("a(tussb)")) {
        return false;
    }
    std::vector<ShellWindow> windows;
    argument.beginArray();
    while (!argument.atEnd()) {
        qulonglong id = 0;
        uint pid = 0;
        QString appId;
        QString title;
        bool focused = false;
        argument.beginStructure();
        argument >> id >> pid >> appId >> title >> focused;
        argument.endStructure();
        windows.push_back(
            ShellWindow { id, static_cast<pid_t>(pid), appId.toStdString(), title.toStdString(), focused });
    }
    argument.endArray();
    out = std::move(windows);
    return true;
}

} // namespace

std::string shellWindowAppId(std::string_view trackerId)
{
    if (trackerId.starts_with("window:")) {
        return {};
    }
    if (trackerId.ends_with(".desktop")) {
        trackerId.remove_suffix(std::string_view(".desktop").size());
    }
    return std::string(trackerId);
}

bool GnomeShellWindowSource::shellRuns(const QDBusConnection& bus)
{
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service).value();
}

std::unique_ptr<GnomeShellWindowSource> GnomeShellWindowSource::connectToShell(QDBusConnection bus, int timeoutMs)
{
    if (!gnome_extension::answers(bus, timeoutMs)) {
        return nullptr;
    }
    std::unique_ptr<GnomeShellWindowSource> source(new GnomeShellWindowSource(bus, timeoutMs));
    const QDBusMessage reply = bus.call(gnome_extension::call(QStringLiteral("GetWindows")), QDBus::Block, timeoutMs);
    if (!source->readWindows(reply)) {
        return nullptr;
    }
    return source;
}

GnomeShellWindowSource::GnomeShellWindowSource(QDBusConnection bus, int timeoutMs)
    : bus_(std::move(bus))
    , timeoutMs_(timeoutMs)
{
    bus_.connect(service, objectPath, interfaceName, QStringLiteral("WindowsChanged"), this, SLOT(onWindowsChanged()));
    bus_.connect(
        service, objectPath, interfaceName, QStringLiteral("FocusChanged"), this, SLOT(onFocusChanged(qulonglong)));
    auto watcher = std::make_unique<QDBusServiceWatcher>(service, bus_, QDBusServiceWatcher::WatchForUnregistration);
    connect(watcher.get(), &QDBusServiceWatcher::serviceUnregistered, this, &GnomeShellWindowSource::onShellGone);
    serviceWatcher_ = std::move(watcher);
}

GnomeShellWindowSource::~GnomeShellWindowSource()
{
    bus_.disconnect(
        service, objectPath, interfaceName, QStringLiteral("WindowsChanged"), this, SLOT(onWindowsChanged()));
    bus_.disconnect(
        service, objectPath, interfaceName, QStringLiteral("FocusChanged"), this, SLOT(onFocusChanged(qulonglong)));
}

bool GnomeShellWindowSource::readWindows(const QDBusMessage& reply)
{
    std::vector<ShellWindow> windows;
    if (!parseWindows(reply, windows)) {
        return false;
    }
    // Ids of windows gone are forgotten; the others keep theirs.
    std::map<std::uint64_t, std::uint32_t> kept;
    for (const auto& window : windows) {
        if (const auto found = localIds_.find(window.id); found != localIds_.end()) {
            kept.insert(*found);
        }
    }
    localIds_ = std::move(kept);
    windows_ = std::move(windows);
    return true;
}

std::uint32_t GnomeShellWindowSource::localId(std::uint64_t shellId)
{
    auto [it, inserted] = localIds_.try_emplace(shellId, nextLocalId_);
    if (inserted) {
        ++nextLocalId_;
    }
    return it->second;
}

void GnomeShellWindowSource::requestWindows()
{
    if (requestPending_) {
        // What changes while a read is out is read again after it.
        requestAgain_ = true;
        return;
    }
    requestPending_ = true;
    auto* watcher = new QDBusPendingCallWatcher(
        bus_.asyncCall(gnome_extension::call(QStringLiteral("GetWindows")), timeoutMs_), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        requestPending_ = false;
        const bool read = readWindows(call->reply());
        if (requestAgain_) {
            requestAgain_ = false;
            requestWindows();
            return;
        }
        if (read) {
            Q_EMIT windowsChanged();
        }
        // A window focused before the list had it counts as activated now that it has.
        const auto focused = std::find_if(
            windows_.begin(), windows_.end(), [this](const ShellWindow& window) { return window.id == pendingFocus_; });
        if (pendingFocus_ != 0 && focused != windows_.end()) {
            pendingFocus_ = 0;
            focused->focused = true;
            Q_EMIT activeWindowChanged(localId(focused->id));
        }
    });
}

void GnomeShellWindowSource::onWindowsChanged()
{
    requestWindows();
}

void GnomeShellWindowSource::onFocusChanged(qulonglong window)
{
    for (auto& listed : windows_) {
        listed.focused = listed.id == window;
    }
    const bool known
        = std::any_of(windows_.begin(), windows_.end(), [window](const auto& w) { return w.id == window; });
    pendingFocus_ = 0;
    if (window != 0 && !known) {
        // A window newer than the list: its activation is told once the list has it.
        pendingFocus_ = window;
        requestWindows();
        return;
    }
    Q_EMIT activeWindowChanged(window == 0 ? 0 : localId(window));
}

void GnomeShellWindowSource::onShellGone()
{
    connected_ = false;
    if (!windows_.empty()) {
        windows_.clear();
        Q_EMIT windowsChanged();
    }
}

std::vector<WindowRecord> GnomeShellWindowSource::windows()
{
    std::vector<WindowRecord> records;
    records.reserve(windows_.size());
    for (const auto& window : windows_) {
        WindowRecord record;
        record.origin = WindowRecord::Origin::toplevel;
        record.id = localId(window.id);
        record.pid = window.pid;
        record.appId = shellWindowAppId(window.appId);
        record.title = window.title;
        record.supportsDelete = true;
        records.push_back(std::move(record));
    }
    return records;
}

std::uint32_t GnomeShellWindowSource::activeWindow()
{
    for (const auto& window : windows_) {
        if (window.focused) {
            return localId(window.id);
        }
    }
    return 0;
}

bool GnomeShellWindowSource::closeWindows(const std::vector<WindowRecord>& windows)
{
    if (!connected_) {
        return false;
    }
    bool sent = false;
    for (const auto& record : windows) {
        if (record.origin != WindowRecord::Origin::toplevel) {
            continue;
        }
        for (const auto& [shellId, id] : localIds_) {
            if (id != record.id) {
                continue;
            }
            QDBusMessage call = gnome_extension::call(QStringLiteral("Close"));
            call << QVariant::fromValue(qulonglong(shellId));
            const QDBusMessage reply = bus_.call(call, QDBus::Block, timeoutMs_);
            sent = sent
                || (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                    && reply.arguments().front().toBool());
        }
    }
    return sent;
}

} // namespace corvane
