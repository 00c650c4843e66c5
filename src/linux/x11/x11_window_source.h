#pragma once

#include "core/image.h"
#include "linux/x11/window_record.h"
#include "linux/x11/window_source.h"

#include <QObject>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

struct xcb_connection_t;
struct xcb_property_notify_event_t;
class QSocketNotifier;

namespace corvane {

// The window layer over an xcb connection of its own to $DISPLAY. Its own connection keeps
// it independent of the Qt platform (it works under offscreen too) and its event mask on the
// root window separate from Qt's: X keeps one mask per client, so nothing Qt selected is
// replaced. Replies are awaited synchronously but pipelined, so a snapshot costs a few round
// trips whatever the number of windows. Under a window manager that keeps no
// _NET_CLIENT_LIST (Weston's XWM), the clients are found among the root's children and the
// windows the manager framed them in, and their mapping is followed instead.
class X11WindowSource final : public WindowSource {
    Q_OBJECT

public:
    // Null when $DISPLAY is unset or the server cannot be reached, or does not answer within
    // connectTimeout (stderr then says so).
    static std::unique_ptr<X11WindowSource> connectToDisplay(
        std::chrono::milliseconds connectTimeout = std::chrono::milliseconds(2000));
    ~X11WindowSource() override;
    Q_DISABLE_COPY_MOVE(X11WindowSource)

    // Rereads the window list and the session's selections.
    X11Snapshot read();
    // The window list as it changed since previous (a snapshot of this source): only windows
    // new since then are asked about, in one round trip besides the root's; the session's pids
    // and docked icons stay as previous found them. For the event path; read() sees everything.
    X11Snapshot readChanged(const X11Snapshot& previous);
    // read()'s windows.
    [[nodiscard]] std::vector<WindowRecord> windows() override;
    [[nodiscard]] std::uint32_t activeWindow() override { return readActiveWindow(); }
    // False once the server connection broke.
    [[nodiscard]] bool isConnected() const override;
    [[nodiscard]] WindowRecord::Origin origin() const override { return WindowRecord::Origin::x11; }

    // WM_DELETE_WINDOW to every X11 window of these that lists it in WM_PROTOCOLS; true when
    // at least one was sent to a live window.
    bool closeWindows(const std::vector<WindowRecord>& windows) override;
    // _NET_WM_PING to a window that lists it; the answer comes as pingAnswered, and only while
    // answers are wanted.
    void ping(std::uint32_t window);
    void setPingAnswersWanted(bool wanted);
    // While unwanted, a change of the active window is neither read nor signalled: nobody
    // follows it, and reading it is a round trip. Wanted from the start.
    void setActiveWindowWanted(bool wanted) { activeWindowWanted_ = wanted; }
    // The pid of the client that made the window (X-Resource), in one round trip; 0 when the
    // server cannot say.
    pid_t windowPid(std::uint32_t window);
    // The _NET_WM_ICON of a window, best size near 64 px; null when it has none.
    ImageHandle windowIcon(std::uint32_t window);

    // windowsChanged: _NET_CLIENT_LIST changed (windows were mapped or went away), or, under a
    // window manager that keeps no such list, the root's children did.
    // activeWindowChanged: _NET_ACTIVE_WINDOW changed; read at once, in one round trip.

Q_SIGNALS:
    // A window answered a ping.
    void pingAnswered(std::uint32_t window);

private:
    X11WindowSource(xcb_connection_t* connection, int screen);
    void handleEvents();
    class QtRootEvents;
    // Qt's own connection is to this display and selects the root's property changes.
    [[nodiscard]] bool qtConnectionWatchesRoot() const;
    void propertyChanged(const xcb_property_notify_event_t& notify);
    // Follows the root's substructure while windows come from its children.
    void followChildren(bool follow);
    std::uint32_t readActiveWindow();
    // Windows of other clients nested in the windows of hostWindow's client, except managed.
    std::vector<std::uint32_t> embeddedClientWindows(
        std::uint32_t hostWindow, const std::vector<std::uint32_t>& managed);

    struct Atoms;
    xcb_connection_t* connection_;
    std::uint32_t root_ = 0;
    int screen_ = 0;
    std::unique_ptr<Atoms> atoms_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<QtRootEvents> qtEvents_; // null: the changes come on this connection
    bool hasRes_ = false;
    std::uint32_t rootMask_ = 0; // the root's event mask but for the ping answers
    bool followsChildren_ = false; // no _NET_CLIENT_LIST: the root's children are followed
    bool activeWindowWanted_ = true;
    std::string localHost_; // gethostname: what a local client's WM_CLIENT_MACHINE says
};

} // namespace corvane
