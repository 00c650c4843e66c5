#include "linux/x11/x11_connection.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <xcb/xcb.h>

namespace corvane {

X11Connection connectToX11Display(std::chrono::milliseconds timeout, const char* without)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        return {};
    }
    // xcb_connect waits for the server's setup reply with no bound: a stopped server accepts
    // the connection and never answers. Connect on a thread of its own and give up after a
    // while; a late connection is closed by that thread.
    struct Attempt {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool abandoned = false;
        X11Connection result;
    };
    auto attempt = std::make_shared<Attempt>();
    std::thread([attempt, name = std::string(display)] {
        int screen = 0;
        xcb_connection_t* connection = xcb_connect(name.c_str(), &screen);
        const std::lock_guard lock(attempt->mutex);
        if (attempt->abandoned) {
            xcb_disconnect(connection);
            return;
        }
        attempt->result = { connection, screen };
        attempt->finished = true;
        attempt->done.notify_all();
    }).detach();
    std::unique_lock lock(attempt->mutex);
    if (!attempt->done.wait_for(lock, timeout, [&] { return attempt->finished; })) {
        attempt->abandoned = true;
        std::fprintf(stderr, "corvane: the X server at %s did not answer within %lld ms; going on without %s\n",
            display, static_cast<long long>(timeout.count()), without);
        return {};
    }
    const X11Connection result = attempt->result;
    if (!result.connection || xcb_connection_has_error(result.connection)) {
        if (result.connection) {
            xcb_disconnect(result.connection);
        }
        return {};
    }
    return result;
}

} // namespace corvane
