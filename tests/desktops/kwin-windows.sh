#!/usr/bin/env bash
# Lists KWin's windows (Plasma 5 on Wayland or X11) from inside a rig's session, through a
# KWin script whose print() lines land in KWin's log.
#   kwin-windows.sh STATE_DIR KWIN_LOG
set -euo pipefail
here=$(dirname "$(realpath "$0")")
state=$1 log=$2
script=$(mktemp --tmpdir="$state/run" kwin-windows.XXXXXX.js)
cp "$here/kwin-windows.js" "$script"
chmod 0644 "$script"
before=$(wc -l <"$log")
name=rigwin$$
id=$("$here/desktop" in "$state" qdbus org.kde.KWin /Scripting org.kde.kwin.Scripting.loadScript "$script" "$name")
"$here/desktop" in "$state" qdbus org.kde.KWin "/$id" org.kde.kwin.Script.run >/dev/null 2>&1 ||
    "$here/desktop" in "$state" qdbus org.kde.KWin "/Scripting/Script$id" org.kde.kwin.Script.run >/dev/null
sleep 0.5
"$here/desktop" in "$state" qdbus org.kde.KWin /Scripting org.kde.kwin.Scripting.unloadScript "$name" >/dev/null || true
rm -f "$script"
tail -n +"$((before + 1))" "$log" | grep -o 'RIGWIN.*' | sed 's/^RIGWIN //'
