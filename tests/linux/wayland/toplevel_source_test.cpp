// The toplevel source against a compositor of the test's own: a libwayland server in a thread
// that offers the foreign-toplevel globals and records the requests it gets.
#include "ext-foreign-toplevel-list-v1-server.h"
#include "linux/wayland/sway_tree.h"
#include "linux/wayland/toplevel_source.h"
#include "wlr-foreign-toplevel-management-unstable-v1-server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <wayland-server.h>

namespace corvane {
namespace {

class FakeCompositor {
public:
    struct Handle {
        wl_resource* wlr = nullptr;
        wl_resource* ext = nullptr;
        std::string title;
        std::string appId;
        bool activated = false;
    };

    FakeCompositor(bool offerWlr, bool offerExt)
        : offerWlr_(offerWlr)
        , offerExt_(offerExt)
    {
        runtime_ = std::filesystem::temp_directory_path() / ("corvane-wl-" + std::to_string(::getpid()));
        std::filesystem::create_directories(runtime_);
        std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        display_ = wl_display_create();
        socket_ = wl_display_add_socket_auto(display_);
        ::setenv("WAYLAND_DISPLAY", socket_, 1);
        if (offerWlr_) {
            wl_global_create(display_, &zwlr_foreign_toplevel_manager_v1_interface, 3, this, bindWlr);
        }
        if (offerExt_) {
            wl_global_create(display_, &ext_foreign_toplevel_list_v1_interface, 1, this, bindExt);
        }
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        wl_event_loop_add_fd(wl_display_get_event_loop(display_), wake_, WL_EVENT_READABLE, runQueued, this);
        thread_ = std::thread([this] {
            while (running_) {
                wl_event_loop_dispatch(wl_display_get_event_loop(display_), 20);
                wl_display_flush_clients(display_);
            }
        });
    }

    ~FakeCompositor()
    {
        running_ = false;
        post([] {});
        thread_.join();
        wl_display_destroy_clients(display_);
        wl_display_destroy(display_);
        ::close(wake_);
        std::filesystem::remove_all(runtime_);
    }

    // Runs work on the compositor's thread and waits for it.
    void run(std::function<void()> work)
    {
        std::atomic<bool> done = false;
        post([&] {
            work();
            done = true;
        });
        while (!done) {
            std::this_thread::yield();
        }
    }

    // A toplevel, announced to every bound client with its details.
    std::size_t addToplevel(std::string appId, std::string title, bool activated = false)
    {
        std::size_t index = 0;
        run([&] {
            toplevels_.push_back({ std::move(appId), std::move(title), activated, {} });
            index = toplevels_.size() - 1;
            for (wl_resource* manager : wlrManagers_) {
                announceWlr(manager, index);
            }
            for (wl_resource* list : extLists_) {
                announceExt(list, index);
            }
        });
        return index;
    }

    void setTitle(std::size_t index, const std::string& title)
    {
        run([&] {
            toplevels_[index].title = title;
            for (auto& handle : toplevels_[index].handles) {
                if (handle.wlr) {
                    zwlr_foreign_toplevel_handle_v1_send_title(handle.wlr, title.c_str());
                    zwlr_foreign_toplevel_handle_v1_send_done(handle.wlr);
                }
                if (handle.ext) {
                    ext_foreign_toplevel_handle_v1_send_title(handle.ext, title.c_str());
                    ext_foreign_toplevel_handle_v1_send_done(handle.ext);
                }
            }
        });
    }

    void setActivated(std::size_t index, bool activated)
    {
        run([&] {
            toplevels_[index].activated = activated;
            for (auto& handle : toplevels_[index].handles) {
                if (handle.wlr) {
                    sendState(handle.wlr, activated);
                    zwlr_foreign_toplevel_handle_v1_send_done(handle.wlr);
                }
            }
        });
    }

    void closeToplevel(std::size_t index)
    {
        run([&] {
            for (auto& handle : toplevels_[index].handles) {
                if (handle.wlr) {
                    zwlr_foreign_toplevel_handle_v1_send_closed(handle.wlr);
                }
                if (handle.ext) {
                    ext_foreign_toplevel_handle_v1_send_closed(handle.ext);
                }
            }
            toplevels_[index].handles.clear();
        });
    }

    // The toplevels a client asked to close, by index.
    std::vector<std::size_t> closeRequests()
    {
        std::vector<std::size_t> out;
        run([&] { out = closeRequests_; });
        return out;
    }

private:
    struct Toplevel {
        std::string appId;
        std::string title;
        bool activated = false;
        std::vector<Handle> handles;
    };
    struct HandleRef {
        FakeCompositor* compositor;
        std::size_t index;
    };

    void post(std::function<void()> work)
    {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(work));
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof(one));
    }

    static int runQueued(int fd, std::uint32_t /*mask*/, void* data)
    {
        auto* self = static_cast<FakeCompositor*>(data);
        std::uint64_t count = 0;
        [[maybe_unused]] const auto got = ::read(fd, &count, sizeof(count));
        std::vector<std::function<void()>> work;
        {
            std::lock_guard lock(self->mutex_);
            work.swap(self->queue_);
        }
        for (auto& item : work) {
            item();
        }
        wl_display_flush_clients(self->display_);
        return 0;
    }

    static void sendState(wl_resource* handle, bool activated)
    {
        wl_array states;
        wl_array_init(&states);
        if (activated) {
            *static_cast<std::uint32_t*>(wl_array_add(&states, sizeof(std::uint32_t)))
                = ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
        }
        zwlr_foreign_toplevel_handle_v1_send_state(handle, &states);
        wl_array_release(&states);
    }

    static void handleClose(wl_client* /*client*/, wl_resource* resource)
    {
        auto* ref = static_cast<HandleRef*>(wl_resource_get_user_data(resource));
        ref->compositor->closeRequests_.push_back(ref->index);
    }
    static void handleDestroy(wl_client* /*client*/, wl_resource* resource) { wl_resource_destroy(resource); }
    static void handleNoop(wl_client* /*client*/, wl_resource* /*resource*/) { }
    static void handleActivate(wl_client* /*client*/, wl_resource* /*resource*/, wl_resource* /*seat*/) { }
    static void handleRectangle(wl_client* /*client*/, wl_resource* /*resource*/, wl_resource* /*surface*/,
        std::int32_t /*x*/, std::int32_t /*y*/, std::int32_t /*width*/, std::int32_t /*height*/)
    {
    }
    static void handleFullscreen(wl_client* /*client*/, wl_resource* /*resource*/, wl_resource* /*output*/) { }
    static constexpr struct zwlr_foreign_toplevel_handle_v1_interface wlrHandleImpl {
        handleNoop, handleNoop, handleNoop, handleNoop, handleActivate, handleClose, handleRectangle, handleDestroy,
            handleFullscreen, handleNoop
    };
    static void managerStop(wl_client* /*client*/, wl_resource* /*resource*/) { }
    static constexpr struct zwlr_foreign_toplevel_manager_v1_interface wlrManagerImpl {
        managerStop
    };
    static constexpr struct ext_foreign_toplevel_handle_v1_interface extHandleImpl {
        handleDestroy
    };
    static constexpr struct ext_foreign_toplevel_list_v1_interface extListImpl {
        managerStop, handleDestroy
    };

    static void freeRef(wl_resource* resource) { delete static_cast<HandleRef*>(wl_resource_get_user_data(resource)); }

    void announceWlr(wl_resource* manager, std::size_t index)
    {
        wl_resource* handle = wl_resource_create(wl_resource_get_client(manager),
            &zwlr_foreign_toplevel_handle_v1_interface, wl_resource_get_version(manager), 0);
        wl_resource_set_implementation(handle, &wlrHandleImpl, new HandleRef { this, index }, freeRef);
        zwlr_foreign_toplevel_manager_v1_send_toplevel(manager, handle);
        Toplevel& toplevel = toplevels_[index];
        zwlr_foreign_toplevel_handle_v1_send_app_id(handle, toplevel.appId.c_str());
        zwlr_foreign_toplevel_handle_v1_send_title(handle, toplevel.title.c_str());
        sendState(handle, toplevel.activated);
        zwlr_foreign_toplevel_handle_v1_send_done(handle);
        toplevel.handles.push_back({ handle, nullptr, {}, {}, false });
    }

    void announceExt(wl_resource* list, std::size_t index)
    {
        wl_resource* handle
            = wl_resource_create(wl_resource_get_client(list), &ext_foreign_toplevel_handle_v1_interface, 1, 0);
        wl_resource_set_implementation(handle, &extHandleImpl, new HandleRef { this, index }, freeRef);
        ext_foreign_toplevel_list_v1_send_toplevel(list, handle);
        Toplevel& toplevel = toplevels_[index];
        ext_foreign_toplevel_handle_v1_send_app_id(handle, toplevel.appId.c_str());
        ext_foreign_toplevel_handle_v1_send_title(handle, toplevel.title.c_str());
        ext_foreign_toplevel_handle_v1_send_done(handle);
        toplevel.handles.push_back({ nullptr, handle, {}, {}, false });
    }

    static void bindWlr(wl_client* client, void* data, std::uint32_t version, std::uint32_t id)
    {
        auto* self = static_cast<FakeCompositor*>(data);
        wl_resource* manager
            = wl_resource_create(client, &zwlr_foreign_toplevel_manager_v1_interface, static_cast<int>(version), id);
        wl_resource_set_implementation(manager, &wlrManagerImpl, self, [](wl_resource* resource) {
            auto* owner = static_cast<FakeCompositor*>(wl_resource_get_user_data(resource));
            std::erase(owner->wlrManagers_, resource);
        });
        self->wlrManagers_.push_back(manager);
        for (std::size_t i = 0; i < self->toplevels_.size(); ++i) {
            self->announceWlr(manager, i);
        }
    }

    static void bindExt(wl_client* client, void* data, std::uint32_t /*version*/, std::uint32_t id)
    {
        auto* self = static_cast<FakeCompositor*>(data);
        wl_resource* list = wl_resource_create(client, &ext_foreign_toplevel_list_v1_interface, 1, id);
        wl_resource_set_implementation(list, &extListImpl, self, [](wl_resource* resource) {
            auto* owner = static_cast<FakeCompositor*>(wl_resource_get_user_data(resource));
            std::erase(owner->extLists_, resource);
        });
        self->extLists_.push_back(list);
        for (std::size_t i = 0; i < self->toplevels_.size(); ++i) {
            self->announceExt(list, i);
        }
    }

    bool offerWlr_;
    bool offerExt_;
    std::filesystem::path runtime_;
    wl_display* display_ = nullptr;
    const char* socket_ = nullptr;
    int wake_ = -1;
    std::atomic<bool> running_ = true;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::function<void()>> queue_;
    std::vector<Toplevel> toplevels_;
    std::vector<wl_resource*> wlrManagers_;
    std::vector<wl_resource*> extLists_;
    std::vector<std::size_t> closeRequests_;
};

// Runs the event loop until ready() holds, for at most five seconds.
bool waitUntil(const std::function<bool()>& ready)
{
    QElapsedTimer timer;
    timer.start();
    while (!ready() && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return ready();
}

const WindowRecord* byAppId(const std::vector<WindowRecord>& windows, const std::string& appId)
{
    for (const auto& window : windows) {
        if (window.appId == appId) {
            return &window;
        }
    }
    return nullptr;
}

class ToplevelSourceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "toplevel_source_test";
        static char* argv[] = { name, nullptr };
        static QCoreApplication app(argc, argv);
    }
};

TEST_F(ToplevelSourceTest, FollowsTheWlrootsListAndClosesOnRequest)
{
    FakeCompositor compositor(true, true);
    const std::size_t foot = compositor.addToplevel("foot", "~", true);
    compositor.addToplevel("org.gtk.Demo4", "GTK Demo");
    auto source = ToplevelSource::connectToCompositor();
    ASSERT_NE(source, nullptr);
    // With both offered, the wlroots protocol is taken: it alone can close.
    EXPECT_TRUE(source->canClose());
    auto windows = source->windows();
    ASSERT_EQ(windows.size(), 2U);
    const WindowRecord* footWindow = byAppId(windows, "foot");
    ASSERT_NE(footWindow, nullptr);
    EXPECT_EQ(footWindow->title, "~");
    EXPECT_EQ(footWindow->origin, WindowRecord::Origin::toplevel);
    EXPECT_TRUE(footWindow->supportsDelete);
    EXPECT_EQ(footWindow->pid, 0); // nothing here knows it
    const std::uint32_t footId = footWindow->id;

    QSignalSpy changed(source.get(), &WindowSource::windowsChanged);
    QSignalSpy active(source.get(), &WindowSource::activeWindowChanged);
    compositor.setTitle(foot, "vim notes.txt");
    ASSERT_TRUE(waitUntil([&] { return !changed.isEmpty(); }));
    windows = source->windows();
    ASSERT_NE(byAppId(windows, "foot"), nullptr);
    EXPECT_EQ(byAppId(windows, "foot")->title, "vim notes.txt");
    EXPECT_EQ(byAppId(windows, "foot")->id, footId); // the same window keeps its id

    compositor.setActivated(foot, false);
    ASSERT_TRUE(waitUntil([&] { return !active.isEmpty(); }));
    EXPECT_EQ(active.takeFirst().at(0).toUInt(), 0U);
    compositor.setActivated(foot, true);
    ASSERT_TRUE(waitUntil([&] { return !active.isEmpty(); }));
    EXPECT_EQ(active.takeFirst().at(0).toUInt(), footId);

    // Only this source's own windows are closed; an X11 window of the same id is not its.
    WindowRecord x11Window = *byAppId(windows, "foot");
    x11Window.origin = WindowRecord::Origin::x11;
    EXPECT_FALSE(source->closeWindows({ x11Window }));
    EXPECT_TRUE(source->closeWindows({ *byAppId(windows, "foot") }));
    ASSERT_TRUE(waitUntil([&] { return !compositor.closeRequests().empty(); }));
    EXPECT_EQ(compositor.closeRequests(), (std::vector<std::size_t> { foot }));

    changed.clear();
    compositor.closeToplevel(foot);
    ASSERT_TRUE(waitUntil([&] { return !changed.isEmpty(); }));
    windows = source->windows();
    ASSERT_EQ(windows.size(), 1U);
    EXPECT_EQ(windows[0].appId, "org.gtk.Demo4");
    // The gone window was the active one.
    ASSERT_TRUE(waitUntil([&] { return !active.isEmpty(); }));
    EXPECT_EQ(active.takeFirst().at(0).toUInt(), 0U);
}

TEST_F(ToplevelSourceTest, TheExtListListsButCannotClose)
{
    FakeCompositor compositor(false, true);
    compositor.addToplevel("foot", "~");
    auto source = ToplevelSource::connectToCompositor();
    ASSERT_NE(source, nullptr);
    EXPECT_FALSE(source->canClose());
    const auto windows = source->windows();
    ASSERT_EQ(windows.size(), 1U);
    EXPECT_EQ(windows[0].appId, "foot");
    EXPECT_FALSE(windows[0].supportsDelete);
    EXPECT_FALSE(source->closeWindows(windows));

    QSignalSpy changed(source.get(), &WindowSource::windowsChanged);
    compositor.addToplevel("org.kde.kate", "notes");
    ASSERT_TRUE(waitUntil([&] { return !changed.isEmpty(); }));
    EXPECT_EQ(source->windows().size(), 2U);
}

TEST_F(ToplevelSourceTest, NoSourceWithoutEitherProtocol)
{
    FakeCompositor compositor(false, false);
    EXPECT_EQ(ToplevelSource::connectToCompositor(), nullptr);
}

// The owner lookup is asked about new toplevels only; XWayland ones are left to the X11 layer.
TEST_F(ToplevelSourceTest, OwnersAreLookedUpOnceAndXWaylandWindowsLeftOut)
{
    FakeCompositor compositor(true, false);
    compositor.addToplevel("foot", "~");
    compositor.addToplevel("XTerm", "xterm");
    std::vector<std::string> asked;
    auto source = ToplevelSource::connectToCompositor([&](const std::vector<WindowRecord>& toplevels) {
        std::vector<ToplevelOwner> owners;
        for (const auto& toplevel : toplevels) {
            asked.push_back(toplevel.appId);
            owners.push_back(toplevel.appId == "XTerm" ? ToplevelOwner { 77, true } : ToplevelOwner { 42, false });
        }
        return owners;
    });
    ASSERT_NE(source, nullptr);
    auto windows = source->windows();
    ASSERT_EQ(windows.size(), 1U);
    EXPECT_EQ(windows[0].appId, "foot");
    EXPECT_EQ(windows[0].pid, 42);
    EXPECT_EQ(asked.size(), 2U);
    QSignalSpy changed(source.get(), &WindowSource::windowsChanged);
    compositor.addToplevel("org.gtk.Demo4", "GTK Demo");
    ASSERT_TRUE(waitUntil([&] { return !changed.isEmpty(); }));
    windows = source->windows();
    EXPECT_EQ(windows.size(), 2U);
    EXPECT_EQ(asked, (std::vector<std::string> { "foot", "XTerm", "org.gtk.Demo4" }));
}

} // namespace
} // namespace corvane
