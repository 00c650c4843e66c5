#include "linux/workspace/linux_workspace.h"

#include "core/file_descriptor.h"
#include "core/process_services.h"
#include "linux/dbus/gnome_shell_window_source.h"
#include "linux/dbus/gtk_actions_quit.h"
#include "linux/dbus/kde_actions_quit.h"
#include "linux/dbus/session_bus_probe.h"
#include "linux/dbus/systemd_unit_watcher.h"
#include "linux/dbus/tray_item_source.h"
#include "linux/desktop/desktop_entry_index.h"
#include "linux/desktop/mime_apps.h"
#include "linux/proc/flatpak_info.h"
#include "linux/proc/process_table.h"
#include "linux/wayland/sway_tree.h"
#include "linux/wayland/toplevel_source.h"
#include "linux/workspace/app_merge.h"
#include "linux/workspace/linux_application.h"
#include "linux/x11/ping_tracker.h"
#include "linux/x11/x11_window_source.h"
#include "qt/app_icon_loader.h"
#include "quit/app_quitter.h"
#include "quit/bundle_scan.h"
#include "quit/signal_guard.h"

#include <QDBusConnection>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sys/epoll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace corvane {

namespace {

// Bounds every call to another program over the bus: a hung app or tray host must not
// freeze the caller for long.
constexpr int busTimeoutMs = 500;
constexpr int trayTimeoutMs = 250;
constexpr std::chrono::milliseconds eventCoalescing { 30 };

// Only a bus the session announces and that answers: asking for "the session bus" without
// one may make libdbus autolaunch a daemon of its own, and a bus that never answers would
// hold every caller for ever.
bool sessionBusUsable()
{
    std::string why;
    if (sessionBusAnswers(std::chrono::milliseconds(2000), &why)) {
        return true;
    }
    if (why != "no session bus") {
        std::fprintf(stderr, "corvane: %s; going on without the session bus (tray items, app units)\n", why.c_str());
    }
    return false;
}

std::optional<std::string> environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::optional<std::string>(value) : std::nullopt;
}

// The pids in one set and not the other, either way: those an event added or took away.
void appendChangedPids(
    const std::unordered_set<pid_t>& before, const std::unordered_set<pid_t>& after, std::vector<pid_t>& out)
{
    for (const pid_t pid : after) {
        if (!before.contains(pid)) {
            out.push_back(pid);
        }
    }
    for (const pid_t pid : before) {
        if (!after.contains(pid)) {
            out.push_back(pid);
        }
    }
}

} // namespace

class LinuxWorkspace::Impl final : public QObject {
public:
    explicit Impl(LinuxWorkspaceOptions options)
        : options_(std::move(options))
        , waylandSession_(std::getenv("WAYLAND_DISPLAY") != nullptr && *std::getenv("WAYLAND_DISPLAY") != '\0')
    {
        if (options_.useX11) {
            x11_ = X11WindowSource::connectToDisplay(options_.x11ConnectTimeout);
        }
        if (x11_) {
            connect(x11_.get(), &WindowSource::windowsChanged, this, [this] {
                windowsChanged_ = true;
                eventArrived();
            });
            connect(x11_.get(), &X11WindowSource::pingAnswered, this, [this](std::uint32_t window) {
                pings_.answered(window);
                judgeResponsiveness();
            });
            sources_.push_back(x11_.get());
        }
        const bool busUsable = options_.useDBus && sessionBusUsable();
        if (options_.useToplevels && waylandSession_) {
            if (options_.compositorWindows) {
                toplevelSource_ = options_.compositorWindows();
            }
            const auto swaySocket = environmentValue("SWAYSOCK");
            if (!toplevelSource_) {
                toplevelSource_ = ToplevelSource::connectToCompositor(
                    swaySocket ? swayOwnerLookup(*swaySocket) : ToplevelOwnerLookup {});
            }
            if (!toplevelSource_ && busUsable) {
                toplevelSource_ = GnomeShellWindowSource::connectToShell(QDBusConnection::sessionBus(), busTimeoutMs);
            }
        }
        if (!toplevelSource_ && waylandSession_ && busUsable
            && GnomeShellWindowSource::shellRuns(QDBusConnection::sessionBus())) {
            windowListSetupCommand_ = std::string("gnome-extensions enable ") + gnomeExtensionUuid;
        }
        if (toplevelSource_) {
            connect(toplevelSource_.get(), &WindowSource::windowsChanged, this, [this] {
                toplevelsChanged_ = true;
                eventArrived();
            });
            sources_.push_back(toplevelSource_.get());
        }
        for (WindowSource* source : sources_) {
            connect(source, &WindowSource::activeWindowChanged, this,
                [this, origin = source->origin()](std::uint32_t window) { activeWindowChanged(origin, window); });
        }
        auto channels = std::make_shared<QuitChannels>();
        channels->signalProcess
            = [](const ProcessHandle& process, int signal) { return signalProcess(process, signal); };
        X11WindowSource* x11 = x11_.get();
        if (busUsable) {
            const QDBusConnection bus = QDBusConnection::sessionBus();
            channels->gtkQuitAction = [bus](const AppDescription& app, std::chrono::steady_clock::time_point deadline) {
                return requestGtkQuit(bus, busQuitTarget(app), BusBudget { busTimeoutMs, deadline });
            };
            channels->kdeQuitAction = [bus](const AppDescription& app, std::chrono::steady_clock::time_point deadline) {
                return requestKdeQuit(bus, busQuitTarget(app), BusBudget { busTimeoutMs, deadline });
            };
            if (bus.isConnected()) {
                tray_ = std::make_unique<TrayItemSource>(bus, trayTimeoutMs);
                connect(tray_.get(), &TrayItemSource::changed, this, [this] {
                    trayChanged_ = true;
                    eventArrived();
                });
                tray_->start();
                units_ = std::make_unique<SystemdUnitWatcher>(bus);
                connect(units_.get(), &SystemdUnitWatcher::applicationUnitChanged, this, &Impl::markDirty);
                units_->start();
            }
        }
        // Each source closes its own windows: WM_DELETE_WINDOW, a toplevel's close.
        channels->closeWindows = [sources = sources_](const AppDescription& app) {
            bool sent = false;
            for (WindowSource* source : sources) {
                sent = source->closeWindows(app.windows) || sent;
            }
            return sent;
        };
        channels->iconFor = [x11, loadIcons = options_.loadIcons](const AppDescription& app) {
            if (!loadIcons) {
                return ImageHandle {};
            }
            ImageHandle icon = loadAppIcon(app.iconName);
            // A window's own icon is the last resort: small and often generic.
            for (std::size_t i = 0; !icon && x11 && i < app.windows.size(); ++i) {
                if (app.windows[i].origin == WindowRecord::Origin::x11) {
                    icon = x11->windowIcon(app.windows[i].id);
                }
            }
            return icon;
        };
        channels_ = std::move(channels);
        pingTimer_.setParent(this);
        pingTimer_.setInterval(std::chrono::seconds(1));
        QObject::connect(&pingTimer_, &QTimer::timeout, this, &Impl::pingWindows);
        rescanTimer_.setParent(this);
        QObject::connect(&rescanTimer_, &QTimer::timeout, this, &Impl::onRescanTimer);
        settleTimer_.setParent(this);
        settleTimer_.setSingleShot(true);
        QObject::connect(&settleTimer_, &QTimer::timeout, this, &Impl::update);
    }
    Q_DISABLE_COPY_MOVE(Impl)

    std::vector<PlatformApplicationPtr> list()
    {
        if (!built_ || dirty_ || std::chrono::steady_clock::now() - builtAt_ > options_.maxListAge) {
            rebuild();
        } else {
            // Events nobody waited for are taken in now, by what they named.
            updateList();
        }
        return { apps_.begin(), apps_.end() };
    }

    void rebuild()
    {
        ++listReads_;
        if (!built_ && tray_) {
            // The first list should know the tray: a bounded wait, once.
            tray_->waitForFirstRead();
        }
        dirty_ = false;
        clearPending();
        builtAt_ = std::chrono::steady_clock::now();
        table_.refresh();
        const bool indexChanged = index().refreshIfChanged();
        bool windowsChanged = false;
        if (x11_ && x11_->isConnected()) {
            X11Snapshot snapshot = x11_->read();
            windowsChanged = !x11Snapshot_ || snapshot != *x11Snapshot_;
            x11Snapshot_ = std::move(snapshot);
        } else if (x11Snapshot_) {
            x11Snapshot_.reset();
            windowsChanged = true;
        }
        if (toplevelSource_) {
            std::vector<WindowRecord> toplevels = toplevelSource_->windows();
            windowsChanged = windowsChanged || toplevels != toplevels_;
            toplevels_ = std::move(toplevels);
        }
        if (built_ && !table_.changed() && !indexChanged && !windowsChanged && !layersChanged_) {
            return;
        }
        layersChanged_ = false;
        const bool first = !built_;
        merge();
        if (first && x11Snapshot_) {
            frontmost_ = appForWindow(WindowRecord::Origin::x11, x11Snapshot_->activeWindow);
        }
        if (first && !frontmost_ && toplevelSource_) {
            frontmost_ = appForWindow(WindowRecord::Origin::toplevel, toplevelSource_->activeWindow());
        }
    }

    // What the events since the last update named, and only that: the processes of new
    // windows, tray items and ended apps are read again, the rest of the table is kept, and
    // the list is merged anew from it in memory. No pass over /proc, and windows the list
    // already knows are not asked about again. The next full rebuild (the popup opening, the
    // backstop) sees whatever an event did not say. Then the app of a window that became
    // active before its record came is put in front.
    void update()
    {
        updateList();
        settlePendingActivations();
    }

    void updateList()
    {
        if (!built_ || dirty_) {
            rebuild();
            return;
        }
        if (!windowsChanged_ && !toplevelsChanged_ && !trayChanged_ && pendingPids_.empty()) {
            return;
        }
        ++listReads_;
        // builtAt_ stays with the last full pass: whoever reads the list later than maxListAge
        // after it (the popup, a quit that works out which processes are whose) still gets a
        // full one, so what a force quit may end never rests on a table only events updated.
        std::vector<pid_t> pids(pendingPids_.begin(), pendingPids_.end());
        bool windowsChanged = false;
        if (windowsChanged_ && x11_ && x11_->isConnected() && x11Snapshot_) {
            X11Snapshot snapshot = x11_->readChanged(*x11Snapshot_);
            // The owners of windows that came or went: their apps gain or lose a window, or
            // appear or end.
            std::unordered_map<std::uint32_t, pid_t> before;
            for (const auto& window : x11Snapshot_->windows) {
                before.emplace(window.id, window.pid);
            }
            for (const auto& window : snapshot.windows) {
                if (before.erase(window.id) == 0) {
                    pids.push_back(window.pid);
                }
            }
            for (const auto& [window, pid] : before) {
                pids.push_back(pid);
            }
            windowsChanged
                = snapshot.windows != x11Snapshot_->windows || snapshot.sessionPids != x11Snapshot_->sessionPids;
            x11Snapshot_ = std::move(snapshot);
        }
        bool unownedToplevelChanged = false;
        if (toplevelsChanged_ && toplevelSource_) {
            std::vector<WindowRecord> toplevels = toplevelSource_->windows();
            std::unordered_set<pid_t> before;
            for (const auto& window : toplevels_) {
                before.insert(window.pid);
            }
            std::unordered_set<pid_t> after;
            for (const auto& window : toplevels) {
                after.insert(window.pid);
            }
            appendChangedPids(before, after, pids);
            // A toplevel whose owner is found by its app id names no pid for a merge by pid:
            // the whole list is merged again, in memory.
            unownedToplevelChanged = toplevels != toplevels_ && (before.contains(0) || after.contains(0));
            windowsChanged = windowsChanged || toplevels != toplevels_;
            toplevels_ = std::move(toplevels);
        }
        bool trayChanged = false;
        if (trayChanged_ && tray_) {
            appendChangedPids(lastTrayPids_, tray_->itemPids(), pids);
            trayChanged = true;
        }
        clearPending();
        const bool processesChanged = readNamedProcesses(pids);
        if (!processesChanged && !windowsChanged && !trayChanged) {
            return;
        }
        if (unownedToplevelChanged) {
            merge();
            return;
        }
        mergeChanged(pids);
    }

    // Only the apps of the named pids and of what those pids can regroup are merged anew;
    // the rest of the list stands as the last merge left it.
    void mergeChanged(const std::vector<pid_t>& pids)
    {
        MergeInput input = mergeInput();
        for (const pid_t pid : pids) {
            if (const ProcessRecord* record = table_.find(pid)) {
                addFlatpakChildPid(*record);
            }
        }
        input.flatpakChildPids = flatpakChildPids_;
        ChangedApps changed = mergeChangedApps(input, table_.index(), pids, [this](pid_t pid) {
            const auto found = memberOf_.find(pid);
            return found == memberOf_.end() ? nullptr : &found->second->description();
        });
        if (!changed.complete) {
            merge();
            return;
        }
        reconcileChanged(changed);
    }

    void merge()
    {
        // The passwd entry and user-dirs.dirs are read once per full pass, not per event.
        places_ = currentUserPlaces();
        MergeInput input = mergeInput();
        input.flatpakChildPids = flatpakChildPids();
        reconcile(mergeApplications(input));
    }

    // Everything a merge reads but the Flatpak instances.
    MergeInput mergeInput()
    {
        MergeInput input;
        input.processes = &table_.processes();
        input.x11 = x11Snapshot_ ? &*x11Snapshot_ : nullptr;
        input.index = &index();
        input.selfPid = ::getpid();
        if (tray_) {
            input.trayPids = tray_->itemPids();
            lastTrayPids_ = input.trayPids;
            input.trayIds = tray_->itemIds();
            if (tray_->watcherPid() > 0) {
                input.sessionPids.insert(tray_->watcherPid());
            }
        }
        input.toplevels = toplevels_;
        input.waylandSession = windowsMayBeUnseen();
        input.display = sessionDisplay_;
        input.waylandDisplay = sessionWaylandDisplay_;
        input.places = &places_;
        return input;
    }

    // The object listed for pid, as long as the list holds one: a rebuild could hand back
    // whichever app took the pid after the listed one ended. Only a pid the list has never
    // shown is worth a rebuild (an app launched since).
    PlatformApplicationPtr withPid(pid_t pid)
    {
        if (!built_) {
            rebuild();
        } else if (const auto cached = findListed(pid)) {
            return cached->isTerminated() ? nullptr : cached;
        } else {
            list();
        }
        auto app = findListed(pid);
        return app && !app->isTerminated() ? app : nullptr;
    }

    std::vector<PlatformApplicationPtr> withBundleIdentifier(const std::string& id)
    {
        std::vector<PlatformApplicationPtr> out;
        for (const auto& app : list()) {
            if (app->bundleIdentifier() == id) {
                out.push_back(app);
            }
        }
        return out;
    }

    PlatformApplicationPtr frontmost()
    {
        // Observers seed their state from this at start, before anything has listed the apps.
        list();
        if (!observed()) {
            // Activations went unheard: asked of the sources now, one round trip each.
            settleFrontmostFromSources();
        }
        return frontmost_;
    }

    std::uint64_t listReads() const { return listReads_; }

    std::optional<std::filesystem::path> url(const std::string& id)
    {
        for (const auto& app : withBundleIdentifier(id)) {
            if (auto bundle = app->bundleURL()) {
                return bundle;
            }
        }
        const DesktopEntry* entry = index().find(id);
        if (!entry) {
            return std::nullopt;
        }
        return installDirectory(*entry);
    }

    ImageHandle icon(const std::string& id)
    {
        const DesktopEntry* entry = index().find(id);
        return entry && options_.loadIcons ? loadAppIcon(entry->icon) : ImageHandle {};
    }

    // The handler of directories, read again only when a mimeapps.list changed or the index has
    // been rescanned (by the list's own refresh, which must see the rescan itself).
    std::optional<std::string> fileManager()
    {
        auto files = mimeAppsListFiles();
        std::vector<std::pair<std::filesystem::path, std::timespec>> stamps;
        for (auto& file : files) {
            struct stat info { };
            if (::stat(file.c_str(), &info) == 0) {
                stamps.emplace_back(file, info.st_mtim);
            }
        }
        const auto sameStamps = [](const auto& a, const auto& b) {
            return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
                return x.first == y.first && x.second.tv_sec == y.second.tv_sec && x.second.tv_nsec == y.second.tv_nsec;
            });
        };
        const bool indexChanged = index().size() != fileManagerIndexSize_;
        if (!fileManagerRead_ || indexChanged || !sameStamps(stamps, fileManagerStamps_)) {
            fileManager_ = defaultApplicationFor(
                "inode/directory", files, [this](std::string_view id) { return index().normalizeId(id); });
            fileManagerStamps_ = std::move(stamps);
            fileManagerIndexSize_ = index().size();
            fileManagerRead_ = true;
        }
        return fileManager_;
    }

    std::optional<std::string> name(const std::string& id)
    {
        const DesktopEntry* entry = index().find(id);
        return entry && !entry->name.empty() ? std::optional(entry->name) : std::nullopt;
    }

    Subscription subscribeActivated(ApplicationCallback callback)
    {
        catchUpBeforeObserving(true);
        return activated_.subscribe(std::move(callback));
    }
    Subscription subscribeLaunched(ApplicationCallback callback)
    {
        catchUpBeforeObserving(false);
        auto subscription = launched_.subscribe(std::move(callback));
        startWatching();
        return subscription;
    }
    Subscription subscribeTerminated(ApplicationCallback callback)
    {
        catchUpBeforeObserving(false);
        auto subscription = terminated_.subscribe(std::move(callback));
        startWatching();
        return subscription;
    }

private:
    using Key = std::pair<pid_t, std::uint64_t>;

    LinuxApplicationPtr findListed(pid_t pid) const
    {
        const auto found = std::find_if(apps_.begin(), apps_.end(),
            [pid](const LinuxApplicationPtr& app) { return app->processIdentifier() == pid; });
        return found == apps_.end() ? nullptr : *found;
    }

    // The app a window belongs to; a skip-taskbar transient (a popup, a tool window) stands
    // for the window it belongs to.
    LinuxApplicationPtr appForWindow(WindowRecord::Origin origin, std::uint32_t window) const
    {
        if (window == 0) {
            return nullptr;
        }
        if (origin == WindowRecord::Origin::x11 && x11Snapshot_) {
            const auto& windows = x11Snapshot_->windows;
            for (int depth = 0; depth < 8; ++depth) {
                const auto found = std::find_if(windows.begin(), windows.end(),
                    [window](const WindowRecord& record) { return record.id == window; });
                if (found == windows.end() || !found->skipTaskbar || found->transientFor == 0) {
                    break;
                }
                window = found->transientFor;
            }
        }
        if (origin == WindowRecord::Origin::x11 && x11Snapshot_) {
            // Its owner by pid, at no scan of the list; a window without one is looked for below.
            const auto& windows = x11Snapshot_->windows;
            const auto found = std::find_if(
                windows.begin(), windows.end(), [window](const WindowRecord& record) { return record.id == window; });
            const auto owner = found == windows.end() ? memberOf_.end() : memberOf_.find(found->pid);
            if (owner != memberOf_.end()) {
                const auto& listed = owner->second->description().windows;
                const bool has = std::any_of(listed.begin(), listed.end(),
                    [&](const WindowRecord& record) { return record.origin == origin && record.id == window; });
                return has ? owner->second : nullptr;
            }
        }
        for (const auto& app : apps_) {
            for (const auto& record : app->description().windows) {
                if (record.origin == origin && record.id == window) {
                    return app;
                }
            }
        }
        return nullptr;
    }

    // A new instance's child-pid, for an event's merge; the full merge drops ended instances.
    void addFlatpakChildPid(const ProcessRecord& record)
    {
        if (!record.flatpak || record.flatpak->instanceId.empty()
            || flatpakChildPids_.contains(record.flatpak->instanceId)) {
            return;
        }
        if (const auto child = readFlatpakChildPid(flatpakInstancesDir_, record.flatpak->instanceId)) {
            flatpakChildPids_.emplace(record.flatpak->instanceId, *child);
        }
    }

    // Instance -> child-pid for the Flatpak instances now running. A found answer is kept
    // while the instance runs; a missing one is asked again (bwrap writes it after start).
    std::unordered_map<std::string, pid_t> flatpakChildPids()
    {
        std::unordered_map<std::string, pid_t> running;
        for (const auto& record : table_.processes()) {
            if (!record.flatpak || record.flatpak->instanceId.empty() || running.contains(record.flatpak->instanceId)) {
                continue;
            }
            const std::string& instance = record.flatpak->instanceId;
            if (const auto cached = flatpakChildPids_.find(instance); cached != flatpakChildPids_.end()) {
                running.emplace(instance, cached->second);
            } else if (const auto child = readFlatpakChildPid(flatpakInstancesDir_, instance)) {
                running.emplace(instance, *child);
            }
        }
        flatpakChildPids_ = running;
        return running;
    }

    // Whoever listens to launches or terminations (a shown popup) needs the list to follow the
    // windows as they come and go, within a moment.
    [[nodiscard]] bool followsList() const { return launched_.size() > 0 || terminated_.size() > 0; }
    // Activations are followed too while someone listens to them (the activity tracker).
    [[nodiscard]] bool observed() const { return followsList() || activated_.size() > 0; }

    // What an event named waits in the pending flags. Only someone who follows the list has it
    // read at once; otherwise the list's next read takes it in, or an activation that needs it.
    void eventArrived()
    {
        if (followsList()) {
            queueUpdate();
        }
    }

    // The X server's active-window changes cost a round trip each to read.
    void followActiveWindow(bool follow)
    {
        if (x11_) {
            x11_->setActiveWindowWanted(follow);
        }
    }

    // A first observer finds the list as it is now: the changes it missed are taken in before
    // it listens, so none of them is announced to it as news. activations: it listens to them.
    void catchUpBeforeObserving(bool activations)
    {
        const bool activationsFollowed = observed();
        if (activations ? activationsFollowed : followsList()) {
            return;
        }
        followActiveWindow(true);
        if (!built_) {
            return;
        }
        if (dirty_) {
            rebuild();
        } else {
            updateList();
        }
        if (!activationsFollowed) {
            settleFrontmostFromSources();
        }
    }

    // The frontmost app as the sources say now, for when their activations went unheard. A
    // source that says "none of mine" leaves another source's app in front.
    void settleFrontmostFromSources()
    {
        LinuxApplicationPtr x11App;
        if (x11_ && x11_->isConnected()) {
            x11App = appForWindow(WindowRecord::Origin::x11, x11_->activeWindow());
        }
        LinuxApplicationPtr toplevelApp;
        if (toplevelSource_) {
            toplevelApp = appForWindow(WindowRecord::Origin::toplevel, toplevelSource_->activeWindow());
        }
        if (x11App && (!toplevelApp || frontmostOrigin_ == WindowRecord::Origin::x11)) {
            frontmostOrigin_ = WindowRecord::Origin::x11;
            frontmost_ = x11App;
        } else if (toplevelApp) {
            frontmostOrigin_ = WindowRecord::Origin::toplevel;
            frontmost_ = toplevelApp;
        } else {
            frontmost_.reset();
        }
    }

    // Each source says which of its own windows is active. One that says "none of mine"
    // (XWayland's, while a native window has the focus) leaves another source's app in front.
    void activeWindowChanged(WindowRecord::Origin origin, std::uint32_t window)
    {
        if (!observed()) {
            // Nobody is told, and the list stands; frontmost() asks the sources when called.
            followActiveWindow(false);
            pendingActivations_.clear();
            return;
        }
        const LinuxApplicationPtr known = appForWindow(origin, window);
        if (pendingActivations_.empty() && (known || window == 0)) {
            settleActive(origin, known);
            return;
        }
        // A window that just appeared: its app may not be in the list yet. The source's change
        // event brings its record; one update serves both. Activations after it wait behind it,
        // so that they are told in the order they came.
        if (origin == WindowRecord::Origin::x11) {
            windowsChanged_ = true;
        } else {
            toplevelsChanged_ = true;
        }
        // Its owner, while the window is there to ask: a window gone by the time it is
        // settled still counts for its app, if that is listed.
        pid_t pid = known ? known->processIdentifier() : 0;
        if (!known && origin == WindowRecord::Origin::x11 && window != 0) {
            pid = x11_->windowPid(window);
        }
        pendingActivations_.push_back(PendingActivation { origin, window, pid });
        if (followsList()) {
            queueUpdate();
        } else if (!settleTimer_.isActive()) {
            // Only the activations are followed (auto-quit's history, which counts in minutes):
            // they can wait, and windows that come and go meanwhile cost no read at all.
            settleTimer_.start(options_.activationSettleDelay);
        }
    }

    // The activations that came before their windows' records, once an update has read those.
    void settlePendingActivations()
    {
        settleTimer_.stop();
        auto pending = std::move(pendingActivations_);
        pendingActivations_.clear();
        for (const auto& [origin, window, pid] : pending) {
            LinuxApplicationPtr app = appForWindow(origin, window);
            if (!app && pid > 0) {
                const auto owner = memberOf_.find(pid);
                app = owner == memberOf_.end() || owner->second->isTerminated() ? nullptr : owner->second;
            }
            settleActive(origin, app);
        }
    }

    void settleActive(WindowRecord::Origin origin, const LinuxApplicationPtr& app)
    {
        if (!app && frontmostOrigin_ != origin) {
            return;
        }
        if (app) {
            frontmostOrigin_ = origin;
        }
        activate(app);
    }

    void activate(const LinuxApplicationPtr& app)
    {
        if (app == frontmost_) {
            return;
        }
        frontmost_ = app;
        if (app) {
            activated_.notify(app);
        }
    }

    void reconcile(std::vector<AppDescription> descriptions)
    {
        const bool notify = built_;
        built_ = true;
        std::map<Key, LinuxApplicationPtr> next;
        std::vector<LinuxApplicationPtr> ordered;
        std::vector<LinuxApplicationPtr> launched;
        for (auto& description : descriptions) {
            const Key key { description.pid, description.startTime };
            if (next.contains(key)) {
                continue;
            }
            LinuxApplicationPtr app;
            if (const auto found = byKey_.find(key); found != byKey_.end()) {
                app = found->second;
                app->update(std::move(description));
            } else {
                app = std::make_shared<LinuxApplication>(
                    std::move(description), channels_, windowsMayBeUnseen(), notResponding_);
                watchExit(app);
                launched.push_back(app);
            }
            next.emplace(key, app);
            ordered.push_back(app);
        }
        std::vector<LinuxApplicationPtr> ended;
        for (const auto& [key, app] : byKey_) {
            if (!next.contains(key)) {
                ended.push_back(app);
                unwatchExit(app.get());
            }
        }
        byKey_ = std::move(next);
        apps_ = std::move(ordered);
        memberOf_.clear();
        for (const auto& app : apps_) {
            for (const pid_t pid : app->description().processes) {
                memberOf_.emplace(pid, app);
            }
        }
        if (frontmost_ && std::find(apps_.begin(), apps_.end(), frontmost_) == apps_.end()) {
            frontmost_.reset();
        }
        if (!notify) {
            return;
        }
        // Observers may call back into the workspace; the list is consistent by now.
        for (const auto& app : ended) {
            terminated_.notify(app);
        }
        for (const auto& app : launched) {
            launched_.notify(app);
        }
    }

    // The list with the apps an event changed put in place of those they replace; the others
    // are not touched.
    void reconcileChanged(ChangedApps& changed)
    {
        std::map<Key, LinuxApplicationPtr> replaced;
        for (const AppDescription* old : changed.replaced) {
            const auto found = byKey_.find(Key { old->pid, old->startTime });
            if (found == byKey_.end()) {
                continue;
            }
            for (const pid_t pid : old->processes) {
                if (const auto member = memberOf_.find(pid);
                    member != memberOf_.end() && member->second == found->second) {
                    memberOf_.erase(member);
                }
            }
            replaced.emplace(found->first, found->second);
        }
        std::vector<LinuxApplicationPtr> launched;
        for (auto& description : changed.apps) {
            const Key key { description.pid, description.startTime };
            LinuxApplicationPtr app;
            if (const auto found = replaced.find(key); found != replaced.end()) {
                app = found->second;
                replaced.erase(found);
                app->update(std::move(description));
            } else if (byKey_.contains(key)) {
                continue; // listed and not replaced: the merge saw it from a part only
            } else {
                app = std::make_shared<LinuxApplication>(
                    std::move(description), channels_, waylandSession_, notResponding_);
                watchExit(app);
                launched.push_back(app);
                byKey_.emplace(key, app);
                const auto at = std::upper_bound(apps_.begin(), apps_.end(), app, [](const auto& a, const auto& b) {
                    const AppDescription& x = a->description();
                    const AppDescription& y = b->description();
                    return x.startTime != y.startTime ? x.startTime < y.startTime : x.pid < y.pid;
                });
                apps_.insert(at, app);
            }
            for (const pid_t pid : app->description().processes) {
                memberOf_.insert_or_assign(pid, app);
            }
        }
        std::vector<LinuxApplicationPtr> ended;
        for (const auto& [key, app] : replaced) {
            ended.push_back(app);
            unwatchExit(app.get());
            byKey_.erase(key);
            std::erase(apps_, app);
            if (frontmost_ == app) {
                frontmost_.reset();
            }
        }
        for (const auto& app : ended) {
            terminated_.notify(app);
        }
        for (const auto& app : launched) {
            launched_.notify(app);
        }
    }

    // Every listed app's pidfd sits in one epoll set, watched by one notifier: a notifier per
    // app made the event loop poll thousands of descriptors at every wake-up.
    void watchExit(const LinuxApplicationPtr& app)
    {
        if (app->pidfd() < 0) {
            return;
        }
        if (!exitPoll_.valid()) {
            exitPoll_.reset(::epoll_create1(EPOLL_CLOEXEC));
            if (!exitPoll_.valid()) {
                return;
            }
            exitNotifier_ = std::make_unique<QSocketNotifier>(exitPoll_.get(), QSocketNotifier::Read);
            QObject::connect(exitNotifier_.get(), &QSocketNotifier::activated, this, &Impl::onExits);
        }
        epoll_event event {};
        event.events = EPOLLIN;
        event.data.fd = app->pidfd();
        if (::epoll_ctl(exitPoll_.get(), EPOLL_CTL_ADD, app->pidfd(), &event) == 0) {
            exitWatchers_.emplace(app.get(), app->pidfd());
            exitWatched_.emplace(app->pidfd(), app.get());
        }
    }

    void unwatchExit(const LinuxApplication* app)
    {
        const auto found = exitWatchers_.find(app);
        if (found == exitWatchers_.end()) {
            return;
        }
        ::epoll_ctl(exitPoll_.get(), EPOLL_CTL_DEL, found->second, nullptr);
        exitWatched_.erase(found->second);
        exitWatchers_.erase(found);
    }

    void onExits()
    {
        std::array<epoll_event, 64> events {};
        int count = 0;
        while ((count = ::epoll_wait(exitPoll_.get(), events.data(), static_cast<int>(events.size()), 0)) > 0) {
            for (int i = 0; i < count; ++i) {
                const auto found = exitWatched_.find(events[static_cast<std::size_t>(i)].data.fd);
                if (found == exitWatched_.end()) {
                    continue;
                }
                const LinuxApplication* app = found->second;
                // Level-triggered: out of the set before it reports the same exit again.
                unwatchExit(app);
                // The app's own processes are read again; the rest of the list stands.
                for (const pid_t pid : app->description().processes) {
                    pendingPids_.insert(pid);
                }
                pendingPids_.insert(app->processIdentifier());
            }
            if (count < static_cast<int>(events.size())) {
                break;
            }
        }
        eventArrived();
    }

    // What changed is seen by a full pass only, through the merge (app units).
    void markDirty()
    {
        dirty_ = true;
        layersChanged_ = true;
        if (followsList() && !rebuildQueued_) {
            rebuildQueued_ = true;
            QTimer::singleShot(0, this, [this] {
                rebuildQueued_ = false;
                if (dirty_) {
                    rebuild();
                }
            });
        }
    }

    void queueUpdate()
    {
        if (!rebuildQueued_) {
            rebuildQueued_ = true;
            // A window closing and its process ending come as separate events a moment apart:
            // one update serves both.
            QTimer::singleShot(eventCoalescing, this, [this] {
                rebuildQueued_ = false;
                update();
            });
        }
    }

    // A Wayland session whose compositor lists no toplevels to us: an app may have windows
    // nobody sees.
    [[nodiscard]] bool windowsMayBeUnseen() const { return waylandSession_ && !toplevelSource_; }

    void clearPending()
    {
        windowsChanged_ = false;
        toplevelsChanged_ = false;
        trayChanged_ = false;
        pendingPids_.clear();
    }

    // Reads the named processes again, and the parents of a new one that the table has not
    // read (they started after the last full pass): the merge folds helpers into the app of
    // their ancestors. A parent is taken from the record just read, not read twice. True when
    // a record was added, dropped or changed; pids gains the parents read.
    bool readNamedProcesses(std::vector<pid_t>& pids)
    {
        std::vector<pid_t> unknown;
        for (const pid_t pid : pids) {
            if (pid > 1 && !table_.find(pid)) {
                unknown.push_back(pid);
            }
        }
        bool changed = table_.refreshProcesses(pids);
        std::unordered_set<pid_t> seen(unknown.begin(), unknown.end());
        for (pid_t pid : unknown) {
            for (int depth = 0; depth < 8; ++depth) {
                const ProcessRecord* record = table_.find(pid);
                const auto parent = record ? std::optional<pid_t>(record->parentPid) : processParentPID(pid);
                if (!parent || *parent <= 1 || table_.find(*parent) || !seen.insert(*parent).second) {
                    break;
                }
                pids.push_back(*parent);
                changed = table_.refreshProcesses({ *parent }) || changed;
                pid = *parent;
            }
        }
        return changed;
    }

    void startWatching()
    {
        if (!built_) {
            rebuild();
        }
        if (backstopEnabled_ && options_.rescanInterval.count() > 0 && !rescanTimer_.isActive()) {
            rescanTimer_.start(options_.rescanInterval);
        }
    }

public:
    [[nodiscard]] std::optional<std::string> windowListSetupCommand() const { return windowListSetupCommand_; }

    Subscription subscribeResponsiveness(ApplicationCallback callback)
    {
        return responsiveness_.subscribe(std::move(callback));
    }

    void setPingingEnabled(bool enabled)
    {
        if (!x11_ || enabled == pingTimer_.isActive()) {
            return;
        }
        x11_->setPingAnswersWanted(enabled);
        if (enabled) {
            pingWindows();
            pingTimer_.start();
            return;
        }
        // What hung is forgotten with the pings, and judged afresh at the next opening.
        pingTimer_.stop();
        pings_.reset();
        judgeResponsiveness();
    }

    void pingWindows()
    {
        if (!x11Snapshot_ || !x11_->isConnected()) {
            return;
        }
        std::vector<std::uint32_t> windows;
        for (const auto& window : x11Snapshot_->windows) {
            if (window.supportsPing) {
                windows.push_back(window.id);
            }
        }
        for (const std::uint32_t window : pings_.due(windows, std::chrono::steady_clock::now())) {
            x11_->ping(window);
        }
        judgeResponsiveness();
    }

    void judgeResponsiveness()
    {
        const auto now = std::chrono::steady_clock::now();
        std::unordered_set<pid_t> hung;
        for (const auto& app : apps_) {
            for (const auto& window : app->description().windows) {
                if (window.supportsPing && pings_.isHung(window.id, now)) {
                    hung.insert(app->processIdentifier());
                }
            }
        }
        if (hung == *notResponding_) {
            return;
        }
        std::vector<LinuxApplicationPtr> changed;
        for (const auto& app : apps_) {
            if (hung.contains(app->processIdentifier()) != notResponding_->contains(app->processIdentifier())) {
                changed.push_back(app);
            }
        }
        *notResponding_ = std::move(hung);
        for (const auto& app : changed) {
            responsiveness_.notify(app);
        }
    }

    void setBackstopRescanEnabled(bool enabled)
    {
        backstopEnabled_ = enabled;
        if (!enabled) {
            rescanTimer_.stop();
        } else if (launched_.size() > 0 || terminated_.size() > 0) {
            startWatching();
        }
    }

private:
    void onRescanTimer()
    {
        // Nobody observes launches or terminations any more: stop waking up.
        if (launched_.size() == 0 && terminated_.size() == 0) {
            rescanTimer_.stop();
            return;
        }
        // A launch or an exit changes the set of pids; while it stands, a full rebuild (every
        // process's stat and cgroup) would find nothing new. Everything else arrives as events.
        std::vector<pid_t> pids = listAllProcessIDs();
        std::sort(pids.begin(), pids.end());
        if (pids == rescanPids_) {
            return;
        }
        rescanPids_ = std::move(pids);
        rebuild();
    }

    std::optional<std::filesystem::path> installDirectory(const DesktopEntry& entry) const
    {
        const char* home = std::getenv("HOME");
        const std::string homeDir = home ? home : "";
        std::string program = entry.flatpakRunId.empty() ? entry.program : std::string();
        if (!entry.flatpakRunId.empty()) {
            for (const std::string& root :
                { homeDir + "/.local/share/flatpak/app/", std::string("/var/lib/flatpak/app/") }) {
                std::error_code error;
                const std::filesystem::path dir = root + entry.flatpakRunId + "/current/active/files";
                if (std::filesystem::is_directory(dir, error)) {
                    return dir;
                }
            }
            return std::nullopt;
        }
        if (program.empty()) {
            return std::nullopt;
        }
        std::filesystem::path resolved;
        if (program.front() == '/') {
            resolved = program;
        } else {
            const char* path = std::getenv("PATH");
            std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
            while (!dirs.empty() && resolved.empty()) {
                const std::size_t colon = dirs.find(':');
                const std::filesystem::path candidate = std::filesystem::path(dirs.substr(0, colon)) / program;
                if (::access(candidate.c_str(), X_OK) == 0) {
                    resolved = candidate;
                }
                dirs = colon == std::string_view::npos ? std::string_view {} : dirs.substr(colon + 1);
            }
        }
        std::error_code error;
        const auto real = std::filesystem::canonical(resolved, error);
        if (error || resolved.empty()) {
            return std::nullopt;
        }
        const std::string dir = appDirectoryOfExecutable(real.string());
        if (dir.empty() || isSharedDirectory(dir, currentUserPlaces())) {
            return std::nullopt;
        }
        return std::filesystem::path(dir);
    }

    LinuxWorkspaceOptions options_;
    std::unique_ptr<X11WindowSource> x11_;
    std::unique_ptr<WindowSource> toplevelSource_; // the compositor's toplevels, where it lists them
    std::vector<WindowSource*> sources_; // every window source above
    std::vector<WindowRecord> toplevels_; // toplevelSource_'s, as the last update read them
    std::optional<std::string> windowListSetupCommand_;
    std::unique_ptr<TrayItemSource> tray_;
    std::unique_ptr<SystemdUnitWatcher> units_;
    std::filesystem::path flatpakInstancesDir_ = defaultFlatpakInstancesDir();
    std::unordered_map<std::string, pid_t> flatpakChildPids_;
    std::optional<X11Snapshot> x11Snapshot_;
    // Scanned when first needed, not when the workspace is made: a tray program shows its
    // icon before it reads the desktop entries.
    DesktopEntryIndex& index()
    {
        if (!index_) {
            index_.emplace(options_.applicationDirs.empty() ? DesktopEntryIndex::defaultApplicationDirs()
                                                            : options_.applicationDirs,
                options_.locale.empty() ? DesktopEntryIndex::defaultLocale() : options_.locale);
        }
        return *index_;
    }
    std::optional<DesktopEntryIndex> index_;
    std::optional<std::string> fileManager_;
    std::vector<std::pair<std::filesystem::path, std::timespec>> fileManagerStamps_;
    std::size_t fileManagerIndexSize_ = 0;
    bool fileManagerRead_ = false;
    ProcessTable table_;
    bool waylandSession_ = false;
    std::optional<std::string> sessionDisplay_ = environmentValue("DISPLAY");
    std::optional<std::string> sessionWaylandDisplay_ = environmentValue("WAYLAND_DISPLAY");
    std::shared_ptr<const QuitChannels> channels_;
    std::vector<LinuxApplicationPtr> apps_;
    std::map<Key, LinuxApplicationPtr> byKey_;
    std::unordered_map<pid_t, LinuxApplicationPtr> memberOf_; // each listed process's app
    FileDescriptor exitPoll_; // epoll set of the listed apps' pidfds
    std::unique_ptr<QSocketNotifier> exitNotifier_;
    std::map<const LinuxApplication*, int> exitWatchers_; // app -> its pidfd in the set
    std::unordered_map<int, const LinuxApplication*> exitWatched_;
    PlatformApplicationPtr frontmost_;
    WindowRecord::Origin frontmostOrigin_ = WindowRecord::Origin::x11; // whose window put it in front
    ObserverList<const PlatformApplicationPtr&> activated_;
    ObserverList<const PlatformApplicationPtr&> launched_;
    ObserverList<const PlatformApplicationPtr&> terminated_;
    ObserverList<const PlatformApplicationPtr&> responsiveness_;
    PingTracker pings_;
    QTimer pingTimer_;
    std::shared_ptr<std::unordered_set<pid_t>> notResponding_ = std::make_shared<std::unordered_set<pid_t>>();
    QTimer rescanTimer_;
    bool backstopEnabled_ = true;
    std::vector<pid_t> rescanPids_; // as the backstop last saw them
    std::chrono::steady_clock::time_point builtAt_;
    std::uint64_t listReads_ = 0; // full passes and event updates that read anything
    bool built_ = false;
    bool dirty_ = true;
    bool layersChanged_ = false;
    bool rebuildQueued_ = false;
    // Event work waiting for the next update.
    bool windowsChanged_ = false;
    bool toplevelsChanged_ = false;
    bool trayChanged_ = false;
    std::unordered_set<pid_t> pendingPids_;
    // Activations held for the next update: one of a window the list did not know yet, and
    // every one after it.
    struct PendingActivation {
        WindowRecord::Origin origin;
        std::uint32_t window;
        pid_t pid; // its owner as asked when it came; 0 when unknown
    };
    std::vector<PendingActivation> pendingActivations_;
    QTimer settleTimer_; // settles the activations above while only they are followed
    std::unordered_set<pid_t> lastTrayPids_; // as the last merge saw them
    UserPlaces places_;
};

LinuxWorkspace::LinuxWorkspace(LinuxWorkspaceOptions options)
    : impl_(std::make_unique<Impl>(std::move(options)))
{
}

LinuxWorkspace::~LinuxWorkspace() = default;

std::vector<PlatformApplicationPtr> LinuxWorkspace::runningApplications()
{
    return impl_->list();
}
PlatformApplicationPtr LinuxWorkspace::frontmostApplication()
{
    return impl_->frontmost();
}
std::optional<std::filesystem::path> LinuxWorkspace::urlForApplication(const std::string& bundleIdentifier)
{
    return impl_->url(bundleIdentifier);
}
ImageHandle LinuxWorkspace::iconForApplication(const std::string& bundleIdentifier)
{
    return impl_->icon(bundleIdentifier);
}
std::optional<std::string> LinuxWorkspace::nameForApplication(const std::string& bundleIdentifier)
{
    return impl_->name(bundleIdentifier);
}
std::optional<std::string> LinuxWorkspace::defaultFileManagerIdentifier()
{
    return impl_->fileManager();
}
std::optional<std::string> LinuxWorkspace::windowListSetupCommand()
{
    return impl_->windowListSetupCommand();
}
Subscription LinuxWorkspace::onApplicationActivated(ApplicationCallback callback)
{
    return impl_->subscribeActivated(std::move(callback));
}
Subscription LinuxWorkspace::onApplicationLaunched(ApplicationCallback callback)
{
    return impl_->subscribeLaunched(std::move(callback));
}
Subscription LinuxWorkspace::onApplicationTerminated(ApplicationCallback callback)
{
    return impl_->subscribeTerminated(std::move(callback));
}
PlatformApplicationPtr LinuxWorkspace::applicationWithProcessIdentifier(pid_t pid)
{
    return impl_->withPid(pid);
}
std::vector<PlatformApplicationPtr> LinuxWorkspace::applicationsWithBundleIdentifier(
    const std::string& bundleIdentifier)
{
    return impl_->withBundleIdentifier(bundleIdentifier);
}
Subscription LinuxWorkspace::onApplicationResponsivenessChanged(ApplicationCallback callback)
{
    return impl_->subscribeResponsiveness(std::move(callback));
}
void LinuxWorkspace::setPingingEnabled(bool enabled)
{
    impl_->setPingingEnabled(enabled);
}
void LinuxWorkspace::setBackstopRescanEnabled(bool enabled)
{
    impl_->setBackstopRescanEnabled(enabled);
}
void LinuxWorkspace::refresh()
{
    impl_->rebuild();
}
std::uint64_t LinuxWorkspace::listReads() const
{
    return impl_->listReads();
}

} // namespace corvane
