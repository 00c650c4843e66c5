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
    out.append(("  " * depth) + f"{role}: {name!r}" + (" [checked]" if states.contains(pyatspi.STATE_CHECKED) else "") + (" [showing]" if states.contains(pyatspi.STATE_SHOWING) else ""))
    for i in range(node.childCount):
        walk(node.getChildAtIndex(i), depth + 1, out)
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
