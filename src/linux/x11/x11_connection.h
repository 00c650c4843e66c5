#pragma once

#include <chrono>

struct xcb_connection_t;

namespace corvane {

// A new connection to the X server, ready for use: the caller owns it (xcb_disconnect).
struct X11Connection {
    xcb_connection_t* connection = nullptr;
    int screen = 0;
};

// Connects to $DISPLAY, waiting at most `timeout` for the server's setup reply. Empty without a
// $DISPLAY, on an error, or when the server did not answer in time (stderr then says so, naming
// `without`, what the program goes on without).
[[nodiscard]] X11Connection connectToX11Display(std::chrono::milliseconds timeout, const char* without);

} // namespace corvane
