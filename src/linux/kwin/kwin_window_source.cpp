#include "linux/kwin/kwin_window_source.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace corvane {

namespace {

const QString reportInterface = QStringLiteral("io.github.corvane.Corvane.KWinWindows1");
const QString listPlugin = QStringLiteral("corvane-window-list");
// The popup's window title (PopoverWindow's): our own window, not an app's.
const QString popupTitle = QStringLiteral("Corvane");
// A close script runs after KWin has read its file, some time after run() answers; the scripts
// are unloaded this long after the last close.
constexpr std::chrono::seconds closeScriptLifetime { 10 };

QString jsonString(const QString& text)
{
    const QString quoted = QString::fromUtf8(QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact));
    return quoted.mid(1, quoted.size() - 2);
}

// Plasma 5 names the list, its signals and the active window after clients, Plasma 6 after
// windows. Only what a task manager shows is reported: no panels, desktop, menus or our popup.
// A QTimer coalesces a burst (a window mapping renames and activates itself) into one report.
const char* const listScriptText = R"JS((function () {
    var service = %1, path = %2, ownPid = %3, popupTitle = %4;
    var iface = "io.github.corvane.Corvane.KWinWindows1";
    function all() {
        return workspace.windowList ? workspace.windowList() : workspace.clientList();
    }
    function listed(w) {
        if (w.pid === ownPid && w.caption === popupTitle) {
            return false;
        }
        return !w.skipTaskbar && (w.normalWindow || (w.dialog && !w.transient));
    }
    function report() {
        var windows = all();
        var front = workspace.activeWindow !== undefined ? workspace.activeWindow : workspace.activeClient;
        var out = [];
        for (var i = 0; i < windows.length; i++) {
            var w = windows[i];
            if (!listed(w)) {
                continue;
            }
            out.push({ id: String(w.internalId), pid: w.pid, appId: String(w.desktopFileName || w.resourceClass || ""),
                       title: String(w.caption || ""), active: w === front });
        }
        callDBus(service, path, iface, "Windows", JSON.stringify(out));
    }
    var timer = null;
    if (typeof QTimer !== "undefined") {
        timer = new QTimer();
        timer.singleShot = true;
        timer.interval = 50;
        timer.timeout.connect(report);
    }
    function changed() {
        if (!timer) {
            report();
        } else if (!timer.active) {
            timer.start();
        }
    }
    function watch(w) {
        var signals = [w.captionChanged, w.desktopFileNameChanged, w.skipTaskbarChanged];
        for (var i = 0; i < signals.length; i++) {
            if (signals[i]) {
                signals[i].connect(changed);
            }
        }
    }
    var windows = all();
    for (var i = 0; i < windows.length; i++) {
        watch(windows[i]);
    }
    (workspace.windowAdded || workspace.clientAdded).connect(function (w) {
        watch(w);
        changed();
    });
    (workspace.windowRemoved || workspace.clientRemoved).connect(changed);
    (workspace.windowActivated || workspace.clientActivated).connect(changed);
    report();
})();
)JS";

const char* const closeScriptText = R"JS((function () {
    var ids = %1;
    var windows = workspace.windowList ? workspace.windowList() : workspace.clientList();
    for (var i = 0; i < windows.length; i++) {
        if (ids.indexOf(String(windows[i].internalId)) >= 0) {
            windows[i].closeWindow();
        }
    }
})();
)JS";

} // namespace

const QString KWinWindowSource::objectPath = QStringLiteral("/io/github/corvane/Corvane/KWinWindows");

std::optional<std::vector<KWinWindow>> parseKWinWindows(const QString& report)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(report.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    std::vector<KWinWindow> windows;
    for (const QJsonValue& entry : document.array()) {
        const QJsonObject object = entry.toObject();
        const QString id = object.value(QStringLiteral("id")).toString();
        if (id.isEmpty()) {
            continue;
        }
        const double pid = object.value(QStringLiteral("pid")).toDouble();
        windows.push_back(KWinWindow { id.toStdString(), pid >= 1 && pid <= 4194304 ? static_cast<pid_t>(pid) : 0,
            object.value(QStringLiteral("appId")).toString().toStdString(),
            object.value(QStringLiteral("title")).toString().toStdString(),
            object.value(QStringLiteral("active")).toBool() });
    }
    return windows;
}

KWinWindowSource::KWinWindowSource(std::shared_ptr<KWinScriptLoader> loader, QDBusConnection bus, qint64 ownPid)
    : loader_(std::move(loader))
    , bus_(std::move(bus))
    , ownPid_(ownPid)
    , callee_(bus_, objectPath, reportInterface, [this](const QDBusMessage& call, const QDBusConnection& connection) {
        receive(call);
        if (call.isReplyRequired()) {
            connection.send(call.createReply());
        }
    })
{
    if (!callee_.registered()) {
        connected_ = false;
        return;
    }
    connect(&callee_, &KWinCallee::kwinChanged, this, &KWinWindowSource::onKWinOwnerChanged);
    closeSweep_.setSingleShot(true);
    closeSweep_.setInterval(closeScriptLifetime);
    connect(&closeSweep_, &QTimer::timeout, this, &KWinWindowSource::unloadCloseScripts);
    runListScript();
}

KWinWindowSource::~KWinWindowSource()
{
    // Close scripts stay for the loader to unload as it goes: one may not have run yet.
    loader_->unload(listPlugin);
}

void KWinWindowSource::unloadCloseScripts()
{
    // The newest first, so that none leaves a gap below another of ours.
    for (auto plugin = closePlugins_.rbegin(); plugin != closePlugins_.rend(); ++plugin) {
        loader_->unload(*plugin);
    }
    closePlugins_.clear();
}

QString KWinWindowSource::listScript(const QString& service, const QString& objectPath, qint64 ownPid)
{
    return QString::fromLatin1(listScriptText)
        .arg(jsonString(service), jsonString(objectPath))
        .arg(ownPid)
        .arg(jsonString(popupTitle));
}

QString KWinWindowSource::closeScript(const std::vector<std::string>& ids)
{
    QJsonArray list;
    for (const auto& id : ids) {
        list.append(QString::fromStdString(id));
    }
    return QString::fromLatin1(closeScriptText)
        .arg(QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
}

void KWinWindowSource::runListScript()
{
    // The reports come to our unique name: a script left behind by an earlier run of ours
    // calls a name nobody holds any more.
    loader_->run(listPlugin, listScript(bus_.baseService(), objectPath, ownPid_),
        [self = QPointer(this)](bool ok, const QString& error) {
            if (!ok && self) {
                qWarning().noquote() << "corvane: KWin did not run the window list script:" << error;
                self->connected_ = false;
            }
        });
}

void KWinWindowSource::onKWinOwnerChanged(const QString& newOwner)
{
    if (!windows_.empty()) {
        windows_.clear();
        localIds_.clear();
        Q_EMIT windowsChanged();
    }
    if (active_ != 0) {
        active_ = 0;
        Q_EMIT activeWindowChanged(0);
    }
    // A KWin that restarted has none of our scripts.
    connected_ = !newOwner.isEmpty();
    if (connected_) {
        runListScript();
    }
}

void KWinWindowSource::receive(const QDBusMessage& message)
{
    if (message.member() != QStringLiteral("Windows")) {
        return;
    }
    const QVariantList arguments = message.arguments();
    if (arguments.size() != 1) {
        return;
    }
    auto windows = parseKWinWindows(arguments.front().toString());
    if (!windows) {
        qWarning() << "corvane: KWin's window list script sent a report that is no list";
        return;
    }
    std::map<std::string, std::uint32_t> kept;
    for (const auto& window : *windows) {
        if (const auto found = localIds_.find(window.id); found != localIds_.end()) {
            kept.insert(*found);
        }
    }
    localIds_ = std::move(kept);
    const auto withoutActive = [](std::vector<KWinWindow> list) {
        for (auto& window : list) {
            window.active = false;
        }
        return list;
    };
    const bool listChanged = withoutActive(*windows) != withoutActive(windows_);
    windows_ = std::move(*windows);
    if (listChanged) {
        Q_EMIT windowsChanged();
    }
    const std::uint32_t active = activeWindow();
    if (active != active_) {
        active_ = active;
        Q_EMIT activeWindowChanged(active);
    }
}

std::uint32_t KWinWindowSource::localId(const std::string& kwinId)
{
    auto [it, inserted] = localIds_.try_emplace(kwinId, nextLocalId_);
    if (inserted) {
        ++nextLocalId_;
    }
    return it->second;
}

std::vector<WindowRecord> KWinWindowSource::windows()
{
    std::vector<WindowRecord> records;
    records.reserve(windows_.size());
    for (const auto& window : windows_) {
        WindowRecord record;
        record.origin = WindowRecord::Origin::toplevel;
        record.id = localId(window.id);
        record.pid = window.pid;
        record.appId = window.appId;
        record.title = window.title;
        record.supportsDelete = true;
        records.push_back(std::move(record));
    }
    return records;
}

std::uint32_t KWinWindowSource::activeWindow()
{
    const auto front = std::find_if(windows_.begin(), windows_.end(), [](const auto& w) { return w.active; });
    return front == windows_.end() ? 0 : localId(front->id);
}

bool KWinWindowSource::closeWindows(const std::vector<WindowRecord>& windows)
{
    if (!connected_) {
        return false;
    }
    std::vector<std::string> ids;
    for (const auto& record : windows) {
        if (record.origin != WindowRecord::Origin::toplevel) {
            continue;
        }
        for (const auto& [kwinId, id] : localIds_) {
            if (id == record.id) {
                ids.push_back(kwinId);
            }
        }
    }
    if (ids.empty()) {
        return false;
    }
    // A name of its own for each: a second close before the first ran must not replace it.
    const QString plugin = QStringLiteral("corvane-close-windows-%1").arg(++closeScripts_);
    closePlugins_.push_back(plugin);
    // All go together once closing has been quiet for a while: KWin numbers a new script by the
    // count of those loaded, so unloading one while a later one runs would hand the next script
    // loaded (anyone's) the number and bus path of the one still running.
    closeSweep_.start();
    loader_->run(plugin, closeScript(ids), [](bool ok, const QString& error) {
        if (!ok) {
            qWarning().noquote() << "corvane: KWin did not run the close script:" << error;
        }
    });
    return true;
}

} // namespace corvane
