#include "linux/wayland/toplevel_source.h"

#include "ext-foreign-toplevel-list-v1-client.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <wayland-client.h>

namespace corvane {

namespace {

struct Toplevel {
    ToplevelSource::Impl* impl = nullptr;
    std::uint32_t id = 0;
    zwlr_foreign_toplevel_handle_v1* wlr = nullptr;
    ext_foreign_toplevel_handle_v1* ext = nullptr;
    std::string title;
    std::string appId;
    bool activated = false;
    // What the events since the last done said; applied together at done.
    std::string pendingTitle;
    std::string pendingAppId;
    bool pendingActivated = false;
    bool seen = false; // a first done arrived: the details are complete
    bool ownerKnown = false;
    ToplevelOwner owner;
};

} // namespace

struct ToplevelSource::Impl {
    ToplevelSource* source = nullptr;
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    zwlr_foreign_toplevel_manager_v1* wlrManager = nullptr;
    ext_foreign_toplevel_list_v1* extList = nullptr;
    std::uint32_t wlrName = 0;
    std::uint32_t wlrVersion = 0;
    std::uint32_t extName = 0;
    std::vector<std::unique_ptr<Toplevel>> toplevels;
    std::uint32_t nextId = 1;
    std::uint32_t active = 0;
    bool changed = false;
    bool activeChanged = false;
    bool broken = false;
    ToplevelOwnerLookup owners;
    std::unique_ptr<QSocketNotifier> notifier;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    ~Impl()
    {
        notifier.reset();
        for (auto& toplevel : toplevels) {
            destroyHandle(*toplevel);
        }
        if (wlrManager) {
            // The manager has no destructor request; stop tells the compositor, and the
            // proxy goes with the connection.
            zwlr_foreign_toplevel_manager_v1_stop(wlrManager);
            zwlr_foreign_toplevel_manager_v1_destroy(wlrManager);
        }
        if (extList) {
            ext_foreign_toplevel_list_v1_destroy(extList);
        }
        if (registry) {
            wl_registry_destroy(registry);
        }
        if (display) {
            wl_display_flush(display);
            wl_display_disconnect(display);
        }
    }

    static void destroyHandle(Toplevel& toplevel)
    {
        if (toplevel.wlr) {
            zwlr_foreign_toplevel_handle_v1_destroy(toplevel.wlr);
            toplevel.wlr = nullptr;
        }
        if (toplevel.ext) {
            ext_foreign_toplevel_handle_v1_destroy(toplevel.ext);
            toplevel.ext = nullptr;
        }
    }

    Toplevel* add()
    {
        auto toplevel = std::make_unique<Toplevel>();
        toplevel->impl = this;
        toplevel->id = nextId++;
        toplevels.push_back(std::move(toplevel));
        return toplevels.back().get();
    }

    void done(Toplevel& toplevel)
    {
        if (!toplevel.seen || toplevel.title != toplevel.pendingTitle || toplevel.appId != toplevel.pendingAppId) {
            changed = true;
        }
        if (toplevel.appId != toplevel.pendingAppId) {
            toplevel.ownerKnown = false; // what an owner lookup goes by changed
        }
        toplevel.title = toplevel.pendingTitle;
        toplevel.appId = toplevel.pendingAppId;
        toplevel.seen = true;
        if (toplevel.pendingActivated != toplevel.activated) {
            toplevel.activated = toplevel.pendingActivated;
            if (toplevel.activated && active != toplevel.id) {
                active = toplevel.id;
                activeChanged = true;
            } else if (!toplevel.activated && active == toplevel.id) {
                active = 0;
                activeChanged = true;
            }
        }
    }

    void closed(Toplevel* toplevel)
    {
        destroyHandle(*toplevel);
        if (active == toplevel->id) {
            active = 0;
            activeChanged = true;
        }
        if (toplevel->seen) {
            changed = true;
        }
        std::erase_if(toplevels, [toplevel](const auto& held) { return held.get() == toplevel; });
    }

    // The signals of what one batch of events changed, after the batch: an observer that
    // reads windows() then sees the whole change.
    void report()
    {
        if (changed) {
            changed = false;
            Q_EMIT source->windowsChanged();
        }
        if (activeChanged) {
            activeChanged = false;
            Q_EMIT source->activeWindowChanged(active);
        }
    }

    // Owners are looked up for toplevels that have none yet, all in one question.
    void lookUpOwners()
    {
        if (!owners) {
            return;
        }
        std::vector<Toplevel*> asked;
        std::vector<WindowRecord> records;
        for (auto& toplevel : toplevels) {
            if (toplevel->seen && !toplevel->ownerKnown) {
                asked.push_back(toplevel.get());
                records.push_back(recordOf(*toplevel));
            }
        }
        if (asked.empty()) {
            return;
        }
        const std::vector<ToplevelOwner> found = owners(records);
        for (std::size_t i = 0; i < asked.size() && i < found.size(); ++i) {
            asked[i]->owner = found[i];
            // An owner the compositor does not know yet (a view mapped a moment later) is
            // asked again at the toplevel's next change.
            asked[i]->ownerKnown = found[i].pid > 0 || found[i].xwayland;
        }
    }

    static WindowRecord recordOf(const Toplevel& toplevel)
    {
        WindowRecord record;
        record.origin = WindowRecord::Origin::toplevel;
        record.id = toplevel.id;
        record.pid = toplevel.owner.pid;
        record.appId = toplevel.appId;
        record.title = toplevel.title;
        // A toplevel is what a taskbar shows; the protocols name no dialogs.
        record.type = WindowRecord::Type::normal;
        record.supportsDelete = toplevel.wlr != nullptr;
        return record;
    }

    // --- zwlr_foreign_toplevel_handle_v1

    static void wlrTitle(void* data, zwlr_foreign_toplevel_handle_v1* /*handle*/, const char* title)
    {
        static_cast<Toplevel*>(data)->pendingTitle = title != nullptr ? title : "";
    }
    static void wlrAppId(void* data, zwlr_foreign_toplevel_handle_v1* /*handle*/, const char* appId)
    {
        static_cast<Toplevel*>(data)->pendingAppId = appId != nullptr ? appId : "";
    }
    static void wlrOutput(void* /*data*/, zwlr_foreign_toplevel_handle_v1* /*handle*/, wl_output* /*output*/) { }
    static void wlrState(void* data, zwlr_foreign_toplevel_handle_v1* /*handle*/, wl_array* states)
    {
        auto* toplevel = static_cast<Toplevel*>(data);
        toplevel->pendingActivated = false;
        const std::size_t count = states->size / sizeof(std::uint32_t);
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t state = 0;
            std::memcpy(&state, static_cast<const char*>(states->data) + i * sizeof(state), sizeof(state));
            if (state == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) {
                toplevel->pendingActivated = true;
            }
        }
    }
    static void wlrDone(void* data, zwlr_foreign_toplevel_handle_v1* /*handle*/)
    {
        auto* toplevel = static_cast<Toplevel*>(data);
        toplevel->impl->done(*toplevel);
    }
    static void wlrClosed(void* data, zwlr_foreign_toplevel_handle_v1* /*handle*/)
    {
        auto* toplevel = static_cast<Toplevel*>(data);
        toplevel->impl->closed(toplevel);
    }
    static void wlrParent(
        void* /*data*/, zwlr_foreign_toplevel_handle_v1* /*handle*/, zwlr_foreign_toplevel_handle_v1* /*parent*/)
    {
    }
    static constexpr zwlr_foreign_toplevel_handle_v1_listener wlrHandleListener { wlrTitle, wlrAppId, wlrOutput,
        wlrOutput, wlrState, wlrDone, wlrClosed, wlrParent };

    static void wlrToplevel(
        void* data, zwlr_foreign_toplevel_manager_v1* /*manager*/, zwlr_foreign_toplevel_handle_v1* handle)
    {
        Toplevel* toplevel = static_cast<Impl*>(data)->add();
        toplevel->wlr = handle;
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &wlrHandleListener, toplevel);
    }
    static void wlrFinished(void* data, zwlr_foreign_toplevel_manager_v1* manager)
    {
        auto* impl = static_cast<Impl*>(data);
        zwlr_foreign_toplevel_manager_v1_destroy(manager);
        impl->wlrManager = nullptr;
    }
    static constexpr zwlr_foreign_toplevel_manager_v1_listener wlrManagerListener { wlrToplevel, wlrFinished };

    // --- ext_foreign_toplevel_handle_v1

    static void extClosed(void* data, ext_foreign_toplevel_handle_v1* /*handle*/)
    {
        auto* toplevel = static_cast<Toplevel*>(data);
        toplevel->impl->closed(toplevel);
    }
    static void extDone(void* data, ext_foreign_toplevel_handle_v1* /*handle*/)
    {
        auto* toplevel = static_cast<Toplevel*>(data);
        toplevel->impl->done(*toplevel);
    }
    static void extTitle(void* data, ext_foreign_toplevel_handle_v1* /*handle*/, const char* title)
    {
        static_cast<Toplevel*>(data)->pendingTitle = title != nullptr ? title : "";
    }
    static void extAppId(void* data, ext_foreign_toplevel_handle_v1* /*handle*/, const char* appId)
    {
        static_cast<Toplevel*>(data)->pendingAppId = appId != nullptr ? appId : "";
    }
    static void extIdentifier(void* /*data*/, ext_foreign_toplevel_handle_v1* /*handle*/, const char* /*id*/) { }
    static constexpr ext_foreign_toplevel_handle_v1_listener extHandleListener { extClosed, extDone, extTitle, extAppId,
        extIdentifier };

    static void extToplevel(void* data, ext_foreign_toplevel_list_v1* /*list*/, ext_foreign_toplevel_handle_v1* handle)
    {
        Toplevel* toplevel = static_cast<Impl*>(data)->add();
        toplevel->ext = handle;
        ext_foreign_toplevel_handle_v1_add_listener(handle, &extHandleListener, toplevel);
    }
    static void extFinished(void* data, ext_foreign_toplevel_list_v1* list)
    {
        auto* impl = static_cast<Impl*>(data);
        ext_foreign_toplevel_list_v1_destroy(list);
        impl->extList = nullptr;
    }
    static constexpr ext_foreign_toplevel_list_v1_listener extListListener { extToplevel, extFinished };

    // --- wl_registry

    static void global(
        void* data, wl_registry* /*registry*/, std::uint32_t name, const char* interface, std::uint32_t version)
    {
        auto* impl = static_cast<Impl*>(data);
        const std::string_view offered(interface);
        if (offered == zwlr_foreign_toplevel_manager_v1_interface.name) {
            impl->wlrName = name;
            impl->wlrVersion = version;
        } else if (offered == ext_foreign_toplevel_list_v1_interface.name) {
            impl->extName = name;
        }
    }
    static void globalRemove(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) { }
    static constexpr wl_registry_listener registryListener { global, globalRemove };
};

std::unique_ptr<ToplevelSource> ToplevelSource::connectToCompositor(ToplevelOwnerLookup owners)
{
    const char* socket = std::getenv("WAYLAND_DISPLAY");
    if (socket == nullptr || *socket == '\0') {
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->owners = std::move(owners);
    impl->display = wl_display_connect(nullptr);
    if (impl->display == nullptr) {
        std::fprintf(stderr, "corvane: cannot connect to the Wayland compositor (%s)\n", socket);
        return nullptr;
    }
    impl->registry = wl_display_get_registry(impl->display);
    wl_registry_add_listener(impl->registry, &Impl::registryListener, impl.get());
    if (wl_display_roundtrip(impl->display) < 0) {
        return nullptr;
    }
    // The wlroots protocol first: it alone has the activated state and close.
    if (impl->wlrName != 0) {
        impl->wlrManager = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(impl->registry,
            impl->wlrName, &zwlr_foreign_toplevel_manager_v1_interface, std::min<std::uint32_t>(impl->wlrVersion, 3)));
        zwlr_foreign_toplevel_manager_v1_add_listener(impl->wlrManager, &Impl::wlrManagerListener, impl.get());
    } else if (impl->extName != 0) {
        impl->extList = static_cast<ext_foreign_toplevel_list_v1*>(
            wl_registry_bind(impl->registry, impl->extName, &ext_foreign_toplevel_list_v1_interface, 1));
        ext_foreign_toplevel_list_v1_add_listener(impl->extList, &Impl::extListListener, impl.get());
    } else {
        return nullptr;
    }
    // The toplevels there are now, with their details, before the first list.
    if (wl_display_roundtrip(impl->display) < 0) {
        return nullptr;
    }
    impl->changed = false;
    impl->activeChanged = false;
    return std::unique_ptr<ToplevelSource>(new ToplevelSource(std::move(impl)));
}

ToplevelSource::ToplevelSource(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl))
{
    impl_->source = this;
    impl_->notifier = std::make_unique<QSocketNotifier>(wl_display_get_fd(impl_->display), QSocketNotifier::Read);
    connect(impl_->notifier.get(), &QSocketNotifier::activated, this, &ToplevelSource::handleEvents);
}

ToplevelSource::~ToplevelSource() = default;

void ToplevelSource::handleEvents()
{
    wl_display* display = impl_->display;
    while (wl_display_prepare_read(display) != 0) {
        wl_display_dispatch_pending(display);
    }
    wl_display_flush(display);
    // The socket is readable, so this does not block.
    if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) {
        const int error = wl_display_get_error(display);
        std::fprintf(stderr, "corvane: the Wayland connection broke (%s); going on without its toplevels\n",
            std::strerror(error));
        impl_->broken = true;
        impl_->notifier->setEnabled(false);
        if (!impl_->toplevels.empty()) {
            impl_->toplevels.clear(); // the proxies go with the connection
            impl_->changed = true;
        }
        impl_->active = 0;
    }
    impl_->report();
}

std::vector<WindowRecord> ToplevelSource::windows()
{
    if (impl_->broken) {
        return {};
    }
    impl_->lookUpOwners();
    std::vector<WindowRecord> records;
    records.reserve(impl_->toplevels.size());
    for (const auto& toplevel : impl_->toplevels) {
        if (toplevel->seen && !toplevel->owner.xwayland) {
            records.push_back(Impl::recordOf(*toplevel));
        }
    }
    return records;
}

bool ToplevelSource::closeWindows(const std::vector<WindowRecord>& windows)
{
    if (impl_->broken) {
        return false;
    }
    bool sent = false;
    for (const WindowRecord& window : windows) {
        if (window.origin != WindowRecord::Origin::toplevel) {
            continue;
        }
        for (const auto& toplevel : impl_->toplevels) {
            if (toplevel->id == window.id && toplevel->wlr != nullptr) {
                zwlr_foreign_toplevel_handle_v1_close(toplevel->wlr);
                sent = true;
            }
        }
    }
    if (sent) {
        wl_display_flush(impl_->display);
    }
    return sent;
}

std::uint32_t ToplevelSource::activeWindow()
{
    return impl_->active;
}

bool ToplevelSource::isConnected() const
{
    return !impl_->broken;
}

bool ToplevelSource::canClose() const
{
    return impl_->wlrManager != nullptr;
}

} // namespace corvane
