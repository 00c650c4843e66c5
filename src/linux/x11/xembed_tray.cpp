#include "linux/x11/xembed_tray.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <xcb/xcb.h>

namespace corvane {

bool xembedTrayManagerPresent(xcb_connection_t* connection, int screenNumber)
{
    if (!connection || xcb_connection_has_error(connection)) {
        return false;
    }
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber);
    const auto atomCookie = xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.c_str());
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, atomCookie, nullptr), &std::free);
    // Only-if-exists: no atom means no manager ever announced itself.
    if (!atom || atom->atom == XCB_ATOM_NONE) {
        return false;
    }
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr),
        &std::free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

} // namespace corvane
