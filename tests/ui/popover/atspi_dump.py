#!/usr/bin/python3
# Prints the accessibility tree of the application named on the command line, as a screen
# reader reads it over AT-SPI: one line per node, "role: 'name'" and its checked/showing states.
import sys, time, pyatspi
def walk(node, depth, out):
    try:
        name = node.name; role = node.getRoleName()
        states = node.getState()
    except Exception as e:
        return
    out.append(("  " * depth) + f"{role}: {name!r}" + (" [checked]" if states.contains(pyatspi.STATE_CHECKED) else "") + (" [showing]" if states.contains(pyatspi.STATE_SHOWING) else "") + (" [focused]" if states.contains(pyatspi.STATE_FOCUSED) else ""))
    for i in range(node.childCount):
        walk(node.getChildAtIndex(i), depth + 1, out)
if sys.argv[1] == "--focus":
    # Prints the first object the named application reports focused, as a reader hears it.
    from gi.repository import GLib
    target = sys.argv[2]
    def on_focus(event):
        try:
            if event.detail1 == 1 and event.host_application.name == target:
                # After the ready line standard output is no longer read; the log keeps stderr.
                print(f"focused {event.source.getRoleName()}: {event.source.name!r}", file=sys.stderr, flush=True)
                pyatspi.Registry.stop()
        except Exception:
            pass
    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    GLib.timeout_add_seconds(15, lambda: pyatspi.Registry.stop())
    print("ready", flush=True)
    pyatspi.Registry.start()
    sys.exit(0)
target = sys.argv[1]
deadline = time.time() + 10
while time.time() < deadline:
    desktop = pyatspi.Registry.getDesktop(0)
    apps = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
    found = [a for a in apps if a is not None and a.name == target]
    if found:
        out = []
        walk(found[0], 0, out)
        print("\n".join(out))
        sys.exit(0)
    time.sleep(0.2)
print("no application named", target, "among", [a.name for a in apps if a is not None]); sys.exit(1)
