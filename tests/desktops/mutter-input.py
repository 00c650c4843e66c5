#!/usr/bin/python3
# Real pointer and keyboard input for a headless mutter / GNOME Shell session, through
# mutter's RemoteDesktop D-Bus API (no screen cast needed: relative pointer motion only).
#   mutter-input.py ACTION...
# ACTION: size:WxH        the screen size (default 1280x800), for move
#         move:X,Y        pointer to X,Y (pushed into the bottom-right corner first, away from
#                         GNOME's hot corner, then moved back by the difference)
#         click[:BUTTON]  press and release (left, right, middle; default left)
#         dclick[:BUTTON] two clicks 60 ms apart
#         key:KEYSYM[+KEYSYM...]  press the keysyms in order, release them in reverse
#         sleep:SECONDS
#   mutter-input.py -   reads lines of actions from standard input and answers each line with
#                       "ok" once done, over one remote-desktop session for the whole run (each
#                       new session takes the focus away from the focused window for a moment)
# Run it inside the session (desktop in STATE mutter-input.py ...).
import sys, time
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib

BUTTONS = {"left": 0x110, "right": 0x111, "middle": 0x112}
KEYSYMS = {"ctrl": 0xffe3, "control": 0xffe3, "alt": 0xffe9, "shift": 0xffe1, "super": 0xffeb,
           "escape": 0xff1b, "space": 0x20, "return": 0xff0d, "tab": 0xff09, "down": 0xff54, "up": 0xff52}

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

def call(path, iface, method, args=None, reply=None):
    return bus.call_sync("org.gnome.Mutter.RemoteDesktop", path, iface, method, args,
                         GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE, 5000, None)

session = call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop", "CreateSession",
               None, "(o)").unpack()[0]
S = "org.gnome.Mutter.RemoteDesktop.Session"
call(session, S, "Start")
time.sleep(0.2)
width, height = 1280.0, 800.0


def perform(action):
    global width, height
    name, _, arg = action.partition(":")
    if name == "size":
        width, height = (float(v) for v in arg.split("x"))
    elif name == "move":
        x, y = (float(v) for v in arg.split(","))
        call(session, S, "NotifyPointerMotionRelative", GLib.Variant("(dd)", (20000.0, 20000.0)))
        time.sleep(0.05)
        call(session, S, "NotifyPointerMotionRelative", GLib.Variant("(dd)", (x - (width - 1), y - (height - 1))))
    elif name in ("click", "dclick"):
        button = BUTTONS[arg or "left"]
        for n in range(2 if name == "dclick" else 1):
            if n:
                time.sleep(0.06)
            call(session, S, "NotifyPointerButton", GLib.Variant("(ib)", (button, True)))
            time.sleep(0.03)
            call(session, S, "NotifyPointerButton", GLib.Variant("(ib)", (button, False)))
    elif name == "key":
        syms = [KEYSYMS.get(k.lower(), None) or (ord(k) if len(k) == 1 else int(k, 0)) for k in arg.split("+")]
        for s in syms:
            call(session, S, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (s, True)))
        for s in reversed(syms):
            call(session, S, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (s, False)))
    elif name == "sleep":
        time.sleep(float(arg))
    else:
        sys.exit(f"unknown action {action!r}")
    time.sleep(0.15)


try:
    if sys.argv[1:] == ["-"]:
        print("ok", flush=True)
        for line in sys.stdin:
            for action in line.split():
                perform(action)
            print("ok", flush=True)
    else:
        for action in sys.argv[1:]:
            perform(action)
finally:
    call(session, S, "Stop")
