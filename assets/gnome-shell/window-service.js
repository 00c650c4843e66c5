// Lists the session's windows to Corvane, closes one on its request, puts its popup at its
// indicator and opens it on a single click there: what a Wayland client cannot learn or do by
// itself under GNOME Shell. Only the owner of Corvane's bus name is answered, the signals go to
// it alone, and only its own item in the top bar is touched.

const BUS_NAME = '@CORVANE_APP_ID@';
const OBJECT_PATH = '/io/github/corvane/Corvane/Shell';
const INTERFACE_NAME = 'io.github.corvane.Corvane.Shell1';
const INTERFACE_XML = `<node>
  <interface name="${INTERFACE_NAME}">
    <method name="Version"><arg type="u" direction="out"/></method>
    <method name="GetWindows"><arg type="a(tussb)" direction="out"/></method>
    <method name="Close"><arg type="t" direction="in"/><arg type="b" direction="out"/></method>
    <method name="PlacePopup">
      <arg type="i" direction="in"/><arg type="i" direction="in"/><arg type="b" direction="out"/>
    </method>
    <signal name="WindowsChanged"/>
    <signal name="FocusChanged"><arg type="t"/></signal>
  </interface>
</node>`;
const POPUP_TITLE = 'Corvane';
const ITEM_PATH = '/StatusNotifierItem';
const ITEM_INTERFACE = 'org.kde.StatusNotifierItem';
const LISTED_TYPES = [Meta.WindowType.NORMAL, Meta.WindowType.DIALOG, Meta.WindowType.MODAL_DIALOG];

class CorvaneWindowService {
    constructor() {
        this._owner = null;
        this._windowSignals = new Map();
        this._displaySignals = [];
        this._trackerSignals = [];
        this._changeQueued = 0;
        this._placed = null; // the popup window last placed, and its width
        this._placedWidth = 0;
    }

    enable() {
        this._dbus = Gio.DBusExportedObject.wrapJSObject(INTERFACE_XML, this);
        this._dbus.export(Gio.DBus.session, OBJECT_PATH);
        this._watch = Gio.bus_watch_name_on_connection(Gio.DBus.session, BUS_NAME, Gio.BusNameWatcherFlags.NONE,
            (_connection, _name, owner) => {
                this._owner = owner;
            },
            () => {
                this._owner = null;
            });
        const display = global.display;
        this._displaySignals = [
            display.connect('window-created', (_display, window) => {
                this._track(window);
                this._queueChange();
            }),
            display.connect('notify::focus-window', () => this._emit('FocusChanged',
                new GLib.Variant('(t)', [display.focus_window ? display.focus_window.get_id() : 0]))),
        ];
        const tracker = Shell.WindowTracker.get_default();
        this._trackerSignals = [tracker.connect('tracked-windows-changed', () => this._queueChange())];
        for (const actor of global.get_window_actors())
            this._track(actor.meta_window);
        this._iconClick = new CorvaneIconClick(() => this._owner);
        this._iconClick.enable();
    }

    disable() {
        if (this._iconClick) {
            this._iconClick.disable();
            this._iconClick = null;
        }
        if (this._changeQueued) {
            GLib.source_remove(this._changeQueued);
            this._changeQueued = 0;
        }
        for (const id of this._displaySignals)
            global.display.disconnect(id);
        this._displaySignals = [];
        const tracker = Shell.WindowTracker.get_default();
        for (const id of this._trackerSignals)
            tracker.disconnect(id);
        this._trackerSignals = [];
        for (const [window, ids] of this._windowSignals) {
            for (const id of ids)
                window.disconnect(id);
        }
        this._windowSignals.clear();
        if (this._watch) {
            Gio.bus_unwatch_name(this._watch);
            this._watch = 0;
        }
        if (this._dbus) {
            this._dbus.unexport();
            this._dbus = null;
        }
        this._owner = null;
        this._forgetPlaced();
    }

    _track(window) {
        if (!window || this._windowSignals.has(window))
            return;
        this._windowSignals.set(window, [
            window.connect('notify::title', () => this._queueChange()),
            window.connect('notify::wm-class', () => this._queueChange()),
            window.connect('notify::skip-taskbar', () => this._queueChange()),
            window.connect('unmanaged', () => {
                const ids = this._windowSignals.get(window) || [];
                this._windowSignals.delete(window);
                for (const id of ids)
                    window.disconnect(id);
                this._queueChange();
            }),
        ]);
    }

    // A window's creation, its first title and its app's match come a moment apart: one
    // signal says all of them.
    _queueChange() {
        if (this._changeQueued)
            return;
        this._changeQueued = GLib.timeout_add(GLib.PRIORITY_DEFAULT, 50, () => {
            this._changeQueued = 0;
            this._emit('WindowsChanged', null);
            return GLib.SOURCE_REMOVE;
        });
    }

    _emit(name, parameters) {
        if (!this._owner)
            return;
        try {
            Gio.DBus.session.emit_signal(this._owner, OBJECT_PATH, INTERFACE_NAME, name, parameters);
        } catch (e) {
            logError(e, 'Corvane: cannot signal');
        }
    }

    _listed(window) {
        return window && !window.is_skip_taskbar() && LISTED_TYPES.includes(window.get_window_type());
    }

    _allowed(invocation) {
        if (this._owner && invocation.get_sender() === this._owner)
            return true;
        invocation.return_dbus_error('org.freedesktop.DBus.Error.AccessDenied',
            `only the owner of ${BUS_NAME} may call this`);
        return false;
    }

    VersionAsync(_parameters, invocation) {
        if (this._allowed(invocation))
            invocation.return_value(new GLib.Variant('(u)', [1]));
    }

    GetWindowsAsync(_parameters, invocation) {
        if (!this._allowed(invocation))
            return;
        const tracker = Shell.WindowTracker.get_default();
        const focused = global.display.focus_window;
        const windows = [];
        for (const actor of global.get_window_actors()) {
            const window = actor.meta_window;
            if (!this._listed(window))
                continue;
            windows.push([window.get_id(), Math.max(window.get_pid(), 0), this._appId(tracker, window),
                window.get_title() || '', window === focused]);
        }
        invocation.return_value(new GLib.Variant('(a(tussb))', [windows]));
    }

    // The tracker's desktop id; for a window it matched to no desktop entry (it says
    // "window:N" then), the window's own app id (Wayland) or WM_CLASS (X11), which still
    // names the program.
    _appId(tracker, window) {
        const app = tracker.get_window_app(window);
        const id = app ? app.get_id() || '' : '';
        return id.startsWith('window:') || id === '' ? window.get_wm_class() || id : id;
    }

    CloseAsync(parameters, invocation) {
        if (!this._allowed(invocation))
            return;
        const [id] = parameters;
        const found = global.get_window_actors().map(actor => actor.meta_window)
            .find(window => window.get_id() === id);
        if (found)
            found.delete(global.get_current_time());
        invocation.return_value(new GLib.Variant('(b)', [Boolean(found)]));
    }

    PlacePopupAsync(parameters, invocation) {
        if (!this._allowed(invocation))
            return;
        const [width] = parameters;
        const sender = invocation.get_sender();
        Gio.DBus.session.call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
            'GetConnectionUnixProcessID', new GLib.Variant('(s)', [sender]), new GLib.VariantType('(u)'),
            Gio.DBusCallFlags.NONE, 1000, null, (connection, result) => {
                let pid = 0;
                try {
                    [pid] = connection.call_finish(result).deepUnpack();
                } catch (e) {
                    invocation.return_value(new GLib.Variant('(b)', [false]));
                    return;
                }
                invocation.return_value(new GLib.Variant('(b)', [this._place(pid, width)]));
            });
    }

    _place(pid, width) {
        const popup = global.get_window_actors().map(actor => actor.meta_window)
            .filter(window => window.get_pid() === pid && window.get_title() === POPUP_TITLE)
            .sort((a, b) => b.get_user_time() - a.get_user_time())[0];
        if (!popup)
            return false;
        this._placedWidth = width;
        this._moveToIndicator(popup, width);
        if (popup !== this._placed) {
            this._forgetPlaced();
            this._placed = popup;
            // Mutter places a Wayland window as it first shows, which can be after this call:
            // moved again then. The popup is for typing into and closes when it loses the
            // focus, but it maps with no activation token (the click on the icon brings none),
            // which mutter may take for a window stealing the focus: it gets the keyboard here.
            // Later calls follow its size only.
            this._placedShown = popup.connect('shown', () => {
                this._moveToIndicator(popup, this._placedWidth);
                popup.activate(global.get_current_time());
            });
            this._placedGone = popup.connect('unmanaged', () => this._forgetPlaced());
            popup.activate(global.get_current_time());
        }
        return true;
    }

    _forgetPlaced() {
        if (this._placed) {
            this._placed.disconnect(this._placedShown);
            this._placed.disconnect(this._placedGone);
        }
        this._placed = null;
    }

    // Below the indicator, right-aligned to it and kept on its monitor; below the bar at the
    // primary monitor's right edge where the indicator is not found.
    _moveToIndicator(popup, width) {
        const frame = popup.get_frame_rect();
        const w = width > 0 ? width : frame.width;
        const monitor = Main.layoutManager.primaryMonitor;
        let x = monitor.x + monitor.width - w;
        let y = monitor.y + Main.panel.height;
        const indicator = corvaneIndicator(this._owner);
        if (indicator) {
            const [ix, iy] = indicator.get_transformed_position();
            const [iw, ih] = indicator.get_transformed_size();
            const area = Main.layoutManager.monitors[Main.layoutManager.findIndexForActor(indicator)] || monitor;
            x = Math.min(Math.max(ix + iw - w, area.x), area.x + area.width - w);
            y = iy + ih;
        }
        popup.move_frame(true, Math.round(x), Math.round(y));
    }
}

// Corvane's item in the top bar, as the AppIndicator extension files it: the one served from
// the connection that owns Corvane's bus name, so no other app's item is taken for it.
function corvaneIndicator(owner) {
    if (!owner)
        return null;
    for (const [key, item] of Object.entries(Main.panel.statusArea)) {
        if (key.startsWith('appindicator-') && item && item.visible && item._indicator &&
            item._indicator.busName === owner)
            return item;
    }
    return null;
}

// A single primary click on Corvane's item opens its popup, as Activate does on every other
// tray host. The AppIndicator extension shows the item's menu on a single click and activates
// on a double click only, whatever the item says; the other buttons stay its own (the right
// one shows Corvane's menu). The bar is watched rather than the item, which that extension
// makes anew whenever the item comes back.
class CorvaneIconClick {
    constructor(owner) {
        this._owner = owner;
        this._lastPress = -1;
        this._handler = 0;
    }

    enable() {
        this._handler = Main.panel.connect('captured-event', (_panel, event) => this._onEvent(event));
    }

    disable() {
        if (this._handler) {
            Main.panel.disconnect(this._handler);
            this._handler = 0;
        }
    }

    _onEvent(event) {
        const type = event.type();
        const button = type === Clutter.EventType.BUTTON_PRESS || type === Clutter.EventType.BUTTON_RELEASE;
        const touch = type === Clutter.EventType.TOUCH_BEGIN || type === Clutter.EventType.TOUCH_END;
        if (!touch && !(button && event.get_button() === Clutter.BUTTON_PRIMARY))
            return Clutter.EVENT_PROPAGATE;
        const owner = this._owner();
        const indicator = corvaneIndicator(owner);
        if (!indicator || !indicator.contains(global.stage.get_event_actor(event)))
            return Clutter.EVENT_PROPAGATE;
        // The release is kept too: the AppIndicator extension reads a double click from it.
        if (type === Clutter.EventType.BUTTON_PRESS || type === Clutter.EventType.TOUCH_BEGIN)
            this._press(indicator, owner, event.get_time());
        return Clutter.EVENT_STOP;
    }

    _press(indicator, owner, time) {
        // The presses of a double click count as one: the second would close the popup again.
        const {double_click_time: doubleClickTime} = Clutter.Settings.get_default();
        const repeated = this._lastPress >= 0 && time >= this._lastPress && time - this._lastPress < doubleClickTime;
        this._lastPress = time;
        if (repeated)
            return;
        const menu = Main.panel.menuManager.activeMenu;
        if (menu)
            menu.close();
        const [x, y] = indicator.get_transformed_position();
        const [width, height] = indicator.get_transformed_size();
        Gio.DBus.session.call(owner, ITEM_PATH, ITEM_INTERFACE, 'Activate',
            new GLib.Variant('(ii)', [Math.round(x + width / 2), Math.round(y + height / 2)]), null,
            Gio.DBusCallFlags.NONE, -1, null, (connection, result) => {
                try {
                    connection.call_finish(result);
                } catch (e) {
                    logError(e, 'Corvane: the click on the icon did not reach Corvane');
                }
            });
    }
}
