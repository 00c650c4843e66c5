#!/usr/bin/env bash
# Lists KWin's windows (Plasma 5 on Wayland or X11) from inside a rig's session, through a
# KWin script whose print() lines land in KWin's log; with "focus PID", activates that
# process's window instead and prints focused=N (N windows of it found).
#   kwin-windows.sh STATE_DIR KWIN_LOG [focus PID]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
state=$1 log=$2
script=$(mktemp --tmpdir="$state/run" kwin-windows.XXXXXX.js)
if [[ ${3:-} == focus ]]; then
    [[ ${4:-} =~ ^[0-9]+$ ]] || { echo "kwin-windows.sh: focus needs a pid" >&2; exit 2; }
    sed "s/@PID@/$4/g" "$here/kwin-focus.js" >"$script"
else
    cp "$here/kwin-windows.js" "$script"
fi
chmod 0644 "$script"
before=$(wc -l <"$log")
name=rigwin$$
id=$("$here/desktop" in "$state" qdbus org.kde.KWin /Scripting org.kde.kwin.Scripting.loadScript "$script" "$name")
"$here/desktop" in "$state" qdbus org.kde.KWin "/$id" org.kde.kwin.Script.run >/dev/null 2>&1 ||
    "$here/desktop" in "$state" qdbus org.kde.KWin "/Scripting/Script$id" org.kde.kwin.Script.run >/dev/null
# KWin reads the file in the background after run() answers: wait for the script's last line
# before unloading it.
for _ in $(seq 50); do
    tail -n +"$((before + 1))" "$log" | grep -q 'RIGWIN end' && break
    sleep 0.1
done
"$here/desktop" in "$state" qdbus org.kde.KWin /Scripting org.kde.kwin.Scripting.unloadScript "$name" >/dev/null || true
rm -f "$script"
tail -n +"$((before + 1))" "$log" | grep -o 'RIGWIN.*' | sed 's/^RIGWIN //' | grep -v '^end$' || true
