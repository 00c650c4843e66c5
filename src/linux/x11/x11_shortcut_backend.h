#pragma once

#include "shortcuts/shortcut_backend.h"

#include <QObject>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;
struct _XCBKeySymbols;
class QSocketNotifier;

namespace corvane {

// Global shortcuts as passive key grabs on the X root window, over an xcb connection of its
// own read through a socket notifier on the GUI thread. Its own connection lets each grab's
// BadAccess be read synchronously (xcb_request_check) without racing Qt's event reader
// thread for replies and events, and keeps the root's key events out of Qt's dispatch; it
// also works whatever Qt's platform is.
//
// Each combination is grabbed once per lock state (none, Caps Lock, Num Lock, both; the Num
// Lock bit read from the modifier mapping), on every keycode that carries its keysym, and
// matched on Shift, Ctrl, Alt and Super only. Key-down only; a held combination fires once,
// with or without detectable autorepeat. Grabs follow keyboard mapping changes.
class X11ShortcutBackend final : public QObject, public ShortcutBackend {
public:
    // Null when $DISPLAY is unset or the server cannot be reached.
    static std::unique_ptr<X11ShortcutBackend> connectToDisplay();
    ~X11ShortcutBackend() override;
    Q_DISABLE_COPY_MOVE(X11ShortcutBackend)

    void setEvents(Events events) override;
    ShortcutStatus bind(const std::string& name, const std::optional<KeyCombination>& combination) override;

private:
    struct Grab {
        KeyCombination combination;
        std::uint16_t modifiers = 0;
        std::vector<std::uint8_t> keycodes;
        bool held = false;
    };
    struct Masks {
        std::uint16_t alt = 0;
        std::uint16_t super = 0;
        std::uint16_t numLock = 0;
    };

    X11ShortcutBackend(xcb_connection_t* connection, int screen);
    ShortcutStatus grab(Grab& grab);
    void ungrab(Grab& grab);
    std::vector<std::uint16_t> lockCombinations() const;
    void readModifierMasks();
    void regrabAll();
    void handleEvents();
    // One xcb_generic_event_t (an anonymous struct in xcb's header, so not declarable here).
    void handleEvent(const void* event);
    // Events read into xcb's queue while waiting for a reply reach no socket notification.
    void scheduleQueuedEvents();

    xcb_connection_t* connection_;
    std::uint32_t root_ = 0;
    _XCBKeySymbols* symbols_ = nullptr;
    Masks masks_;
    std::map<std::string, Grab> grabs_;
    Events events_;
    std::unique_ptr<QSocketNotifier> notifier_;
    // Autorepeat: the grabbed key now down, and when each key was last released (a repeat
    // without detectable autorepeat is a release and a press with one timestamp).
    std::optional<std::uint8_t> keyDown_;
    std::map<std::uint8_t, std::uint32_t> releasedAt_;
};

} // namespace corvane
