#include "linux/x11/x11_shortcut_backend.h"

#include "linux/x11/x11_connection.h"
#include "shortcuts/carbon_keys.h"

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace corvane {
namespace {

constexpr std::uint8_t badAccess = 10;

constexpr xcb_keysym_t keysymNumLock = 0xff7f;
constexpr xcb_keysym_t keysymAltL = 0xffe9;
constexpr xcb_keysym_t keysymAltR = 0xffea;
constexpr xcb_keysym_t keysymSuperL = 0xffeb;
constexpr xcb_keysym_t keysymSuperR = 0xffec;

struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T> using Owned = std::unique_ptr<T, FreeDeleter>;

} // namespace

std::unique_ptr<X11ShortcutBackend> X11ShortcutBackend::connectToDisplay()
{
    // The same bound as the window list's: a stopped server must not hold the start for ever.
    const X11Connection x11 = connectToX11Display(std::chrono::milliseconds(2000), "global shortcuts");
    if (!x11.connection) {
        return nullptr;
    }
    return std::unique_ptr<X11ShortcutBackend>(new X11ShortcutBackend(x11.connection, x11.screen));
}

X11ShortcutBackend::X11ShortcutBackend(xcb_connection_t* connection, int screen)
    : connection_(connection)
    , symbols_(xcb_key_symbols_alloc(connection))
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screen && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    root_ = screens.data->root;
    readModifierMasks();
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, &X11ShortcutBackend::handleEvents);
}

X11ShortcutBackend::~X11ShortcutBackend()
{
    notifier_.reset();
    for (auto& [name, grab] : grabs_) {
        ungrab(grab);
    }
    xcb_key_symbols_free(symbols_);
    xcb_disconnect(connection_);
}

void X11ShortcutBackend::setEvents(Events events)
{
    events_ = std::move(events);
}

ShortcutStatus X11ShortcutBackend::bind(const std::string& name, const std::optional<KeyCombination>& combination)
{
    if (auto found = grabs_.find(name); found != grabs_.end()) {
        ungrab(found->second);
        grabs_.erase(found);
    }
    if (!combination) {
        return {};
    }
    if (xcb_connection_has_error(connection_)) {
        return { ShortcutStatus::State::unavailable, "The connection to the X server was lost." };
    }
    Grab& created = grabs_[name];
    created.combination = *combination;
    const ShortcutStatus status = grab(created);
    scheduleQueuedEvents();
    return status;
}

std::vector<std::uint16_t> X11ShortcutBackend::lockCombinations() const
{
    std::vector<std::uint16_t> locks = { 0, XCB_MOD_MASK_LOCK };
    if (masks_.numLock != 0) {
        locks.push_back(masks_.numLock);
        locks.push_back(masks_.numLock | XCB_MOD_MASK_LOCK);
    }
    return locks;
}

ShortcutStatus X11ShortcutBackend::grab(Grab& grab)
{
    const CarbonKey* key = carbonKeyForCode(grab.combination.carbonKeyCode);
    if (!key) {
        return { ShortcutStatus::State::unavailable, "This key does not exist on this keyboard." };
    }
    const std::int64_t carbon = grab.combination.carbonModifiers;
    grab.modifiers = 0;
    grab.modifiers |= (carbon & carbon_modifiers::shift) ? XCB_MOD_MASK_SHIFT : 0;
    grab.modifiers |= (carbon & carbon_modifiers::control) ? XCB_MOD_MASK_CONTROL : 0;
    grab.modifiers |= (carbon & carbon_modifiers::option) ? masks_.alt : 0;
    grab.modifiers |= (carbon & carbon_modifiers::command) ? masks_.super : 0;

    grab.keycodes.clear();
    if (Owned<xcb_keycode_t> keycodes { xcb_key_symbols_get_keycode(symbols_, key->keysym) }) {
        for (const xcb_keycode_t* code = keycodes.get(); *code != XCB_NO_SYMBOL; ++code) {
            grab.keycodes.push_back(*code);
        }
    }
    if (grab.keycodes.empty()) {
        return { ShortcutStatus::State::unavailable, "The keyboard layout has no " + std::string(key->name) + " key." };
    }

    std::vector<xcb_void_cookie_t> cookies;
    for (const std::uint8_t keycode : grab.keycodes) {
        for (const std::uint16_t lock : lockCombinations()) {
            cookies.push_back(xcb_grab_key_checked(
                connection_, 1, root_, grab.modifiers | lock, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    bool taken = false;
    for (const xcb_void_cookie_t cookie : cookies) {
        if (Owned<xcb_generic_error_t> error { xcb_request_check(connection_, cookie) }) {
            taken = taken || error->error_code == badAccess;
            if (error->error_code != badAccess) {
                grab.held = true; // undo what was granted below
                ungrab(grab);
                return { ShortcutStatus::State::unavailable, "The X server refused the shortcut." };
            }
        }
    }
    grab.held = true;
    if (taken) {
        // Undo the lock states that were granted: half a shortcut would fire only with
        // Num Lock on, say. Ungrabbing releases only this client's own grabs.
        ungrab(grab);
        return { ShortcutStatus::State::conflict, shortcutText(grab.combination) };
    }
    return { ShortcutStatus::State::active, {} };
}

void X11ShortcutBackend::ungrab(Grab& grab)
{
    if (!grab.held) {
        return;
    }
    for (const std::uint8_t keycode : grab.keycodes) {
        for (const std::uint16_t lock : lockCombinations()) {
            xcb_ungrab_key(connection_, keycode, root_, grab.modifiers | lock);
        }
    }
    xcb_flush(connection_);
    grab.held = false;
    if (keyDown_ && std::find(grab.keycodes.begin(), grab.keycodes.end(), *keyDown_) != grab.keycodes.end()) {
        keyDown_.reset();
    }
}

void X11ShortcutBackend::readModifierMasks()
{
    masks_ = { XCB_MOD_MASK_1, XCB_MOD_MASK_4, 0 };
    Owned<xcb_get_modifier_mapping_reply_t> reply { xcb_get_modifier_mapping_reply(
        connection_, xcb_get_modifier_mapping(connection_), nullptr) };
    if (!reply) {
        return;
    }
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    Masks found;
    // Shift, Lock and Control are fixed; the five Mod bits are wherever the mapping puts them.
    for (int modifier = 3; modifier < 8; ++modifier) {
        const auto bit = static_cast<std::uint16_t>(1U << modifier);
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t keycode = keycodes[modifier * perModifier + i];
            if (keycode == XCB_NO_SYMBOL) {
                continue;
            }
            for (int column = 0; column < 4; ++column) {
                const xcb_keysym_t keysym = xcb_key_symbols_get_keysym(symbols_, keycode, column);
                if (keysym == keysymNumLock && !found.numLock) {
                    found.numLock = bit;
                } else if ((keysym == keysymAltL || keysym == keysymAltR) && !found.alt) {
                    found.alt = bit;
                } else if ((keysym == keysymSuperL || keysym == keysymSuperR) && !found.super) {
                    found.super = bit;
                }
            }
        }
    }
    masks_.numLock = found.numLock;
    masks_.alt = found.alt ? found.alt : masks_.alt;
    masks_.super = found.super ? found.super : masks_.super;
}

void X11ShortcutBackend::regrabAll()
{
    for (auto& [name, grab] : grabs_) {
        ungrab(grab);
    }
    readModifierMasks();
    for (auto& [name, grab] : grabs_) {
        const ShortcutStatus status = this->grab(grab);
        if (events_.statusChanged) {
            events_.statusChanged(name, status);
        }
    }
}

void X11ShortcutBackend::scheduleQueuedEvents()
{
    QTimer::singleShot(0, this, &X11ShortcutBackend::handleEvents);
}

void X11ShortcutBackend::handleEvents()
{
    // Collected first: a handler or a regrab waits for replies on this connection, and the
    // events read meanwhile wait in xcb's queue, which the next round takes.
    std::vector<Owned<xcb_generic_event_t>> pending;
    do {
        pending.clear();
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            pending.emplace_back(event);
        }
        for (const auto& event : pending) {
            handleEvent(event.get());
        }
    } while (!pending.empty());
    if (xcb_connection_has_error(connection_)) {
        notifier_->setEnabled(false);
    }
}

void X11ShortcutBackend::handleEvent(const void* generic)
{
    const auto& event = *static_cast<const xcb_generic_event_t*>(generic);
    switch (event.response_type & 0x7f) {
    case XCB_KEY_PRESS: {
        const auto& press = reinterpret_cast<const xcb_key_press_event_t&>(event);
        const bool repeat
            = keyDown_ == press.detail || (releasedAt_.count(press.detail) && releasedAt_[press.detail] == press.time);
        keyDown_ = press.detail;
        if (repeat) {
            return;
        }
        const std::uint16_t relevant = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | masks_.alt | masks_.super;
        for (const auto& [name, grab] : grabs_) {
            if (grab.held && (press.state & relevant) == grab.modifiers
                && std::find(grab.keycodes.begin(), grab.keycodes.end(), press.detail) != grab.keycodes.end()) {
                if (events_.pressed) {
                    const std::string fired = name; // the handler may rebind
                    events_.pressed(fired);
                }
                return;
            }
        }
        return;
    }
    case XCB_KEY_RELEASE: {
        const auto& release = reinterpret_cast<const xcb_key_release_event_t&>(event);
        if (keyDown_ == release.detail) {
            keyDown_.reset();
        }
        releasedAt_[release.detail] = release.time;
        return;
    }
    case XCB_MAPPING_NOTIFY: {
        auto& mapping
            = const_cast<xcb_mapping_notify_event_t&>(reinterpret_cast<const xcb_mapping_notify_event_t&>(event));
        if (mapping.request == XCB_MAPPING_POINTER) {
            return;
        }
        xcb_refresh_keyboard_mapping(symbols_, &mapping);
        regrabAll();
        return;
    }
    default: return;
    }
}

} // namespace corvane
