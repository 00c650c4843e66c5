// KWin script (Plasma 5 and 6): activates the first normal window of process @PID@ as a click
// on it would, and prints to KWin's log, tagged RIGWIN, how many it found.
var windows = workspace.windowList ? workspace.windowList() : workspace.clientList();
var found = 0;
for (var i = 0; i < windows.length; i++) {
    var w = windows[i];
    if (w.pid === @PID@ && w.normalWindow && found++ === 0) {
        if (workspace.activeWindow !== undefined) {
            workspace.activeWindow = w;
        } else {
            workspace.activeClient = w;
        }
    }
}
print("RIGWIN focused=" + found);
print("RIGWIN end");
