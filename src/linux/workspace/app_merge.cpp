#include "linux/workspace/app_merge.h"

#include "core/process_services.h"
#include "quit/bundle_scan.h"

#include <algorithm>
#include <array>
#include <functional>
#include <unordered_map>

namespace corvane {

namespace {

std::string_view baseName(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool isShell(std::string_view name)
{
    static constexpr std::array<std::string_view, 12> shells
        = { "bash", "sh", "dash", "zsh", "fish", "ksh", "mksh", "tcsh", "csh", "nu", "elvish", "xonsh" };
    return std::find(shells.begin(), shells.end(), name) != shells.end();
}

// Sandbox launchers that stand between an app unit and the app itself.
bool isWrapper(const ProcessRecord& process)
{
    const std::string_view exe = baseName(process.executable);
    return process.name == "bwrap" || exe == "bwrap" || exe == "flatpak-bwrap";
}

struct Anchor {
    pid_t pid = 0;
    std::string desktopId;
    bool weakId = false; // a tray item's Id or a window class: names the app only with its executable
    bool tray = false;
    bool unitRoot = false;
    std::vector<const WindowRecord*> windows;
};

class Merger {
public:
    explicit Merger(const MergeInput& input)
        : in_(input)
    {
        for (std::size_t i = 0; i < in_.processes->size(); ++i) {
            byPid_.emplace((*in_.processes)[i].pid, i);
        }
        if (in_.x11) {
            for (const auto& window : in_.x11->windows) {
                windowById_.emplace(window.id, &window);
            }
        }
    }

    std::vector<AppDescription> run()
    {
        excludeSession();
        resolveToplevels();
        findWindowAnchors();
        findTrayAnchors();
        findUnitAnchors();
        mergeSameApp();
        return describe();
    }

private:
    const ProcessRecord* process(pid_t pid) const
    {
        const auto found = byPid_.find(pid);
        return found == byPid_.end() ? nullptr : &(*in_.processes)[found->second];
    }

    void excludeSession()
    {
        excluded_ = in_.sessionPids;
        if (in_.x11) {
            excluded_.insert(in_.x11->sessionPids.begin(), in_.x11->sessionPids.end());
            for (const auto& window : in_.x11->windows) {
                if (window.type == WindowRecord::Type::desktop || window.type == WindowRecord::Type::dock) {
                    excluded_.insert(window.pid);
                }
            }
        }
        // Corvane's ancestors: quitting one would end Corvane or the session it runs in.
        const ProcessRecord* self = process(in_.selfPid);
        for (int depth = 0; self && depth < 64; ++depth) {
            excluded_.insert(self->parentPid);
            self = process(self->parentPid);
        }
        std::unordered_set<pid_t> withWindows;
        if (in_.x11) {
            for (const auto& window : in_.x11->windows) {
                withWindows.insert(window.pid);
            }
        }
        for (const auto& window : in_.toplevels) {
            if (window.pid > 0) {
                withWindows.insert(window.pid);
            }
        }
        for (const auto& record : *in_.processes) {
            // Another session of the same user (its own display, bus and HOME): its apps are
            // not ours to list or quit. A window on our display makes a process ours whatever
            // its environment says.
            if (!withWindows.contains(record.pid) && startedInAnotherSession(record, in_.display, in_.waylandDisplay)) {
                excluded_.insert(record.pid);
                continue;
            }
            const std::string_view exe = baseName(record.executable);
            if (record.pid <= 1 || isSessionExecutable(exe.empty() ? std::string_view(record.name) : exe)
                || isSessionExecutable(record.name)) {
                excluded_.insert(record.pid);
            }
        }
    }

    bool usable(pid_t pid) const { return pid > 1 && process(pid) && !excluded_.contains(pid); }

    std::string normalized(const std::string& id) const
    {
        return id.empty() ? std::string() : in_.index->normalizeId(id);
    }

    // A declared application id as it stands ("org.gtk.Demo2", "okular.desktop" -> "okular"):
    // letters, digits and ._- only, so that no odd bytes reach the settings or the terminal.
    static std::string declaredId(std::string id)
    {
        if (id.ends_with(".desktop")) {
            id.resize(id.size() - std::string_view(".desktop").size());
        }
        const bool plain = !id.empty() && id.size() <= 255 && id.front() != '.' && id.front() != '-'
            && std::all_of(id.begin(), id.end(), [](char c) {
                   return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
                       || c == '-' || c == '_';
               });
        return plain ? id : std::string();
    }

    std::string windowDesktopId(const WindowRecord& window, int depth = 0) const
    {
        if (window.transientFor != 0 && depth < 8) {
            const auto parent = windowById_.find(window.transientFor);
            if (parent != windowById_.end()) {
                if (std::string id = windowDesktopId(*parent->second, depth + 1); !id.empty()) {
                    return id;
                }
            }
        }
        // What the app declares comes first, then the WM_CLASS matching GNOME Shell does. An id
        // the app declares is its own even without a desktop entry (gtk3-demo-application),
        // so that it can be protected and quit by id.
        for (const std::string* declared : { &window.kdeDesktopFile, &window.gtkApplicationId, &window.appId }) {
            if (std::string id = normalized(*declared); !id.empty()) {
                return id;
            }
        }
        // A Wayland app id that names no entry is matched as a window class would be (Qt
        // apps without a desktop file name send their program's name).
        const bool classless = window.wmInstance.empty() && window.wmClass.empty();
        if (std::string id = classless ? in_.index->matchWindowClass(window.appId, window.appId)
                                       : in_.index->matchWindowClass(window.wmInstance, window.wmClass);
            !id.empty()) {
            return id;
        }
        for (const std::string* declared : { &window.gtkApplicationId, &window.kdeDesktopFile, &window.appId }) {
            if (std::string id = declaredId(*declared); !id.empty()) {
                return id;
            }
        }
        return {};
    }

    // The id the process itself carries: its sandbox, its app unit, then its program.
    std::string processDesktopId(const ProcessRecord& record) const
    {
        if (record.flatpak) {
            const std::string id = normalized(record.flatpak->appId);
            return id.empty() ? record.flatpak->appId : id;
        }
        if (record.unit) {
            const std::string id = normalized(record.unit->desktopId);
            return id.empty() ? record.unit->desktopId : id;
        }
        return {};
    }

    std::string programDesktopId(const ProcessRecord& record) const
    {
        const std::string_view exe = baseName(record.executable);
        return exe.empty() ? std::string() : in_.index->matchProgram(exe);
    }

    Anchor& anchorFor(pid_t pid)
    {
        auto [it, inserted] = anchors_.try_emplace(pid);
        if (inserted) {
            it->second.pid = pid;
        }
        return it->second;
    }

    // The toplevels' owners where the compositor named none, by app id: the processes that
    // run the program of the id's desktop entry (or are named like the app id), the earliest
    // for the first window, the next for the second. Then the toplevels that repeat an X11
    // window (XWayland's, listed by the compositor too) are left out: the X11 record knows more.
    void resolveToplevels()
    {
        std::unordered_map<std::string, std::vector<pid_t>> candidates;
        std::unordered_map<std::string, std::size_t> handedOut;
        for (const auto& window : in_.toplevels) {
            WindowRecord resolved = window;
            if (resolved.pid <= 0 && !resolved.appId.empty()) {
                const std::string key = resolved.appId;
                auto [it, inserted] = candidates.try_emplace(key);
                if (inserted) {
                    it->second = processesOfAppId(resolved);
                }
                const std::size_t next = handedOut[key]++;
                if (!it->second.empty()) {
                    resolved.pid = it->second[std::min(next, it->second.size() - 1)];
                }
            }
            if (resolved.pid > 0 && !repeatsX11Window(resolved)) {
                toplevels_.push_back(std::move(resolved));
            }
        }
    }

    std::vector<pid_t> processesOfAppId(const WindowRecord& window) const
    {
        const std::string id = windowDesktopId(window);
        const auto matches = [&](const ProcessRecord& record) {
            const std::string_view exe = baseName(record.executable);
            if (exe == window.appId || record.name == window.appId) {
                return true;
            }
            return !id.empty() && (processDesktopId(record) == id || programDesktopId(record) == id);
        };
        std::vector<const ProcessRecord*> found;
        for (const auto& record : *in_.processes) {
            if (!usable(record.pid) || !matches(record)) {
                continue;
            }
            // An app's helper that runs the same program belongs to the first.
            const ProcessRecord* parent = process(record.parentPid);
            if (parent && usable(parent->pid) && matches(*parent)) {
                continue;
            }
            found.push_back(&record);
        }
        std::sort(found.begin(), found.end(),
            [](const ProcessRecord* a, const ProcessRecord* b) { return a->startTime < b->startTime; });
        std::vector<pid_t> pids;
        pids.reserve(found.size());
        for (const ProcessRecord* record : found) {
            pids.push_back(record->pid);
        }
        return pids;
    }

    bool repeatsX11Window(const WindowRecord& toplevel) const
    {
        if (!in_.x11) {
            return false;
        }
        return std::any_of(in_.x11->windows.begin(), in_.x11->windows.end(),
            [&](const WindowRecord& window) { return window.pid == toplevel.pid && window.title == toplevel.title; });
    }

    void findWindowAnchors()
    {
        if (in_.x11) {
            for (const auto& window : in_.x11->windows) {
                if (usable(window.pid)) {
                    anchorFor(window.pid).windows.push_back(&window);
                }
            }
        }
        for (const auto& window : toplevels_) {
            if (usable(window.pid)) {
                anchorFor(window.pid).windows.push_back(&window);
            }
        }
        for (auto& [pid, anchor] : anchors_) {
            for (const WindowRecord* window : anchor.windows) {
                anchor.desktopId = windowDesktopId(*window);
                if (!anchor.desktopId.empty()) {
                    break;
                }
            }
            const ProcessRecord& record = *process(pid);
            if (anchor.desktopId.empty()) {
                anchor.desktopId = processDesktopId(record);
            }
            if (anchor.desktopId.empty()) {
                anchor.desktopId = programDesktopId(record);
            }
        }
    }

    void findTrayAnchors()
    {
        std::vector<pid_t> pids(in_.trayPids.begin(), in_.trayPids.end());
        if (in_.x11) {
            pids.insert(pids.end(), in_.x11->trayIconPids.begin(), in_.x11->trayIconPids.end());
        }
        for (const pid_t pid : pids) {
            if (!usable(pid)) {
                continue;
            }
            Anchor& anchor = anchorFor(pid);
            anchor.tray = true;
            if (anchor.desktopId.empty()) {
                const ProcessRecord& record = *process(pid);
                anchor.desktopId = processDesktopId(record);
                if (anchor.desktopId.empty()) {
                    anchor.desktopId = programDesktopId(record);
                }
            }
            if (anchor.desktopId.empty()) {
                anchor.desktopId = trayOnlyId(anchor);
                // Only an id that names a desktop entry is the app's beyond doubt.
                anchor.weakId = !anchor.desktopId.empty() && in_.index->find(anchor.desktopId) == nullptr;
            }
        }
    }

    // A tray app without a desktop entry (yad --notification) is listed only under an id: the
    // one its tray item declares, else its windows' class, else its docked icon's class.
    std::string trayOnlyId(const Anchor& anchor) const
    {
        if (const auto declared = in_.trayIds.find(anchor.pid); declared != in_.trayIds.end()) {
            if (std::string id = normalized(declared->second); !id.empty()) {
                return id;
            }
            if (std::string id = declaredId(declared->second); !id.empty()) {
                return id;
            }
        }
        for (const WindowRecord* window : anchor.windows) {
            if (std::string id = declaredId(window->wmClass); !id.empty()) {
                return id;
            }
        }
        if (in_.x11) {
            if (const auto icon = in_.x11->trayIconClasses.find(anchor.pid); icon != in_.x11->trayIconClasses.end()) {
                return declaredId(icon->second);
            }
        }
        return {};
    }

    // Two anchors are one app: the same id, and where that id is weak, the same program too.
    bool sameApp(pid_t a, pid_t b) const
    {
        const Anchor& first = anchors_.at(a);
        const Anchor& second = anchors_.at(b);
        if (first.desktopId.empty() || first.desktopId != second.desktopId) {
            return false;
        }
        const std::string& exe = process(a)->executable;
        return (!first.weakId && !second.weakId) || (!exe.empty() && exe == process(b)->executable);
    }

    void findUnitAnchors()
    {
        // cgroup -> its root process: the launched pid a GNOME or Flatpak scope names, else the
        // earliest process whose parent is outside the unit.
        std::unordered_map<std::string, pid_t> roots;
        for (const auto& record : *in_.processes) {
            if (!record.unit || !usable(record.pid)) {
                continue;
            }
            const ProcessRecord* parent = process(record.parentPid);
            if (parent && parent->cgroupPath == record.cgroupPath) {
                continue;
            }
            auto [it, inserted] = roots.try_emplace(record.cgroupPath, record.pid);
            if (!inserted && process(it->second)->startTime > record.startTime) {
                it->second = record.pid;
            }
        }
        for (auto& [cgroup, root] : roots) {
            const ProcessRecord* record = process(root);
            if (const auto launched = record->unit->launchedPid) {
                const ProcessRecord* named = process(*launched);
                if (named && named->cgroupPath == cgroup && usable(*launched)) {
                    root = *launched;
                }
            }
            Anchor& anchor = anchorFor(root);
            anchor.unitRoot = true;
            if (anchor.desktopId.empty()) {
                anchor.desktopId = processDesktopId(*process(root));
            }
        }
    }

    // The nearest anchor above pid (excluding pid itself), within the table.
    pid_t ancestorAnchor(pid_t pid) const
    {
        const ProcessRecord* record = process(pid);
        for (int depth = 0; record && depth < 256; ++depth) {
            const pid_t parent = record->parentPid;
            if (anchors_.contains(parent)) {
                return parent;
            }
            if (excluded_.contains(parent)) {
                return 0;
            }
            record = process(parent);
        }
        return 0;
    }

    pid_t findRoot(pid_t pid) const
    {
        for (int depth = 0; depth < 256; ++depth) {
            const auto found = mergedInto_.find(pid);
            if (found == mergedInto_.end()) {
                return pid;
            }
            pid = found->second;
        }
        return pid;
    }

    // A process with windows or a tray icon below another anchor of the same app is part of
    // that instance (a sandbox wrapper and its app; a second window process).
    void mergeSameApp()
    {
        for (const auto& [pid, anchor] : anchors_) {
            const pid_t above = ancestorAnchor(pid);
            if (above == 0) {
                continue;
            }
            const bool sameCgroup = process(pid)->cgroupPath == process(above)->cgroupPath;
            if (sameApp(pid, above) && (sameCgroup || !anchor.unitRoot)) {
                mergedInto_.emplace(pid, above);
            }
        }
    }

    // The sandbox's first process as Flatpak recorded it, when it is one of members and
    // really runs in that instance.
    pid_t flatpakChildPid(const std::vector<pid_t>& members) const
    {
        for (const pid_t member : members) {
            const ProcessRecord& record = *process(member);
            if (!record.flatpak || record.flatpak->instanceId.empty()) {
                continue;
            }
            const auto found = in_.flatpakChildPids.find(record.flatpak->instanceId);
            if (found == in_.flatpakChildPids.end()) {
                continue;
            }
            const ProcessRecord* child = process(found->second);
            const bool sameInstance
                = child && child->flatpak && child->flatpak->instanceId == record.flatpak->instanceId;
            if (sameInstance && std::find(members.begin(), members.end(), found->second) != members.end()) {
                return found->second;
            }
        }
        return 0;
    }

    bool descendsFrom(pid_t pid, pid_t ancestor) const
    {
        const ProcessRecord* record = process(pid);
        for (int depth = 0; record && depth < 256; ++depth) {
            if (record->pid == ancestor) {
                return true;
            }
            record = process(record->parentPid);
        }
        return false;
    }

    // The main process: the root, unless it only wraps the app (a sandbox launcher). For a
    // Flatpak, the instance's own record of its first process, and below it, when that is
    // bwrap's init, the first process with windows or a tray icon, else the first real one.
    pid_t mainProcess(pid_t root, const std::vector<pid_t>& members) const
    {
        if (!isWrapper(*process(root))) {
            return root;
        }
        pid_t top = root;
        if (const pid_t child = flatpakChildPid(members); child != 0) {
            if (!isWrapper(*process(child))) {
                return child;
            }
            top = child;
        }
        pid_t mainPid = root;
        for (const pid_t member : members) {
            const ProcessRecord& record = *process(member);
            if (isWrapper(record) || record.name == "xdg-dbus-proxy" || !descendsFrom(member, top)) {
                continue;
            }
            const auto found = anchors_.find(member);
            const bool hasUi = found != anchors_.end() && (!found->second.windows.empty() || found->second.tray);
            if (hasUi) {
                return member;
            }
            if (mainPid == root) {
                mainPid = member;
            }
        }
        return mainPid;
    }

    AppDescription describeGroup(pid_t root, const std::vector<pid_t>& members) const
    {
        AppDescription app;
        const Anchor& rootAnchor = anchors_.at(root);
        bool tray = false;
        bool ownUnit = false;
        std::string desktopId = rootAnchor.desktopId;
        bool weakId = rootAnchor.weakId;
        for (const pid_t member : members) {
            const auto found = anchors_.find(member);
            if (found == anchors_.end()) {
                continue;
            }
            tray = tray || found->second.tray;
            ownUnit = ownUnit || found->second.unitRoot;
            for (const WindowRecord* window : found->second.windows) {
                app.windows.push_back(*window);
            }
            if (desktopId.empty()) {
                desktopId = found->second.desktopId;
                weakId = found->second.weakId;
            }
        }
        const pid_t mainPid = mainProcess(root, members);
        const ProcessRecord& main = *process(mainPid);
        app.pid = mainPid;
        app.startTime = main.startTime;
        app.parentPid = main.parentPid;
        app.executable = main.executable;
        app.processes.push_back(mainPid);
        for (const pid_t member : members) {
            if (member != mainPid) {
                app.processes.push_back(member);
            }
        }
        if (std::find(members.begin(), members.end(), in_.selfPid) != members.end()) {
            desktopId = corvaneBundleIdentifier;
            weakId = false;
        }
        app.desktopId = desktopId;
        app.desktopIdIsWeak = weakId;
        const DesktopEntry* entry = desktopId.empty() ? nullptr : in_.index->find(desktopId);
        const bool taskbar = std::any_of(app.windows.begin(), app.windows.end(),
            [](const WindowRecord& window) { return window.isTaskbarWindow(); });
        if (taskbar) {
            app.policy = ActivationPolicy::regular;
        } else if (tray || !app.windows.empty()) {
            app.policy = ActivationPolicy::accessory;
        } else if (ownUnit && entry && !entry->noDisplay && (!in_.x11 || in_.waylandSession)) {
            // Without window information an app in its own unit with a menu entry is taken
            // for a windowed app.
            app.policy = ActivationPolicy::regular;
        } else {
            app.policy = ActivationPolicy::prohibited;
        }
        if (entry) {
            app.name = entry->name;
            app.iconName = entry->icon;
        }
        if (app.name.empty()) {
            for (const auto& window : app.windows) {
                if (!window.wmClass.empty() || !window.appId.empty()) {
                    app.name = window.wmClass.empty() ? window.appId : window.wmClass;
                    break;
                }
            }
        }
        if (app.name.empty()) {
            app.name = decodeUtf8Lossy(main.name); // the kernel's bytes, shown as text
        }
        const ProcessRecord& rootRecord = *process(root);
        if (ownUnit && rootRecord.unit) {
            app.unitName = rootRecord.unit->unitName;
            app.cgroupPath = rootRecord.cgroupPath;
        }
        app.bundlePath = bundlePathOf(main, rootRecord);
        return app;
    }

    std::string bundlePathOf(const ProcessRecord& main, const ProcessRecord& root) const
    {
        for (const ProcessRecord* record : { &main, &root }) {
            if (record->flatpak && !record->flatpak->appPath.empty()) {
                return record->flatpak->appPath;
            }
            if (record->unit && record->unit->isSnap) {
                const std::string& id = record->unit->desktopId;
                return "/snap/" + id.substr(0, id.find('_')) + "/current";
            }
        }
        std::string dir = appDirectoryOfExecutable(main.executable);
        return dir.empty() || isSharedDirectory(dir, places_) ? std::string() : dir;
    }

    std::vector<AppDescription> describe() const
    {
        // Every usable process joins the nearest anchor above it (or is one).
        std::unordered_map<pid_t, std::vector<pid_t>> groups;
        for (const auto& record : *in_.processes) {
            if (!usable(record.pid)) {
                continue;
            }
            const pid_t owner = anchors_.contains(record.pid) ? record.pid : ancestorAnchor(record.pid);
            if (owner != 0) {
                groups[findRoot(owner)].push_back(record.pid);
            }
        }
        // How many apps have processes in each cgroup: a unit is an app's own only when it
        // holds no other app's processes.
        std::unordered_map<std::string, std::unordered_set<pid_t>> appsInCgroup;
        for (const auto& [root, members] : groups) {
            for (const pid_t member : members) {
                appsInCgroup[process(member)->cgroupPath].insert(root);
            }
        }
        // A terminal's jobs run under its shells: a unit with a shell in it is no one app's.
        std::unordered_set<std::string> cgroupsWithShell;
        for (const auto& record : *in_.processes) {
            if (isShell(baseName(record.executable)) || isShell(record.name)) {
                cgroupsWithShell.insert(record.cgroupPath);
            }
        }
        const ProcessRecord* self = process(in_.selfPid);
        std::vector<AppDescription> apps;
        for (const auto& [root, members] : groups) {
            if (!anchors_.contains(root)) {
                continue;
            }
            AppDescription app = describeGroup(root, members);
            const DesktopEntry* entry = app.desktopId.empty() ? nullptr : in_.index->find(app.desktopId);
            const bool aloneInUnit = !app.unitName.empty() && appsInCgroup[app.cgroupPath].size() == 1
                && !cgroupsWithShell.contains(app.cgroupPath) && !(self && self->cgroupPath == app.cgroupPath)
                && !(entry && entry->terminalEmulator);
            app.aloneInUnit = aloneInUnit;
            if (aloneInUnit) {
                for (const pid_t member : members) {
                    const ProcessRecord& record = *process(member);
                    if (member != app.pid && record.cgroupPath == app.cgroupPath) {
                        app.unitHelpers.emplace_back(member, record.startTime);
                    }
                }
            }
            const bool isSelf = std::find(members.begin(), members.end(), in_.selfPid) != members.end();
            if (isSelf && app.windows.empty()) {
                continue;
            }
            apps.push_back(std::move(app));
        }
        if (!in_.keepOwnDirectories) {
            dropSharedBundles(apps);
        }
        std::sort(apps.begin(), apps.end(), [](const AppDescription& a, const AppDescription& b) {
            return a.startTime != b.startTime ? a.startTime < b.startTime : a.pid < b.pid;
        });
        return apps;
    }

    // A directory the executables of two different apps run from (a build tree, /srv/tools),
    // or one that holds another app's install below it (~/Games/game beside ~/Games/Editor/),
    // is not the app's own: a helper scan of it would end the other app too. Instances of one
    // app (the same desktop id, else the same executable) share theirs.
    static void dropSharedBundles(std::vector<AppDescription>& apps)
    {
        const auto appKey = [](const AppDescription& app) {
            if (app.desktopId.empty() || app.desktopIdIsWeak) {
                return app.desktopId + "\nexe:" + app.executable;
            }
            return app.desktopId;
        };
        std::vector<bool> shared(apps.size(), false);
        for (std::size_t i = 0; i < apps.size(); ++i) {
            const std::string& dir = apps[i].bundlePath;
            if (dir.empty()) {
                continue;
            }
            for (std::size_t j = 0; j < apps.size() && !shared[i]; ++j) {
                const AppDescription& other = apps[j];
                if (i == j || appKey(other) == appKey(apps[i])) {
                    continue;
                }
                shared[i] = other.bundlePath == dir || isInsideDirectory(other.executable, dir)
                    || (!other.bundlePath.empty() && isInsideDirectory(other.bundlePath, dir));
            }
        }
        for (std::size_t i = 0; i < apps.size(); ++i) {
            if (shared[i]) {
                apps[i].bundlePath.clear();
            }
        }
    }

    const MergeInput& in_;
    std::unordered_map<pid_t, std::size_t> byPid_;
    std::unordered_map<std::uint32_t, const WindowRecord*> windowById_; // X11 windows
    std::vector<WindowRecord> toplevels_; // the compositor's, each with its owner
    std::unordered_set<pid_t> excluded_;
    std::unordered_map<pid_t, Anchor> anchors_;
    std::unordered_map<pid_t, pid_t> mergedInto_;
    UserPlaces places_ = in_.places ? *in_.places : currentUserPlaces();
};

} // namespace

std::vector<AppDescription> mergeApplications(const MergeInput& input)
{
    if (!input.processes || !input.index) {
        return {};
    }
    return Merger(input).run();
}

ChangedApps mergeChangedApps(const MergeInput& input, const ProcessIndex& index, const std::vector<pid_t>& changed,
    const std::function<const AppDescription*(pid_t)>& listedAppOf)
{
    ChangedApps out;
    if (!input.processes || !input.index) {
        return out;
    }
    const auto& table = *input.processes;
    // What the merge of a process reads beyond its own record: its ancestors (exclusion, the
    // anchor above it), the other processes of its app unit (the unit's root, who else is in
    // it) and, for a process whose app may change, its descendants (they join the nearest
    // anchor above them). A listed app any of these belongs to is merged anew whole.
    std::unordered_set<pid_t> scope;
    std::unordered_set<pid_t> regrouped;
    std::unordered_set<const AppDescription*> replaced;
    std::vector<std::pair<pid_t, bool>> queue;
    const auto visit = [&](pid_t pid, bool mayRegroup) {
        if (pid <= 0) {
            return;
        }
        const bool added = scope.insert(pid).second;
        const bool promoted = mayRegroup && regrouped.insert(pid).second;
        if (added || promoted) {
            queue.emplace_back(pid, mayRegroup);
        }
    };
    for (const pid_t pid : changed) {
        visit(pid, true);
    }
    visit(input.selfPid, false);
    while (!queue.empty()) {
        const auto [pid, mayRegroup] = queue.back();
        queue.pop_back();
        if (const AppDescription* app = listedAppOf(pid); app && replaced.insert(app).second) {
            for (const pid_t member : app->processes) {
                visit(member, true);
            }
        }
        const ProcessRecord* record = table.find(pid);
        if (!record) {
            continue;
        }
        visit(record->parentPid, false);
        if (record->unit) {
            for (const pid_t member : index.unitMembers(record->cgroupPath)) {
                visit(member, mayRegroup);
            }
        }
        if (mayRegroup) {
            for (const pid_t child : index.children(pid)) {
                visit(child, true);
            }
        }
    }
    std::vector<pid_t> pids(scope.begin(), scope.end());
    std::sort(pids.begin(), pids.end());
    std::vector<ProcessRecord> part;
    part.reserve(pids.size());
    for (const pid_t pid : pids) {
        if (const ProcessRecord* record = table.find(pid)) {
            part.push_back(*record);
        }
    }
    const ProcessList partList(std::move(part));
    MergeInput partInput = input;
    partInput.processes = &partList;
    partInput.keepOwnDirectories = true;
    out.apps = Merger(partInput).run();
    out.replaced.assign(replaced.begin(), replaced.end());
    out.complete = std::none_of(
        out.apps.begin(), out.apps.end(), [](const AppDescription& app) { return !app.bundlePath.empty(); });
    return out;
}

// What the session starts to serve every app rather than as an app of its own: the display,
// the bus, audio, the shell and panels, and the services behind them (authentication prompts,
// input methods, the keyring, file indexing). Ending one breaks the desktop, not an app; a
// program started on behalf of one app (a data server, a helper) is that app's business.
// ssh is here because X-Resource names the local ssh client as the owner of every window it
// forwards from another host: those windows belong to no local app.
namespace {

// ":0", ":0.0" and "unix:0" name the same display.
std::string displayKey(std::string_view display)
{
    if (display.starts_with("unix:")) {
        display.remove_prefix(4);
    }
    const std::size_t colon = display.rfind(':');
    if (colon != std::string_view::npos) {
        const std::size_t dot = display.find('.', colon);
        if (dot != std::string_view::npos) {
            display = display.substr(0, dot);
        }
    }
    return std::string(display);
}

} // namespace

bool startedInAnotherSession(const ProcessRecord& record, const std::optional<std::string>& display,
    const std::optional<std::string>& waylandDisplay)
{
    if (display && record.display && !record.display->empty() && displayKey(*record.display) != displayKey(*display)) {
        return true;
    }
    return waylandDisplay && record.waylandDisplay && !record.waylandDisplay->empty()
        && *record.waylandDisplay != *waylandDisplay;
}

bool isSessionExecutable(std::string_view name)
{
    static constexpr std::array<std::string_view, 58> exact = { "X", "Xorg", "Xvfb", "Xwayland", "Xephyr", "Xnest",
        "Xvnc", "Xtigervnc", "dbus-daemon", "dbus-broker", "dbus-broker-launch", "dbus-launch", "systemd", "pipewire",
        "pipewire-pulse", "pipewire-media-session", "wireplumber", "pulseaudio", "gnome-shell", "plasmashell",
        "ksmserver", "kded5", "kded6", "kglobalaccel5", "kwin", "xfce4-panel", "xfce4-session", "xfwm4", "xfdesktop",
        "xfsettingsd", "lxpanel", "lxsession", "lxqt-panel", "lxqt-session", "openbox", "mutter", "metacity", "marco",
        "mate-panel", "mate-session", "cinnamon", "cinnamon-session", "budgie-panel", "xembedsniproxy",
        "gmenudbusmenuproxy", "kactivitymanagerd", "polkit-kde-authentication-agent-1",
        "polkit-gnome-authentication-agent-1", "polkit-mate-authentication-agent-1", "lxpolkit", "ibus-daemon",
        "ibus-x11", "fcitx5", "gnome-keyring-daemon", "kwalletd5", "kwalletd6", "baloo_file", "ssh" };
    static constexpr std::array<std::string_view, 11> prefixes = { "gnome-session", "kwin_", "icewm", "gsd-", "at-spi",
        "xdg-desktop-portal", "xdg-document-portal", "xdg-permission-store", "systemd-", "gvfsd", "tracker-miner" };
    if (std::find(exact.begin(), exact.end(), name) != exact.end()) {
        return true;
    }
    return std::any_of(
        prefixes.begin(), prefixes.end(), [name](std::string_view prefix) { return name.starts_with(prefix); });
}

} // namespace corvane
