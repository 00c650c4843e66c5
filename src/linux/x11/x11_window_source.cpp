#include "linux/x11/x11_window_source.h"

#include "linux/x11/window_process.h"
#include "linux/x11/x11_connection.h"
#include "qt/qt_image.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QSocketNotifier>
#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>
#include <xcb/res.h>
#include <xcb/xcb.h>

namespace corvane {

namespace {

// A Latin-1 text (X11's STRING type) as UTF-8.
std::string latin1ToUtf8(const std::string& latin1)
{
    std::string out;
    out.reserve(latin1.size());
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

template <typename T> struct FreeDeleter {
    void operator()(T* pointer) const { std::free(pointer); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

constexpr std::uint32_t maxPropertyLongs = 1 << 20; // 4 MiB: bounds a hostile _NET_WM_ICON

const std::array<const char*, 29> atomNames = { "_NET_CLIENT_LIST", "_NET_ACTIVE_WINDOW", "WM_CLASS",
    "_GTK_APPLICATION_ID", "_KDE_NET_WM_DESKTOP_FILE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "WM_TRANSIENT_FOR",
    "WM_PROTOCOLS", "_NET_WM_PID", "_GTK_UNIQUE_BUS_NAME", "_GTK_APPLICATION_OBJECT_PATH", "_NET_WM_NAME",
    "WM_DELETE_WINDOW", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_DOCK", "_NET_SUPPORTING_WM_CHECK", "WM_S0",
    "_NET_SYSTEM_TRAY_S0", "_NET_WM_ICON", "UTF8_STRING", "WM_NAME", "_NET_WM_WINDOW_TYPE_SPLASH",
    "_NET_WM_WINDOW_TYPE_UTILITY", "WM_CLIENT_MACHINE", "_NET_WM_PING" };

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
    netWmPing,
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

// WM_CLASS: instance and class. It is STRING, which X11 defines as Latin-1.
std::pair<std::string, std::string> wmClassOf(xcb_get_property_reply_t* reply)
{
    const std::string text = latin1ToUtf8(propertyString(reply));
    const std::size_t nul = text.find('\0');
    if (nul == std::string::npos) {
        return { text, {} };
    }
    const std::string rest = text.substr(nul + 1);
    return { text.substr(0, nul), rest.substr(0, rest.find('\0')) };
}

template <typename T> std::vector<T> propertyValues(xcb_get_property_reply_t* reply)
{
    if (!reply || reply->format != 32) {
        return {};
    }
    const auto* data = static_cast<const T*>(xcb_get_property_value(reply));
    return std::vector<T>(data, data + xcb_get_property_value_length(reply) / 4);
}

using AtomTable = std::array<xcb_atom_t, atomCount>;

// The properties read from each managed window, in the order they are asked for.
namespace property {
enum Index : std::size_t {
    wmClass,
    gtkApplicationId,
    kdeDesktopFile,
    windowType,
    state,
    transientFor,
    protocols,
    netWmPid,
    gtkUniqueBusName,
    gtkApplicationObjectPath,
    netWmName,
    clientMachine,
    count
};
} // namespace property

constexpr std::array<AtomIndex, property::count> windowPropertyAtoms
    = { wmClass, gtkApplicationId, kdeDesktopFile, netWmWindowType, netWmState, wmTransientFor, wmProtocols, netWmPid,
          gtkUniqueBusName, gtkApplicationObjectPath, netWmName, wmClientMachine };

using WindowPropertyCookies = std::array<xcb_get_property_cookie_t, property::count>;

// What the root window and the session's selections say.
struct RootState {
    std::vector<xcb_window_t> windows; // _NET_CLIENT_LIST
    xcb_window_t activeWindow = 0;
    std::optional<xcb_window_t> wmCheckWindow; // _NET_SUPPORTING_WM_CHECK
    xcb_window_t wmOwner = 0; // WM_Sn; 0 none
    xcb_window_t trayOwner = 0; // _NET_SYSTEM_TRAY_Sn; 0 none
    // A window manager runs but keeps no _NET_CLIENT_LIST: windows came from the root's children.
    bool fromChildren = false;
};

std::vector<xcb_window_t> queryChildren(
    xcb_connection_t* c, const std::vector<xcb_window_t>& parents, std::vector<std::vector<xcb_window_t>>& children)
{
    std::vector<xcb_query_tree_cookie_t> cookies;
    cookies.reserve(parents.size());
    for (const xcb_window_t parent : parents) {
        cookies.push_back(xcb_query_tree(c, parent));
    }
    std::vector<xcb_window_t> all;
    children.assign(parents.size(), {});
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, cookies[i], nullptr));
        if (!tree) {
            continue;
        }
        const xcb_window_t* first = xcb_query_tree_children(tree.get());
        children[i].assign(first, first + xcb_query_tree_children_length(tree.get()));
        all.insert(all.end(), children[i].begin(), children[i].end());
    }
    return all;
}

// Of these windows, the mapped ones that name their client (WM_CLASS or _NET_WM_PID).
std::vector<bool> mappedClients(xcb_connection_t* c, const AtomTable& a, const std::vector<xcb_window_t>& windows)
{
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_property_cookie_t> classes;
    std::vector<xcb_get_property_cookie_t> pids;
    for (const xcb_window_t window : windows) {
        attributes.push_back(xcb_get_window_attributes(c, window));
        classes.push_back(requestProperty(c, window, XCB_ATOM_WM_CLASS, 64));
        pids.push_back(requestProperty(c, window, a[netWmPid], 1));
    }
    std::vector<bool> clients(windows.size(), false);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        Reply<xcb_get_window_attributes_reply_t> attribute(xcb_get_window_attributes_reply(c, attributes[i], nullptr));
        auto wmClass = takeProperty(c, classes[i]);
        auto pid = takeProperty(c, pids[i]);
        const bool named = (wmClass && wmClass->type != XCB_ATOM_NONE) || (pid && pid->type != XCB_ATOM_NONE);
        clients[i] = named && attribute && attribute->map_state == XCB_MAP_STATE_VIEWABLE
            && attribute->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT && !attribute->override_redirect;
    }
    return clients;
}

// The client windows under a manager that lists none: each a child of the root, or a child of
// the frame the manager put it in, in stacking order. A few round trips, each pipelined.
std::vector<xcb_window_t> framedClientWindows(xcb_connection_t* c, xcb_window_t root, const AtomTable& a)
{
    std::vector<std::vector<xcb_window_t>> byParent;
    const std::vector<xcb_window_t> top = queryChildren(c, { root }, byParent);
    const std::vector<bool> topClients = mappedClients(c, a, top);
    std::vector<xcb_window_t> frames;
    for (std::size_t i = 0; i < top.size(); ++i) {
        if (!topClients[i]) {
            frames.push_back(top[i]);
        }
    }
    std::vector<std::vector<xcb_window_t>> framed;
    const std::vector<xcb_window_t> inner = queryChildren(c, frames, framed);
    const std::vector<bool> innerClients = mappedClients(c, a, inner);
    std::unordered_set<xcb_window_t> innerClientSet;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        if (innerClients[i]) {
            innerClientSet.insert(inner[i]);
        }
    }
    std::vector<xcb_window_t> clients;
    std::size_t frame = 0;
    for (std::size_t i = 0; i < top.size(); ++i) {
        if (topClients[i]) {
            clients.push_back(top[i]);
            continue;
        }
        for (const xcb_window_t child : framed[frame++]) {
            if (innerClientSet.contains(child)) {
                clients.push_back(child);
            }
        }
    }
    return clients;
}

RootState readRootState(xcb_connection_t* c, xcb_window_t root, const AtomTable& a)
{
    auto listCookie = requestProperty(c, root, a[netClientList], 65536);
    auto activeCookie = requestProperty(c, root, a[netActiveWindow], 1);
    auto checkCookie = requestProperty(c, root, a[netSupportingWmCheck], 1);
    auto wmOwnerCookie = xcb_get_selection_owner(c, a[wmS0]);
    auto trayOwnerCookie = xcb_get_selection_owner(c, a[netSystemTrayS0]);

    RootState state;
    auto list = takeProperty(c, listCookie);
    const bool listMissing = !list || list->type == XCB_ATOM_NONE;
    state.windows = propertyValues<xcb_window_t>(list.get());
    const auto active = propertyValues<xcb_window_t>(takeProperty(c, activeCookie).get());
    state.activeWindow = active.empty() ? 0 : active.front();
    const auto check = propertyValues<xcb_window_t>(takeProperty(c, checkCookie).get());
    if (!check.empty()) {
        state.wmCheckWindow = check.front();
    }
    Reply<xcb_get_selection_owner_reply_t> wmOwner(xcb_get_selection_owner_reply(c, wmOwnerCookie, nullptr));
    state.wmOwner = wmOwner ? wmOwner->owner : 0;
    Reply<xcb_get_selection_owner_reply_t> trayOwner(xcb_get_selection_owner_reply(c, trayOwnerCookie, nullptr));
    state.trayOwner = trayOwner ? trayOwner->owner : 0;
    // Without a window manager nothing is managed; with one that keeps no list, its clients
    // are still the windows it shows.
    if (listMissing && (state.wmOwner != 0 || state.wmCheckWindow)) {
        state.windows = framedClientWindows(c, root, a);
        state.fromChildren = true;
    }
    return state;
}

std::vector<WindowPropertyCookies> requestWindowProperties(
    xcb_connection_t* c, const AtomTable& a, const std::vector<xcb_window_t>& windows)
{
    std::vector<WindowPropertyCookies> cookies(windows.size());
    for (std::size_t w = 0; w < windows.size(); ++w) {
        for (std::size_t p = 0; p < property::count; ++p) {
            cookies[w][p] = requestProperty(c, windows[w], a[windowPropertyAtoms[p]]);
        }
    }
    return cookies;
}

// The windows whose X-Resource client pid is asked for, in this order: the managed windows,
// the session's own (the WM's check window and the selection owners), then docked icons.
struct PidWindows {
    std::vector<xcb_window_t> windows;
    std::size_t sessionStart = 0;
    std::size_t trayOwnerAt = 0; // equals iconStart when there is no tray owner
    std::size_t iconStart = 0;
};

PidWindows sessionPidWindows(const RootState& root)
{
    PidWindows pidWindows;
    pidWindows.windows = root.windows;
    pidWindows.sessionStart = pidWindows.windows.size();
    if (root.wmCheckWindow) {
        pidWindows.windows.push_back(*root.wmCheckWindow);
    }
    if (root.wmOwner != 0) {
        pidWindows.windows.push_back(root.wmOwner);
    }
    pidWindows.trayOwnerAt = pidWindows.windows.size();
    if (root.trayOwner != 0) {
        pidWindows.windows.push_back(root.trayOwner);
    }
    pidWindows.iconStart = pidWindows.windows.size();
    return pidWindows;
}

// The X-Resource client pid of each window; 0 where the server cannot tell.
std::vector<pid_t> clientPids(xcb_connection_t* c, const std::vector<xcb_window_t>& windows)
{
    std::vector<xcb_res_query_client_ids_cookie_t> cookies;
    cookies.reserve(windows.size());
    for (const xcb_window_t window : windows) {
        xcb_res_client_id_spec_t clientId { window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID };
        cookies.push_back(xcb_res_query_client_ids(c, 1, &clientId));
    }
    std::vector<pid_t> pids(windows.size(), 0);
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        Reply<xcb_res_query_client_ids_reply_t> reply(xcb_res_query_client_ids_reply(c, cookies[i], nullptr));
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
    return pids;
}

WindowRecord::Type windowType(xcb_get_property_reply_t* reply, const AtomTable& a, WindowRecord::Type absent)
{
    const auto types = propertyValues<xcb_atom_t>(reply);
    if (types.empty()) {
        return absent;
    }
    const xcb_atom_t type = types.front();
    return type == a[typeNormal] ? WindowRecord::Type::normal
        : type == a[typeDialog]  ? WindowRecord::Type::dialog
        : type == a[typeDesktop] ? WindowRecord::Type::desktop
        : type == a[typeDock]    ? WindowRecord::Type::dock
                                 : WindowRecord::Type::other;
}

template <typename T> bool propertyContains(xcb_get_property_reply_t* reply, T value)
{
    const auto values = propertyValues<T>(reply);
    return std::find(values.begin(), values.end(), value) != values.end();
}

// resPid: the X-Resource client pid of the window, 0 when unknown.
WindowRecord readWindowRecord(xcb_connection_t* c, const AtomTable& a, xcb_window_t window,
    const WindowPropertyCookies& cookies, pid_t resPid, const std::string& localHost)
{
    std::array<Reply<xcb_get_property_reply_t>, property::count> replies;
    for (std::size_t p = 0; p < property::count; ++p) {
        replies[p] = takeProperty(c, cookies[p]);
    }
    const auto reply = [&replies](property::Index index) { return replies[index].get(); };

    WindowRecord record;
    record.id = window;
    std::tie(record.wmInstance, record.wmClass) = wmClassOf(reply(property::wmClass));
    record.gtkApplicationId = propertyString(reply(property::gtkApplicationId));
    record.kdeDesktopFile = propertyString(reply(property::kdeDesktopFile));
    record.type = windowType(reply(property::windowType), a, record.type);
    record.skipTaskbar = propertyContains<xcb_atom_t>(reply(property::state), a[netWmStateSkipTaskbar]);
    const auto transient = propertyValues<xcb_window_t>(reply(property::transientFor));
    record.transientFor = transient.empty() ? 0 : transient.front();
    record.supportsDelete = propertyContains<xcb_atom_t>(reply(property::protocols), a[wmDeleteWindow]);
    record.supportsPing = propertyContains<xcb_atom_t>(reply(property::protocols), a[netWmPing]);
    // _NET_WM_PID is set by the client and may lie or be from another pid namespace or
    // host: only a fallback when X-Resource cannot tell, for a client on this machine.
    const auto netPid = propertyValues<std::uint32_t>(reply(property::netWmPid));
    const std::string machine = propertyString(reply(property::clientMachine));
    record.pid = windowProcess(resPid, netPid.empty() ? std::nullopt : std::optional(netPid.front()),
        machine.substr(0, machine.find('\0')), localHost);
    record.gtkUniqueBusName = propertyString(reply(property::gtkUniqueBusName));
    record.gtkApplicationObjectPath = propertyString(reply(property::gtkApplicationObjectPath));
    record.title = propertyString(reply(property::netWmName));
    return record;
}

// The owners of the session's own windows, and the owners of docked icons other than the
// tray host.
void addSessionAndTrayIconPids(const PidWindows& pidWindows, const std::vector<pid_t>& pids, X11Snapshot& snapshot)
{
    for (std::size_t i = pidWindows.sessionStart; i < pidWindows.iconStart; ++i) {
        if (pids[i] > 0) {
            snapshot.sessionPids.push_back(pids[i]);
        }
    }
    const pid_t trayHost = pidWindows.trayOwnerAt < pidWindows.iconStart ? pids[pidWindows.trayOwnerAt] : 0;
    for (std::size_t i = pidWindows.iconStart; i < pids.size(); ++i) {
        if (pids[i] > 0 && pids[i] != trayHost
            && std::find(snapshot.trayIconPids.begin(), snapshot.trayIconPids.end(), pids[i])
                == snapshot.trayIconPids.end()) {
            snapshot.trayIconPids.push_back(pids[i]);
        }
    }
}

} // namespace

struct X11WindowSource::Atoms {
    AtomTable atom {};
};

std::unique_ptr<X11WindowSource> X11WindowSource::connectToDisplay(std::chrono::milliseconds connectTimeout)
{
    const X11Connection x11 = connectToX11Display(connectTimeout, "windows");
    if (!x11.connection) {
        return nullptr;
    }
    return std::unique_ptr<X11WindowSource>(new X11WindowSource(x11.connection, x11.screen));
}

// Root property changes as Qt's connection receives them.
class X11WindowSource::QtRootEvents final : public QAbstractNativeEventFilter {
public:
    explicit QtRootEvents(X11WindowSource& source)
        : source_(source)
    {
    }
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType == "xcb_generic_event_t") {
            const auto* event = static_cast<const xcb_generic_event_t*>(message);
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                source_.propertyChanged(*reinterpret_cast<const xcb_property_notify_event_t*>(event));
            }
        }
        return false; // Qt handles the event as ever
    }

private:
    X11WindowSource& source_;
};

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
    // Where Qt's own connection to the same display gets the root's property changes already,
    // they are taken from there: the same events on a second connection woke the program
    // twice for every window opened or closed.
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, root_), nullptr));
    rootMask_ = attributes ? attributes->your_event_mask : 0;
    if (qtConnectionWatchesRoot()) {
        qtEvents_ = std::make_unique<QtRootEvents>(*this);
        QCoreApplication::instance()->installNativeEventFilter(qtEvents_.get());
    } else {
        rootMask_ |= XCB_EVENT_MASK_PROPERTY_CHANGE;
    }
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &rootMask_);
    xcb_flush(connection_);

    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, &X11WindowSource::handleEvents);
}

bool X11WindowSource::qtConnectionWatchesRoot() const
{
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (gui == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return false;
    }
    auto* x11 = gui->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* qt = x11 ? x11->connection() : nullptr;
    if (qt == nullptr || xcb_connection_has_error(qt) != 0) {
        return false;
    }
    // The same server: Qt and this source both connect to $DISPLAY, and see the same root.
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(qt));
    for (int i = 0; i < screen_ && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0 || screens.data->root != root_) {
        return false;
    }
    Reply<xcb_get_window_attributes_reply_t> qtAttributes(
        xcb_get_window_attributes_reply(qt, xcb_get_window_attributes(qt, root_), nullptr));
    return qtAttributes && (qtAttributes->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE) != 0;
}

void X11WindowSource::propertyChanged(const xcb_property_notify_event_t& notify)
{
    if (notify.window != root_) {
        return;
    }
    if (notify.atom == atoms_->atom[netClientList]) {
        emit windowsChanged();
    } else if (notify.atom == atoms_->atom[netActiveWindow] && activeWindowWanted_) {
        emit activeWindowChanged(readActiveWindow());
    }
}

X11WindowSource::~X11WindowSource()
{
    if (qtEvents_ && QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(qtEvents_.get());
    }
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
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            // A client answers a ping by sending it back to the root window.
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (message->format == 32 && message->type == atoms_->atom[wmProtocols]
                && message->data.data32[0] == atoms_->atom[netWmPing]) {
                emit pingAnswered(message->data.data32[2]);
            }
        } else if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (notify->window == root_ && notify->atom == atoms_->atom[netClientList]) {
                listChanged = true;
            } else if (notify->window == root_ && notify->atom == atoms_->atom[netActiveWindow]) {
                activeChanged = true;
            }
        } else if (followsChildren_) {
            // The root's substructure: a frame or client mapped, unmapped, gone or reparented.
            switch (event->response_type & 0x7f) {
            case XCB_MAP_NOTIFY:
            case XCB_UNMAP_NOTIFY:
            case XCB_DESTROY_NOTIFY:
            case XCB_REPARENT_NOTIFY: listChanged = true; break;
            default: break;
            }
        }
        std::free(event);
    }
    if (!isConnected()) {
        notifier_->setEnabled(false);
    }
    if (listChanged) {
        emit windowsChanged();
    }
    if (activeChanged && activeWindowWanted_) {
        emit activeWindowChanged(readActiveWindow());
    }
}

std::uint32_t X11WindowSource::readActiveWindow()
{
    if (!isConnected()) {
        return 0;
    }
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
    const RootState root = readRootState(connection_, root_, atoms_->atom);
    followChildren(root.fromChildren);
    snapshot.activeWindow = root.activeWindow;
    // Every window's properties are asked for before any answer is read, the client pids
    // likewise: a snapshot costs a few round trips whatever the number of windows.
    const auto propertyCookies = requestWindowProperties(connection_, atoms_->atom, root.windows);
    PidWindows pidWindows = sessionPidWindows(root);
    // Docked XEmbed icons: windows of other clients inside the tray host's own windows
    // (icewm, for one, docks them in its panel, not in the selection owner's window).
    if (root.trayOwner != 0) {
        const auto icons = embeddedClientWindows(root.trayOwner, root.windows);
        pidWindows.windows.insert(pidWindows.windows.end(), icons.begin(), icons.end());
    }
    const std::vector<pid_t> pids
        = hasRes_ ? clientPids(connection_, pidWindows.windows) : std::vector<pid_t>(pidWindows.windows.size(), 0);

    for (std::size_t w = 0; w < root.windows.size(); ++w) {
        snapshot.windows.push_back(
            readWindowRecord(connection_, atoms_->atom, root.windows[w], propertyCookies[w], pids[w], localHost_));
        const auto& added = snapshot.windows.back();
        if ((added.type == WindowRecord::Type::desktop || added.type == WindowRecord::Type::dock) && added.pid > 0) {
            snapshot.sessionPids.push_back(added.pid);
        }
    }
    addSessionAndTrayIconPids(pidWindows, pids, snapshot);
    // A docked icon's class names a tray app that declares nothing else.
    std::vector<std::pair<pid_t, xcb_get_property_cookie_t>> iconClassCookies;
    for (std::size_t i = pidWindows.iconStart; i < pidWindows.windows.size(); ++i) {
        if (pids[i] > 0 && !snapshot.trayIconClasses.contains(pids[i])) {
            iconClassCookies.emplace_back(
                pids[i], requestProperty(connection_, pidWindows.windows[i], XCB_ATOM_WM_CLASS, 64));
        }
    }
    for (const auto& [pid, cookie] : iconClassCookies) {
        std::string wmClass = wmClassOf(takeProperty(connection_, cookie).get()).second;
        if (!wmClass.empty()) {
            snapshot.trayIconClasses.try_emplace(pid, std::move(wmClass));
        }
    }
    // Replies were read synchronously: events that arrived meanwhile sit in xcb's queue,
    // where the socket notifier cannot see them.
    QMetaObject::invokeMethod(this, &X11WindowSource::handleEvents, Qt::QueuedConnection);
    return snapshot;
}

std::vector<WindowRecord> X11WindowSource::windows()
{
    return read().windows;
}

void X11WindowSource::followChildren(bool follow)
{
    if (follow == followsChildren_ || !isConnected()) {
        return;
    }
    followsChildren_ = follow;
    if (follow) {
        rootMask_ |= XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    } else {
        rootMask_ &= ~std::uint32_t { XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY };
    }
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &rootMask_);
    xcb_flush(connection_);
}

void X11WindowSource::setPingAnswersWanted(bool wanted)
{
    if (!isConnected()) {
        return;
    }
    // The answers reach the root window's substructure listeners; the many other events that
    // brings are wanted only while someone waits for answers.
    const std::uint32_t mask = wanted ? rootMask_ | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY : rootMask_;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
}

void X11WindowSource::ping(std::uint32_t window)
{
    if (!isConnected()) {
        return;
    }
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atoms_->atom[wmProtocols];
    message.data.data32[0] = atoms_->atom[netWmPing];
    message.data.data32[1] = XCB_CURRENT_TIME;
    message.data.data32[2] = window;
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
}

X11Snapshot X11WindowSource::readChanged(const X11Snapshot& previous)
{
    if (!isConnected()) {
        return {};
    }
    const RootState root = readRootState(connection_, root_, atoms_->atom);
    followChildren(root.fromChildren);
    std::unordered_map<std::uint32_t, const WindowRecord*> known;
    known.reserve(previous.windows.size());
    for (const auto& record : previous.windows) {
        known.emplace(record.id, &record);
    }
    std::vector<xcb_window_t> added;
    for (const xcb_window_t window : root.windows) {
        if (!known.contains(window)) {
            added.push_back(window);
        }
    }
    // Properties and client pids of the new windows all go out before any answer is read.
    const auto propertyCookies = requestWindowProperties(connection_, atoms_->atom, added);
    const std::vector<pid_t> pids = hasRes_ ? clientPids(connection_, added) : std::vector<pid_t>(added.size(), 0);
    std::unordered_map<std::uint32_t, WindowRecord> fresh;
    for (std::size_t w = 0; w < added.size(); ++w) {
        fresh.emplace(
            added[w], readWindowRecord(connection_, atoms_->atom, added[w], propertyCookies[w], pids[w], localHost_));
    }
    X11Snapshot snapshot;
    snapshot.activeWindow = root.activeWindow;
    snapshot.sessionPids = previous.sessionPids;
    snapshot.trayIconPids = previous.trayIconPids;
    snapshot.trayIconClasses = previous.trayIconClasses;
    snapshot.windows.reserve(root.windows.size());
    for (const xcb_window_t window : root.windows) {
        if (const auto found = fresh.find(window); found != fresh.end()) {
            const auto& record = found->second;
            if ((record.type == WindowRecord::Type::desktop || record.type == WindowRecord::Type::dock)
                && record.pid > 0) {
                snapshot.sessionPids.push_back(record.pid);
            }
            snapshot.windows.push_back(record);
        } else {
            snapshot.windows.push_back(*known.at(window));
        }
    }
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
        if (!window.supportsDelete || window.origin != WindowRecord::Origin::x11) {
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

pid_t X11WindowSource::windowPid(std::uint32_t window)
{
    if (!hasRes_ || !isConnected()) {
        return 0;
    }
    return clientPids(connection_, { window }).front();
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
