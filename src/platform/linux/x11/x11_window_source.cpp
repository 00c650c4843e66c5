#include "platform/linux/x11/x11_window_source.h"

#include "platform/linux/qt/qt_image.h"
#include "platform/linux/x11/window_process.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QSocketNotifier>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <xcb/res.h>
#include <xcb/xcb.h>

namespace corvane {

namespace {

template <typename T> struct FreeDeleter {
    void operator()(T* pointer) const { std::free(pointer); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

constexpr std::uint32_t maxPropertyLongs = 1 << 20; // 4 MiB: bounds a hostile _NET_WM_ICON

const std::array<const char*, 28> atomNames = { "_NET_CLIENT_LIST", "_NET_ACTIVE_WINDOW", "WM_CLASS",
    "_GTK_APPLICATION_ID", "_KDE_NET_WM_DESKTOP_FILE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "WM_TRANSIENT_FOR",
    "WM_PROTOCOLS", "_NET_WM_PID", "_GTK_UNIQUE_BUS_NAME", "_GTK_APPLICATION_OBJECT_PATH", "_NET_WM_NAME",
    "WM_DELETE_WINDOW", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_DOCK", "_NET_SUPPORTING_WM_CHECK", "WM_S0",
    "_NET_SYSTEM_TRAY_S0", "_NET_WM_ICON", "UTF8_STRING", "WM_NAME", "_NET_WM_WINDOW_TYPE_SPLASH",
    "_NET_WM_WINDOW_TYPE_UTILITY", "WM_CLIENT_MACHINE" };

enum AtomIndex {
    netClientList,
    netActiveWindow,
    wmClass,
    gtkApplicationId,
    kdeDesktopFile,
    netWmWindowType,
    netWmState,
    wmTransientFor,
    wmProtocols,
    netWmPid,
    gtkUniqueBusName,
    gtkApplicationObjectPath,
    netWmName,
    wmDeleteWindow,
    netWmStateSkipTaskbar,
    typeNormal,
    typeDialog,
    typeDesktop,
    typeDock,
    netSupportingWmCheck,
    wmS0,
    netSystemTrayS0,
    netWmIcon,
    utf8String,
    wmName,
    typeSplash,
    typeUtility,
    wmClientMachine,
    atomCount
};

xcb_get_property_cookie_t requestProperty(
    xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom, std::uint32_t longs = 1024)
{
    return xcb_get_property(c, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, longs);
}

Reply<xcb_get_property_reply_t> takeProperty(xcb_connection_t* c, xcb_get_property_cookie_t cookie)
{
    return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(c, cookie, nullptr));
}

std::string propertyString(xcb_get_property_reply_t* reply)
{
    if (!reply || reply->format != 8) {
        return {};
    }
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply));
    return std::string(data, static_cast<std::size_t>(xcb_get_property_value_length(reply)));
}

template <typename T> std::vector<T> propertyValues(xcb_get_property_reply_t* reply)
{
    if (!reply || reply->format != 32) {
        return {};
    }
    const auto* data = static_cast<const T*>(xcb_get_property_value(reply));
    return std::vector<T>(data, data + xcb_get_property_value_length(reply) / 4);
}

} // namespace

struct X11WindowSource::Atoms {
    std::array<xcb_atom_t, atomCount> atom {};
};

std::unique_ptr<X11WindowSource> X11WindowSource::connectToDisplay()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        return nullptr;
    }
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(display, &screen);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection) {
            xcb_disconnect(connection);
        }
        return nullptr;
    }
    return std::unique_ptr<X11WindowSource>(new X11WindowSource(connection, screen));
}

X11WindowSource::X11WindowSource(xcb_connection_t* connection, int screen)
    : connection_(connection)
    , screen_(screen)
    , atoms_(std::make_unique<Atoms>())
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screen_ && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    root_ = screens.data->root;
    std::array<xcb_intern_atom_cookie_t, atomCount> cookies {};
    for (std::size_t i = 0; i < atomCount; ++i) {
        std::string name = atomNames[i];
        // The tray and WM selections are per screen.
        if (i == wmS0 || i == netSystemTrayS0) {
            name.back() = static_cast<char>('0' + std::clamp(screen_, 0, 9));
        }
        cookies[i] = xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str());
    }
    for (std::size_t i = 0; i < atomCount; ++i) {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_, cookies[i], nullptr));
        atoms_->atom[i] = reply ? reply->atom : xcb_atom_t { XCB_ATOM_NONE };
    }
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(connection_, &xcb_res_id);
    hasRes_ = res && res->present;
    std::array<char, 256> host {};
    if (::gethostname(host.data(), host.size() - 1) == 0) {
        localHost_ = host.data();
    }

    // OR PropertyChange into whatever this connection selected on the root: never replace it.
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, root_), nullptr));
    const std::uint32_t mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);

    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, &X11WindowSource::handleEvents);
}

X11WindowSource::~X11WindowSource()
{
    notifier_.reset();
    xcb_disconnect(connection_);
}

bool X11WindowSource::isConnected() const
{
    return xcb_connection_has_error(connection_) == 0;
}

void X11WindowSource::handleEvents()
{
    bool listChanged = false;
    bool activeChanged = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (notify->window == root_ && notify->atom == atoms_->atom[netClientList]) {
                listChanged = true;
            } else if (notify->window == root_ && notify->atom == atoms_->atom[netActiveWindow]) {
                activeChanged = true;
            }
        }
        std::free(event);
    }
    if (!isConnected()) {
        notifier_->setEnabled(false);
    }
    if (listChanged) {
        emit clientListChanged();
    }
    if (activeChanged) {
        emit activeWindowChanged(readActiveWindow());
    }
}

std::uint32_t X11WindowSource::readActiveWindow()
{
    auto reply = takeProperty(connection_, requestProperty(connection_, root_, atoms_->atom[netActiveWindow], 1));
    const auto values = propertyValues<std::uint32_t>(reply.get());
    return values.empty() ? 0 : values.front();
}

std::vector<std::uint32_t> X11WindowSource::embeddedClientWindows(
    std::uint32_t hostWindow, const std::vector<std::uint32_t>& managed)
{
    // Window ids carry their client in the bits above the server's resource mask.
    const std::uint32_t mask = xcb_get_setup(connection_)->resource_id_mask;
    const std::uint32_t host = hostWindow & ~mask;
    constexpr int maxDepth = 8;
    constexpr std::size_t maxVisited = 4096;
    std::vector<xcb_window_t> found;
    std::vector<xcb_window_t> level { root_ };
    std::size_t visited = 0;
    for (int depth = 0; depth < maxDepth && !level.empty() && visited < maxVisited; ++depth) {
        // One round trip per level: every tree query of the level goes out before any answer.
        std::vector<xcb_query_tree_cookie_t> cookies;
        cookies.reserve(level.size());
        for (const xcb_window_t window : level) {
            cookies.push_back(xcb_query_tree(connection_, window));
        }
        std::vector<xcb_window_t> next;
        for (auto cookie : cookies) {
            Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection_, cookie, nullptr));
            if (!tree) {
                continue;
            }
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            const int count = xcb_query_tree_children_length(tree.get());
            visited += static_cast<std::size_t>(count);
            for (int i = 0; i < count; ++i) {
                const xcb_window_t child = children[i];
                if ((child & ~mask) == host) {
                    next.push_back(child);
                } else if (depth > 0 && std::find(managed.begin(), managed.end(), child) == managed.end()) {
                    // Another client's window inside the host's: docked, unless the host is
                    // also the window manager and this is a managed window in its frame.
                    found.push_back(child);
                }
            }
        }
        level = std::move(next);
    }
    return found;
}

X11Snapshot X11WindowSource::read()
{
    X11Snapshot snapshot;
    if (!isConnected()) {
        return snapshot;
    }
    xcb_connection_t* c = connection_;
    const auto& a = atoms_->atom;
    auto listCookie = requestProperty(c, root_, a[netClientList], 65536);
    auto activeCookie = requestProperty(c, root_, a[netActiveWindow], 1);
    auto checkCookie = requestProperty(c, root_, a[netSupportingWmCheck], 1);
    auto wmOwnerCookie = xcb_get_selection_owner(c, a[wmS0]);
    auto trayOwnerCookie = xcb_get_selection_owner(c, a[netSystemTrayS0]);

    auto listReply = takeProperty(c, listCookie);
    const auto windows = propertyValues<xcb_window_t>(listReply.get());
    const auto active = propertyValues<xcb_window_t>(takeProperty(c, activeCookie).get());
    snapshot.activeWindow = active.empty() ? 0 : active.front();
    const auto check = propertyValues<xcb_window_t>(takeProperty(c, checkCookie).get());
    Reply<xcb_get_selection_owner_reply_t> wmOwner(xcb_get_selection_owner_reply(c, wmOwnerCookie, nullptr));
    Reply<xcb_get_selection_owner_reply_t> trayOwner(xcb_get_selection_owner_reply(c, trayOwnerCookie, nullptr));

    const std::array<AtomIndex, 12> perWindow
        = { wmClass, gtkApplicationId, kdeDesktopFile, netWmWindowType, netWmState, wmTransientFor, wmProtocols,
              netWmPid, gtkUniqueBusName, gtkApplicationObjectPath, netWmName, wmClientMachine };
    std::vector<std::array<xcb_get_property_cookie_t, 12>> propertyCookies(windows.size());
    for (std::size_t w = 0; w < windows.size(); ++w) {
        for (std::size_t p = 0; p < perWindow.size(); ++p) {
            propertyCookies[w][p] = requestProperty(c, windows[w], a[perWindow[p]]);
        }
    }
    // XRes client pids of the windows, the WM's check window and the selection owners.
    std::vector<xcb_window_t> pidWindows(windows.begin(), windows.end());
    const std::size_t sessionStart = pidWindows.size();
    if (!check.empty()) {
        pidWindows.push_back(check.front());
    }
    if (wmOwner && wmOwner->owner) {
        pidWindows.push_back(wmOwner->owner);
    }
    const std::size_t trayIndex = pidWindows.size();
    if (trayOwner && trayOwner->owner) {
        pidWindows.push_back(trayOwner->owner);
    }
    // Docked XEmbed icons: windows of other clients inside the tray host's own windows
    // (icewm, for one, docks them in its panel, not in the selection owner's window).
    std::vector<xcb_window_t> iconWindows;
    if (trayOwner && trayOwner->owner) {
        iconWindows = embeddedClientWindows(trayOwner->owner, windows);
    }
    const std::size_t iconStart = pidWindows.size();
    pidWindows.insert(pidWindows.end(), iconWindows.begin(), iconWindows.end());

    std::vector<pid_t> pids(pidWindows.size(), 0);
    if (hasRes_) {
        std::vector<xcb_res_query_client_ids_cookie_t> pidCookies;
        pidCookies.reserve(pidWindows.size());
        for (const xcb_window_t window : pidWindows) {
            xcb_res_client_id_spec_t clientId { window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID };
            pidCookies.push_back(xcb_res_query_client_ids(c, 1, &clientId));
        }
        for (std::size_t i = 0; i < pidCookies.size(); ++i) {
            Reply<xcb_res_query_client_ids_reply_t> reply(xcb_res_query_client_ids_reply(c, pidCookies[i], nullptr));
            if (!reply) {
                continue;
            }
            for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem > 0;
                 xcb_res_client_id_value_next(&it)) {
                [[maybe_unused]] const auto& [clientId, valueLength] = *it.data;
                if ((clientId.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0
                    && xcb_res_client_id_value_value_length(it.data) >= 1) {
                    pids[i] = static_cast<pid_t>(*xcb_res_client_id_value_value(it.data));
                }
            }
        }
    }

    for (std::size_t w = 0; w < windows.size(); ++w) {
        WindowRecord record;
        record.id = windows[w];
        std::array<Reply<xcb_get_property_reply_t>, 12> replies;
        for (std::size_t p = 0; p < perWindow.size(); ++p) {
            replies[p] = takeProperty(c, propertyCookies[w][p]);
        }
        const std::string wmClassText = propertyString(replies[0].get());
        const std::size_t nul = wmClassText.find('\0');
        record.wmInstance = wmClassText.substr(0, nul);
        if (nul != std::string::npos) {
            const std::string rest = wmClassText.substr(nul + 1);
            record.wmClass = rest.substr(0, rest.find('\0'));
        }
        record.gtkApplicationId = propertyString(replies[1].get());
        record.kdeDesktopFile = propertyString(replies[2].get());
        const auto types = propertyValues<xcb_atom_t>(replies[3].get());
        if (!types.empty()) {
            const xcb_atom_t type = types.front();
            record.type = type == a[typeNormal] ? WindowRecord::Type::normal
                : type == a[typeDialog]         ? WindowRecord::Type::dialog
                : type == a[typeDesktop]        ? WindowRecord::Type::desktop
                : type == a[typeDock]           ? WindowRecord::Type::dock
                                                : WindowRecord::Type::other;
        }
        const auto states = propertyValues<xcb_atom_t>(replies[4].get());
        record.skipTaskbar = std::find(states.begin(), states.end(), a[netWmStateSkipTaskbar]) != states.end();
        const auto transient = propertyValues<xcb_window_t>(replies[5].get());
        record.transientFor = transient.empty() ? 0 : transient.front();
        const auto protocols = propertyValues<xcb_atom_t>(replies[6].get());
        record.supportsDelete = std::find(protocols.begin(), protocols.end(), a[wmDeleteWindow]) != protocols.end();
        // _NET_WM_PID is set by the client and may lie or be from another pid namespace or
        // host: only a fallback when X-Resource cannot tell, for a client on this machine.
        const auto netPid = propertyValues<std::uint32_t>(replies[7].get());
        const std::string machine = propertyString(replies[11].get());
        record.pid = windowProcess(pids[w], netPid.empty() ? std::nullopt : std::optional(netPid.front()),
            machine.substr(0, machine.find('\0')), localHost_);
        record.gtkUniqueBusName = propertyString(replies[8].get());
        record.gtkApplicationObjectPath = propertyString(replies[9].get());
        record.title = propertyString(replies[10].get());
        snapshot.windows.push_back(std::move(record));
        const auto& added = snapshot.windows.back();
        if ((added.type == WindowRecord::Type::desktop || added.type == WindowRecord::Type::dock) && added.pid > 0) {
            snapshot.sessionPids.push_back(added.pid);
        }
    }
    for (std::size_t i = sessionStart; i < iconStart; ++i) {
        if (pids[i] > 0) {
            snapshot.sessionPids.push_back(pids[i]);
        }
    }
    const pid_t trayHost = trayIndex < iconStart ? pids[trayIndex] : 0;
    for (std::size_t i = iconStart; i < pids.size(); ++i) {
        if (pids[i] > 0 && pids[i] != trayHost
            && std::find(snapshot.trayIconPids.begin(), snapshot.trayIconPids.end(), pids[i])
                == snapshot.trayIconPids.end()) {
            snapshot.trayIconPids.push_back(pids[i]);
        }
    }
    // Replies were read synchronously: events that arrived meanwhile sit in xcb's queue,
    // where the socket notifier cannot see them.
    QMetaObject::invokeMethod(this, &X11WindowSource::handleEvents, Qt::QueuedConnection);
    return snapshot;
}

bool X11WindowSource::closeWindows(const std::vector<WindowRecord>& windows)
{
    if (!isConnected()) {
        return false;
    }
    std::vector<xcb_void_cookie_t> cookies;
    for (const auto& window : windows) {
        if (!window.supportsDelete) {
            continue;
        }
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window.id;
        message.type = atoms_->atom[wmProtocols];
        message.data.data32[0] = atoms_->atom[wmDeleteWindow];
        message.data.data32[1] = XCB_CURRENT_TIME;
        cookies.push_back(xcb_send_event_checked(
            connection_, 0, window.id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message)));
    }
    bool delivered = false;
    for (auto cookie : cookies) {
        // A window that vanished meanwhile answers BadWindow: that request reached no one.
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
            std::free(error);
        } else {
            delivered = true;
        }
    }
    return delivered;
}

ImageHandle X11WindowSource::windowIcon(std::uint32_t window)
{
    if (!isConnected() || qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return {};
    }
    auto reply
        = takeProperty(connection_, requestProperty(connection_, window, atoms_->atom[netWmIcon], maxPropertyLongs));
    const auto data = propertyValues<std::uint32_t>(reply.get());
    // Several images follow each other: width, height, then width * height ARGB pixels.
    std::size_t best = data.size();
    std::uint32_t bestSize = 0;
    for (std::size_t at = 0; at + 2 <= data.size();) {
        const std::uint64_t width = data[at];
        const std::uint64_t height = data[at + 1];
        if (width == 0 || height == 0 || width > 1024 || height > 1024 || at + 2 + width * height > data.size()) {
            break;
        }
        const auto size = static_cast<std::uint32_t>(std::min(width, height));
        const bool better = bestSize == 0 || (bestSize < 64 ? size > bestSize : (size >= 64 && size < bestSize));
        if (better) {
            best = at;
            bestSize = size;
        }
        at += 2 + static_cast<std::size_t>(width * height);
    }
    if (best >= data.size()) {
        return {};
    }
    const int width = static_cast<int>(data[best]);
    const int height = static_cast<int>(data[best + 1]);
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        std::memcpy(line, &data[best + 2 + static_cast<std::size_t>(y) * static_cast<std::size_t>(width)],
            static_cast<std::size_t>(width) * 4);
    }
    return QtImage::make(QIcon(QPixmap::fromImage(image)));
}

} // namespace corvane
