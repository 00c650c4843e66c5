#pragma once

struct xcb_connection_t;

namespace corvane {

// Whether an XEmbed system tray manager owns _NET_SYSTEM_TRAY_S<screen> on this connection.
bool xembedTrayManagerPresent(xcb_connection_t* connection, int screenNumber);

} // namespace corvane
