#!/usr/bin/python3
"""The tray program tried as a user would, on one headless desktop.

  tray_on_desktop.py DESKTOP CORVANE FIXTURE_APP OUTPUT_DIR

Starts DESKTOP (see ./desktop), runs CORVANE in it beside a window app (FIXTURE_APP, an X11
client: on a Wayland desktop it runs through XWayland), and checks what a user meets: the tray
item registered, a click on the icon opens the popup next to it, typing finds the app and
Return on its row quits it, Escape closes the popup, `corvane --toggle` opens and closes it.
The click is real input where the desktop takes it (xdotool on X11 and on Plasma's host
display, mutter's remote-desktop API on GNOME); elsewhere the test makes the call the tray
host makes on a click, Activate(x, y) at the icon. On the Wayland desktops, native apps
started from no launcher (foot, a GTK 4 app, a Qt app) are listed, each quits from its row,
and auto-quit ends an idle one while the active one stays. Screenshots and logs go to OUTPUT_DIR.

Prints one line per check: ok, FAIL, XFAIL (a known shortfall, listed below with its reason)
or XPASS (a known shortfall that no longer fails: take it off the list). Exits 0 when nothing
failed unexpectedly, 1 otherwise, 77 when the desktop's packages are not installed.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.realpath(__file__))
DESKTOP = os.path.join(HERE, "desktop")
SKIPPED = 77

# Known shortfalls, by desktop and check, with why they fail today. A fix flips one: the run
# then reports XPASS and fails until the entry is removed.
EXPECTED_FAILURES = {
    **{("plasma", check): "foot ends with a floating-point exception right after loading its font under "
       "the rig's KWin, with or without Corvane running"
       for check in ("the native foot app is listed", "the native foot app quits from its row")},
}

SCREEN_WIDTH = 1280  # the desktops' default size, 1280x800
UI_WAIT = 10  # seconds for the popup to come or go: generous, for a loaded two-core machine
FIXTURE_NAME = "Fixture Window"
FIXTURE_ID = "org.corvane.FixtureWindow"
# Native Wayland apps, as a terminal starts them: the command, and the names its row may have
# (the desktop entry's, else the app id or program the compositor reports).
NATIVE_APPS = {
    "foot": (["foot"], ("Foot", "foot")),
    "gtk4": (["gtk4-demo"], ("org.gtk.Demo4", "gtk4-demo", "GTK Demo")),
    "qt": (["env", "QT_QPA_PLATFORM=wayland", "/usr/lib/qt6/bin/qdbusviewer"], ("qdbusviewer", "Qt DBus Viewer")),
}
NATIVE_DESKTOPS = ("sway", "plasma", "gnome")


def log(text):
    print(text, flush=True)


class Session:
    """One running desktop: commands run in it as its user, with its environment."""

    def __init__(self, name, state, output):
        self.name = name
        self.state = state
        self.output = output
        self.env = {}

    def start(self, extensions=()):
        env = dict(os.environ, RIG_GNOME_EXTENSIONS=" ".join(extensions))
        with open(os.path.join(self.output, "desktop-start.log"), "w") as out:
            subprocess.run([DESKTOP, "start", self.name, self.state], stdout=out, stderr=subprocess.STDOUT,
                           check=True, timeout=180, env=env)
        for line in open(os.path.join(self.state, "env")):
            match = re.match(r"export (\w+)=(.*)$", line.strip())
            if match:
                self.env[match.group(1)] = subprocess.run(["bash", "-c", f"printf %s {match.group(2)}"],
                                                          capture_output=True, text=True).stdout
        self.shots = self.home("shots")
        self.run("mkdir", "-p", self.shots, self.home(".config/corvane"), self.home(".local/share/applications"))

    def ended_processes(self):
        """The desktop's own processes (bus, display, compositor, panel) that are gone."""
        ended = []
        for line in open(os.path.join(self.state, "pids")):
            name, pid = line.split()
            try:
                os.kill(int(pid), 0)
            except ProcessLookupError:
                ended.append(name)
        return ended

    def stop(self):
        for name in os.listdir(os.path.join(self.state, "log")):
            shutil.copy(os.path.join(self.state, "log", name), os.path.join(self.output, name))
        subprocess.run([DESKTOP, "stop", self.state], capture_output=True, timeout=120)

    def home(self, path=""):
        return os.path.join(self.env.get("HOME", os.path.join(self.state, "home")), path)

    def run(self, *command, timeout=30, stdin=None):
        try:
            return subprocess.run([DESKTOP, "in", self.state, *command], capture_output=True, text=True,
                                  timeout=timeout, input=stdin)
        except subprocess.TimeoutExpired as e:
            return subprocess.CompletedProcess(e.cmd, 124, "", f"timed out after {timeout} s")

    def spawn(self, logname, *command, pipe=False):
        out = open(os.path.join(self.state, "log", logname), "w")
        if pipe:
            return subprocess.Popen([DESKTOP, "in", self.state, *command], stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE, stderr=out, text=True)
        return subprocess.Popen([DESKTOP, "in", self.state, *command], stdout=out, stderr=subprocess.STDOUT)

    def write(self, path, text):
        self.run("sh", "-c", 'cat > "$1"', "-", path, stdin=text)

    def bus(self, *arguments):
        return self.run("busctl", "--user", *arguments)

    def screenshot(self, step):
        path = os.path.join(self.shots, step + ".png")
        if self.name == "sway":
            self.run("grim", path)
        elif self.name == "gnome":
            self.run("gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path",
                     "/org/gnome/Shell/Screenshot", "--method", "org.gnome.Shell.Screenshot.Screenshot",
                     "false", "false", path)
        else:
            display = self.env.get("RIG_HOST_DISPLAY") or self.env["DISPLAY"]
            self.run("import", "-display", display, "-window", "root", path)
        if os.path.exists(path):
            shutil.copy(path, os.path.join(self.output, step + ".png"))
            return path
        return None

    def shell_eval(self, script):
        """GNOME Shell's answer to a JavaScript expression (the rig runs the shell in unsafe mode)."""
        result = self.run("gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path",
                          "/org/gnome/Shell", "--method", "org.gnome.Shell.Eval", script)
        match = re.match(r"\(true, '(.*)'\)$", result.stdout.strip(), re.S)
        if not match:
            return None
        # The shell hands back its result as JSON; a script that returns JSON text is read twice.
        value = json.loads(match.group(1))
        return json.loads(value) if isinstance(value, str) else value


def wait_for(predicate, seconds, interval=0.25):
    deadline = time.monotonic() + seconds
    while True:
        value = predicate()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


class Rect:
    def __init__(self, x, y, width, height):
        self.x, self.y, self.width, self.height = int(x), int(y), int(width), int(height)

    def centre(self):
        return self.x + self.width // 2, self.y + self.height // 2

    def __repr__(self):
        return f"{self.width}x{self.height}+{self.x}+{self.y}"


def pixel_rows(path, rect):
    """The pixels of rect in a screenshot, as rows of (r, g, b) tuples."""
    ppm = subprocess.run(["convert", path, "-crop", f"{rect.width}x{rect.height}+{rect.x}+{rect.y}", "+repage",
                          "-depth", "8", "ppm:-"], capture_output=True).stdout
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", ppm)
    width, height = int(header.group(1)), int(header.group(2))
    data = ppm[header.end():]
    return [[tuple(data[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)] for y in range(height)]


def appeared(before, after, screen_width):
    """Where something new appeared between two screenshots of a panel: the columns of the
    changed strip that are nowhere in the earlier shot, so that neighbours the newcomer only
    pushed aside (a pager, a task list) do not count. None when nothing, or no single small
    thing, appeared."""
    if not before or not after:
        return None
    result = subprocess.run(["convert", before, after, "-compose", "difference", "-composite", "-threshold", "8%",
                             "-format", "%@", "info:"], capture_output=True, text=True)
    match = re.match(r"(\d+)x(\d+)\+(\d+)\+(\d+)", result.stdout)
    if not match:
        return None
    _, height, _, y = map(int, match.groups())
    strip = Rect(0, y, screen_width, height)
    old, new = pixel_rows(before, strip), pixel_rows(after, strip)
    seen = {tuple(row[x] for row in old) for x in range(screen_width)}
    fresh = [x for x in range(screen_width) if tuple(row[x] for row in new) not in seen]
    runs = []
    for x in fresh:
        if runs and x - runs[-1][1] <= 2:
            runs[-1][1] = x
        else:
            runs.append([x, x])
    # Neighbours redrawn a pixel aside leave thin slivers: the newcomer is the one wide run.
    runs.sort(key=lambda r: r[1] - r[0], reverse=True)
    widths = [r[1] - r[0] + 1 for r in runs] + [0]
    if not runs or not 8 <= widths[0] <= 64 or widths[0] < 2 * widths[1]:
        return None
    left, right = runs[0]
    return Rect(left, y, right - left + 1, height)


class TrayCheck:
    def __init__(self, name, corvane, fixture, output):
        self.name = name
        self.corvane = corvane
        self.fixture = fixture
        self.output = output
        self.results = []
        self.session = None
        self.corvane_pid = None
        self.icon = None
        self.popup_in_task_manager = None
        self.item = None
        self.mutter_input = None
        # What of the desktop itself ended during the run: its checks say nothing of Corvane.
        self.desktop_ended = []

    # --- what the desktop offers -------------------------------------------------------

    def x11_display(self):
        return self.session.env.get("RIG_HOST_DISPLAY") or self.session.env.get("DISPLAY")

    def click(self, x, y):
        """A real left click at (x, y) where the desktop takes real input; False elsewhere."""
        s = self.session
        if self.name in ("xfce", "lxqt", "plasma"):
            s.run("env", f"DISPLAY={self.x11_display()}", "xdotool", "mousemove", str(x), str(y), "sleep", "0.1",
                  "click", "1")
            return True
        if self.name == "gnome":
            self.mutter(f"move:{x},{y}", "click")
            return True
        return False

    def mutter(self, *actions):
        """Real input on GNOME, over one remote-desktop session kept for the whole run."""
        if self.mutter_input is None:
            self.mutter_input = self.session.spawn("mutter-input.log", "/usr/bin/python3",
                                                   os.path.join(HERE, "mutter-input.py"), "-", pipe=True)
            self.mutter_input.stdout.readline()
        self.mutter_input.stdin.write(" ".join(actions) + "\n")
        self.mutter_input.stdin.flush()
        self.mutter_input.stdout.readline()

    def keys(self, *keys):
        """Key presses (xdotool key names) into whatever has the keyboard."""
        s = self.session
        if self.name in ("xfce", "lxqt", "plasma"):
            s.run("env", f"DISPLAY={self.x11_display()}", "xdotool", "key", "--delay", "60", *keys)
        elif self.name == "sway":
            for key in keys:
                s.run("wtype", "-k", key)
                time.sleep(0.06)
        elif self.name == "gnome":
            self.mutter(*[f"key:{k}" for k in keys])

    def type_text(self, text):
        self.keys(*["space" if c == " " else c for c in text])

    def activate_item(self, x, y):
        """The call a StatusNotifierItem host makes when the icon is clicked."""
        return self.session.bus("call", self.item, "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                                "Activate", "ii", str(x), str(y)).returncode == 0

    def popup(self):
        """The popup's place on screen while it is shown, else None."""
        s = self.session
        if self.name == "sway":
            tree = s.run("swaymsg", "-t", "get_tree", "-r")
            try:
                nodes = [json.loads(tree.stdout)]
            except ValueError:
                return None
            while nodes:
                node = nodes.pop()
                nodes += node.get("nodes", []) + node.get("floating_nodes", [])
                if node.get("name") == "Corvane" and node.get("pid") == self.corvane_pid and node.get("visible"):
                    r = node["rect"]
                    return Rect(r["x"], r["y"], r["width"], r["height"])
            return None
        if self.name == "gnome":
            found = s.shell_eval(
                "JSON.stringify(global.get_window_actors().map(a => a.meta_window)"
                f".filter(w => w.get_title() === 'Corvane' && w.get_pid() === {self.corvane_pid})"
                ".map(w => { const r = w.get_frame_rect(); return [r.x, r.y, r.width, r.height]; }))")
            return Rect(*found[0]) if found and found[0][2] > 0 else None
        if self.name == "plasma":
            listing = subprocess.run([os.path.join(HERE, "kwin-windows.sh"), self.session.state,
                                      os.path.join(self.session.state, "log", "kwin.log")],
                                     capture_output=True, text=True, timeout=30).stdout
            for line in listing.splitlines():
                match = re.search(r'caption="Corvane" .*pid=(\d+) .*geom=(-?\d+),(-?\d+),(\d+)x(\d+)', line)
                if match and int(match.group(1)) == self.corvane_pid:
                    self.popup_in_task_manager = "skipTaskbar=true" not in line
                    return Rect(*match.groups()[1:])
            return None
        # X11: a mapped top-level window of ours named "Corvane".
        ids = s.run("xdotool", "search", "--onlyvisible", "--pid", str(self.corvane_pid), "--name", "^Corvane$")
        for window in ids.stdout.split():
            geometry = s.run("xdotool", "getwindowgeometry", "--shell", window).stdout
            values = dict(line.split("=", 1) for line in geometry.splitlines() if "=" in line)
            if int(values.get("WIDTH", 0)) > 100:
                return Rect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"])
        return None

    def locate_icon(self, before, after):
        """Where the tray shows the icon: GNOME tells, elsewhere it is what appeared in the panel."""
        if self.name == "gnome":
            found = self.session.shell_eval(
                "JSON.stringify(Object.entries(imports.ui.main.panel.statusArea)"
                ".filter(([k, b]) => k.startsWith('appindicator') && b.visible)"
                ".map(([k, b]) => { const [x, y] = b.get_transformed_position();"
                " const [w, h] = b.get_transformed_size(); return [x, y, w, h]; }))")
            return Rect(*found[-1]) if found else None
        return appeared(before, after, SCREEN_WIDTH)

    # --- the checks -------------------------------------------------------------------

    def check(self, name, passed, detail=""):
        known = EXPECTED_FAILURES.get((self.name, name))
        if passed and not known:
            verdict = "ok   "
        elif passed:
            verdict = "XPASS"
            detail = "known shortfall no longer fails: remove it from EXPECTED_FAILURES"
        elif known:
            verdict = "XFAIL"
            detail = known + (f" ({detail})" if detail else "")
        else:
            verdict = "FAIL "
        self.results.append(verdict.strip())
        log(f"{verdict} {self.name}: {name}" + (f" — {detail}" if detail else ""))
        return passed

    def skip(self, name, why):
        self.results.append("SKIP")
        log(f"SKIP  {self.name}: {name} — {why}")

    def registered(self):
        listing = self.session.bus("get-property", "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                   "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems").stdout
        for entry in re.findall(r'"([^"]+)"', listing):
            service = entry.split("/", 1)[0].rstrip("@")
            owner = self.session.bus("call", "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                     "GetConnectionUnixProcessID", "s", service).stdout.split()
            if owner and owner[-1] == str(self.corvane_pid):
                self.item = service
                return True
        return False

    def instance_pid(self):
        owner = self.session.bus("call", "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                 "GetConnectionUnixProcessID", "s", "io.github.corvane.Corvane").stdout.split()
        return int(owner[-1]) if owner and owner[-1].isdigit() else None

    def listed(self):
        result = self.session.run(self.corvane, "list", "--json", timeout=20)
        return FIXTURE_NAME in result.stdout

    def open_by_click(self):
        if self.icon is None:
            return False
        x, y = self.icon.centre()
        if not self.click(x, y):
            self.activate_item(x, y)
        return wait_for(self.popup, UI_WAIT)

    def near_icon(self, popup):
        """The popup touches the icon's side of the screen and lies over the icon's column."""
        if popup is None or self.icon is None:
            return False
        x, y = self.icon.centre()
        gap_y = max(popup.y - (self.icon.y + self.icon.height), self.icon.y - (popup.y + popup.height), 0)
        gap_x = max(popup.x - x, x - (popup.x + popup.width), 0)
        return gap_y <= 48 and gap_x <= 48

    def run(self):
        started = time.monotonic()
        self.session = Session(self.name, tempfile.mkdtemp(prefix=f"corvane-{self.name}-"), self.output)
        os.chmod(self.session.state, 0o755)
        try:
            self.session.start(self.gnome_extension())
        except (subprocess.CalledProcessError, subprocess.TimeoutExpired):
            self.session.stop()
            self.check("session starts headless", False, "see desktop-start.log")
            return
        log(f"# {self.name}: session up in {time.monotonic() - started:.1f} s")
        # The session's user may not reach into the build tree (a home directory of mode 0700):
        # it runs copies, each program in a directory of its own as an installed app is.
        for program in ("corvane", "fixture"):
            folder = os.path.join(self.session.state, "apps", program)
            os.makedirs(folder)
            copy = shutil.copy(getattr(self, program), folder)
            os.chmod(folder, 0o755)
            os.chmod(os.path.dirname(folder), 0o755)
            setattr(self, program, copy)
        try:
            self.try_tray()
        finally:
            self.desktop_ended = self.session.ended_processes()
            self.session.stop()
            shutil.rmtree(self.session.state, ignore_errors=True)
        log(f"# {self.name}: {time.monotonic() - started:.1f} s in all")

    def gnome_extension(self):
        """Corvane's GNOME Shell extension as the build made it for GNOME 43, in a folder the
        rig installs from."""
        if self.name != "gnome":
            return ()
        folder = os.path.join(self.session.state, "extension")
        os.makedirs(folder)
        shutil.copy(os.path.join(os.path.dirname(self.corvane), "gnome-shell-43", "extension.js"), folder)
        shutil.copy(os.path.join(HERE, "..", "..", "assets", "gnome-shell", "metadata.json"), folder)
        os.chmod(folder, 0o755)
        return (folder,)

    def try_tray(self):
        s = self.session
        s.write(s.home(f".local/share/applications/{FIXTURE_ID}.desktop"),
                f"[Desktop Entry]\nType=Application\nName={FIXTURE_NAME}\nExec={self.fixture}\n"
                "StartupWMClass=CorvaneFixtureWindow\n")
        if self.name == "gnome":
            # The shell shows a remote-desktop session in the top bar, left of the tray: before the
            # icon is looked for, and so that the session's start takes no focus from the popup.
            self.mutter("sleep:0.5")
        time.sleep(1)  # a panel that animates its start settles
        # The icon is found as what appears in the panel, so the panel's clock must not turn its
        # minute meanwhile: at least 40 s are left before it does (a loaded machine took over 15).
        while time.localtime().tm_sec >= 20:
            time.sleep(0.5)
        before = s.screenshot("00-desktop")
        s.spawn("corvane.log", "env", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1", self.corvane)
        self.corvane_pid = wait_for(self.instance_pid, 30)
        if not self.check("the tray program starts and owns its bus name", self.corvane_pid is not None):
            return
        self.check("tray item registered with the StatusNotifierWatcher", wait_for(self.registered, 20))
        # The panel draws the icon a moment after the registration.
        self.icon = wait_for(lambda: self.locate_icon(before, s.screenshot("01-icon-in-tray")), UI_WAIT, 0.5)
        log(f"# {self.name}: icon at {self.icon}")
        fixture = s.spawn("fixture.log", self.fixture)
        self.check("the window app is listed", wait_for(self.listed, 20, 0.5))

        popup = self.open_by_click()
        s.screenshot("02-popup-opened-by-click")
        self.check("a click on the icon opens the popup", bool(popup), f"icon at {self.icon}")
        if not popup:
            # The checks below are about the popup, not about how it opened; a menu the click
            # opened instead would keep the keyboard.
            self.keys("Escape")
            s.run(self.corvane, "--toggle")
            popup = wait_for(self.popup, UI_WAIT)
        self.check("popup opens at the icon", self.near_icon(popup), f"popup {popup}, icon {self.icon}")
        if self.name == "plasma":
            # A window of a Wayland client shows as a task unless KWin is told otherwise.
            self.check("the popup is not a task in the task manager", popup and not self.popup_in_task_manager)

        self.quit_from_row(fixture)

        # Escape first clears the search, then closes the popup.
        if not self.popup():
            s.run(self.corvane, "--toggle")
        if self.name == "sway":
            # The rig's seat has no keyboard: each wtype call brings one, and its key may come
            # before the popup's client has asked the new keyboard for its keys (2 in 5 lost).
            self.skip("Escape closes the popup", "wtype's keyboard joins the seat with its key; the key may be lost")
        else:
            shown = wait_for(self.popup, UI_WAIT)
            if shown:
                self.keys("Escape", "Escape")
            self.check("Escape closes the popup", bool(shown) and wait_for(lambda: self.popup() is None, UI_WAIT),
                       "" if shown else "the popup was not shown before Escape")

        if self.popup():
            s.run(self.corvane, "--toggle")
            wait_for(lambda: self.popup() is None, UI_WAIT)
        toggled = s.run(self.corvane, "--toggle")
        shown = wait_for(self.popup, UI_WAIT)
        s.screenshot("05-opened-by-toggle")
        self.check("corvane --toggle opens the popup", toggled.returncode == 0 and bool(shown), toggled.stderr.strip())
        s.run(self.corvane, "--toggle")
        self.check("corvane --toggle closes it again", wait_for(lambda: self.popup() is None, UI_WAIT))
        if fixture.poll() is None:
            fixture.kill()
        if self.name in NATIVE_DESKTOPS:
            self.native_apps()
        if self.mutter_input:
            self.mutter_input.stdin.close()
            self.mutter_input.wait(10)

    # --- native Wayland apps -------------------------------------------------------------

    def popup_rows(self):
        """The names of the popup's quit buttons, read as a screen reader does."""
        dump = self.session.run("/usr/bin/python3", os.path.join(HERE, "atspi.py"), "dump", "corvane")
        return re.findall(r"push button: 'Quit (.+?)'", dump.stdout)

    def row_of(self, rows, names):
        return next((row for row in rows if row in names), None)

    @staticmethod
    def app_pid(process):
        """The app `desktop in` runs: its first descendant that is no shell or wrapper."""
        queue = [process.pid]
        while queue:
            pid = queue.pop(0)
            try:
                name = open(f"/proc/{pid}/comm").read().strip()
                children = open(f"/proc/{pid}/task/{pid}/children").read().split()
            except OSError:
                continue
            if pid != process.pid and name not in ("bash", "sh", "setpriv", "env", "id"):
                return pid
            queue += map(int, children)
        return process.pid

    def end(self, process):
        if process.poll() is None:
            try:
                os.kill(self.app_pid(process), 15)
            except ProcessLookupError:
                pass
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()

    def focus(self, key):
        """Puts the native app's window in front as a click on it would; False where the rig
        has no way to."""
        pid = self.app_pid(self.native[key])
        if self.name == "sway":
            return self.session.run("swaymsg", f"[pid={pid}] focus").returncode == 0
        if self.name == "gnome":
            return self.session.shell_eval(
                "global.get_window_actors().map(a => a.meta_window)"
                f".filter(w => w.get_pid() === {pid}).map(w => w.activate(global.get_current_time())).length") == 1
        if self.name == "plasma":
            listing = subprocess.run([os.path.join(HERE, "kwin-windows.sh"), self.session.state,
                                      os.path.join(self.session.state, "log", "kwin.log"), "focus", str(pid)],
                                     capture_output=True, text=True, timeout=30).stdout
            return "focused=0" not in listing and "focused=" in listing
        return False

    def native_apps(self):
        s = self.session
        self.native = {}
        for key, (command, _) in NATIVE_APPS.items():
            self.native[key] = s.spawn(f"native-{key}.log", *command)
            time.sleep(1.5)  # each maps its window and takes the focus in turn
        if not self.popup():
            s.run(self.corvane, "--toggle")
        wait_for(self.popup, UI_WAIT)
        rows = wait_for(lambda: (lambda r: r if all(self.row_of(r, n) for _, n in NATIVE_APPS.values()) else None)(
            self.popup_rows()), 20, 1) or self.popup_rows()
        s.screenshot("06-native-apps-listed")
        for key, (_, names) in NATIVE_APPS.items():
            self.check(f"the native {key} app is listed", self.row_of(rows, names) is not None, f"rows {rows}")

        # Each quits from its row, without force.
        if not self.popup():
            s.run(self.corvane, "--toggle")
        wait_for(self.popup, UI_WAIT)
        rows = self.popup_rows()
        for key, (_, names) in NATIVE_APPS.items():
            process = self.native[key]
            row = self.row_of(rows, names)
            if row is None or process.poll() is not None:
                # No row to press, or an app that ended by itself, proves nothing.
                self.check(f"the native {key} app quits from its row", False,
                           "no row" if row is None else f"it ended by itself ({process.returncode})")
                continue
            pressed = s.run("/usr/bin/python3", os.path.join(HERE, "atspi.py"), "press", "corvane", f"Quit {row}")
            ended = wait_for(lambda: process.poll() is not None, 2 * UI_WAIT)
            self.check(f"the native {key} app quits from its row", ended,
                       f"row {row!r}: " + pressed.stdout.strip() + pressed.stderr.strip())
            if not self.popup():
                s.run(self.corvane, "--toggle")
                wait_for(self.popup, UI_WAIT)
        s.screenshot("08-native-apps-quit")
        if self.popup():
            s.run(self.corvane, "--toggle")
            wait_for(lambda: self.popup() is None, UI_WAIT)

        for key, (command, _) in NATIVE_APPS.items():
            self.end(self.native[key])
            self.native[key] = s.spawn(f"native-{key}-again.log", *command)
            time.sleep(1.5)
        # Auto-quit, one minute: every app is put in front once, then the GTK app is brought
        # back in front (after the popup took the focus) every 20 s; the others stay idle and
        # the first check after their minute ends them, but not the one in front.
        s.write(s.home(".config/corvane/settings.json"), json.dumps({"autoQuitEnabled": True, "autoQuitMinutes": 1}))
        front = "gtk4"
        # An app that ended by itself (foot under the rig's KWin) can be neither put in front
        # nor quit: auto-quit is judged on the others, and its own checks above say it failed.
        running = [key for key in NATIVE_APPS if self.native[key].poll() is None]
        for key in NATIVE_APPS:
            if key not in running:
                log(f"# {self.name}: the native {key} app ended by itself ({self.native[key].returncode})")
        focused = True
        for key in [key for key in running if key != front] + [front]:
            focused = self.focus(key) and focused
            time.sleep(0.5)
        idle = [key for key in running if key != front]
        deadline = time.monotonic() + 130  # the check runs once a minute: two at most
        ended = []
        while focused and time.monotonic() < deadline and len(ended) < len(idle):
            for _ in range(20):
                ended = [key for key in idle if self.native[key].poll() is not None]
                if len(ended) == len(idle):
                    break
                time.sleep(1)
            s.run(self.corvane, "--toggle")
            wait_for(self.popup, UI_WAIT)
            s.run(self.corvane, "--toggle")
            wait_for(lambda: self.popup() is None, UI_WAIT)
            focused = self.focus(front)
        s.screenshot("07-after-auto-quit")
        self.check("auto-quit ends the idle native apps", focused and bool(idle) and len(ended) == len(idle),
                   f"ended: {ended}" if focused else "the rig could not put an app in front")
        self.check("auto-quit keeps the native app in front", focused and self.native[front].poll() is None)
        s.write(s.home(".config/corvane/settings.json"), json.dumps({"autoQuitEnabled": False}))

        for process in self.native.values():
            self.end(process)

    def quit_from_row(self, fixture):
        """Find the app by typing and quit it with Return on its row; on sway, whose only input the
        rig can drive is a virtual keyboard that joins the seat for each call and leaves it again
        (its keys may be lost, see the Escape check), the check is that the popup stays through
        that, and the row's quit button is pressed as a screen reader does."""
        s = self.session
        if self.name == "sway":
            s.run("wtype", "x")
            time.sleep(1.5)
            self.check("typing reaches the popup", self.popup() is not None)
            s.run(self.corvane, "--toggle")
            wait_for(self.popup, UI_WAIT)
            pressed = s.run("/usr/bin/python3", os.path.join(HERE, "atspi.py"), "press", "corvane",
                            f"Quit {FIXTURE_NAME}")
            ended = wait_for(lambda: fixture.poll() is not None, 2 * UI_WAIT)
            s.screenshot("04-after-row-quit")
            self.check("the row's quit button quits the app", ended, pressed.stdout.strip() + pressed.stderr.strip())
            return
        self.type_text("Fixture W")
        time.sleep(0.5)
        s.screenshot("03-search-typed")
        self.keys("Down", "Return")
        ended = wait_for(lambda: fixture.poll() is not None, 2 * UI_WAIT)
        s.screenshot("04-after-row-quit")
        self.check("typing finds the app and Return on its row quits it", ended)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    name, corvane, fixture, output = sys.argv[1], *map(os.path.realpath, sys.argv[2:5])
    missing = subprocess.run([DESKTOP, "missing", name], capture_output=True, text=True).stdout.split()
    if missing:
        log(f"SKIP {name}: packages not installed: {' '.join(missing)} (scripts/install-deps installs them)")
        return SKIPPED
    shutil.rmtree(output, ignore_errors=True)
    os.makedirs(output)
    check = TrayCheck(name, corvane, fixture, output)
    check.run()
    if check.desktop_ended and "FAIL" in check.results:
        # A headless desktop on a loaded machine now and then ends by itself (GNOME Shell
        # once did, between its start and Corvane's): tried once more, and said so.
        log(f"# {name}: the desktop's own {', '.join(check.desktop_ended)} ended during the run; trying once more")
        check = TrayCheck(name, corvane, fixture, output)
        check.run()
    counts = {v: check.results.count(v) for v in ("ok", "FAIL", "XFAIL", "XPASS")}
    log(f"# {name}: {counts['ok']} ok, {counts['XFAIL']} expected failures, {counts['FAIL']} failed, "
        f"{counts['XPASS']} unexpectedly passed; screenshots and logs in {output}")
    return 1 if counts["FAIL"] or counts["XPASS"] else 0


if __name__ == "__main__":
    sys.exit(main())
