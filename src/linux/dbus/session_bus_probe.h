#pragma once

#include <chrono>
#include <string>

namespace corvane {

// Whether the session bus answers within timeout, asked before any library connects: libdbus
// waits for ever on a bus that accepts connections and never answers. The socket comes from
// DBUS_SESSION_BUS_ADDRESS (unix:path= or unix:abstract=), else $XDG_RUNTIME_DIR/bus; an address
// of another transport is taken on trust. It authenticates (EXTERNAL, as libdbus does) and
// sends Hello: false, with the reason in why, when there is no bus or it did not answer either
// within the bound.
bool sessionBusAnswers(std::chrono::milliseconds timeout, std::string* why = nullptr);

} // namespace corvane
