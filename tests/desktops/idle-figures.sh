#!/usr/bin/env bash
# What the tray program costs while its popup is closed, on one of the rigs: CPU time and
# wake-ups over a quiet stretch, for each binary in turn in the same session (one at a time,
# as a second instance would only hand over to the first).
#
#   idle-figures.sh NAME SECONDS BINARY...
#
# Per binary one line: cpu_ticks (utime + stime of every thread, /proc/PID/stat, in clock
# ticks), wakeups (voluntary + involuntary context switches of the threads alive at the end)
# and main_wakeups (those of the main thread alone). Each program settles for 15 s before the stretch starts.
# A terminal (xterm through XWayland) and a native Qt window stay open meanwhile.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
[[ $# -ge 3 ]] || { sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
name=$1 seconds=$2
shift 2
state=$(mktemp -d --tmpdir "corvane-idle-$name.XXXXXX")
chmod 0755 "$state"
"$here/desktop" start "$name" "$state" >"$state.start.log" 2>&1 || { cat "$state.start.log" >&2; exit 1; }
trap '"$here/desktop" stop "$state" >/dev/null 2>&1 || true; rm -rf "$state" "$state.start.log"' EXIT

cpu_ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
switches() { # PID: "tid count" for each thread now
    local task
    for task in /proc/"$1"/task/*; do
        awk -v tid="${task##*/}" '/ctxt_switches/ { n += $2 } END { print tid, n }' "$task/status" 2>/dev/null || true
    done
}

"$here/desktop" in "$state" sh -c 'xterm >/dev/null 2>&1 & QT_QPA_PLATFORM=wayland /usr/lib/qt6/bin/qdbusviewer >/dev/null 2>&1 &'
index=0
for binary in "$@"; do
    index=$((index + 1))
    # The session's user may not reach into a build tree: it runs a copy.
    mkdir -p "$state/apps/$index"
    cp "$binary" "$state/apps/$index/corvane"
    chmod -R a+rX "$state/apps"
    "$here/desktop" in "$state" "$state/apps/$index/corvane" >"$state/log/corvane-$index.log" 2>&1 &
    launcher=$!
    pid=
    for _ in $(seq 100); do
        pid=$(pgrep -f -x "$state/apps/$index/corvane" || true)
        [[ -n $pid ]] && break
        sleep 0.1
    done
    [[ -n $pid ]] || { echo "$binary: did not start" >&2; exit 1; }
    sleep 15
    ticks0=$(cpu_ticks "$pid")
    switches "$pid" >"$state/switches0"
    sleep "$seconds"
    ticks1=$(cpu_ticks "$pid")
    switches "$pid" >"$state/switches1"
    # A thread's switches since the start, all of them for a thread that started meanwhile; a
    # thread that ended meanwhile takes its count with it.
    read -r wakeups main < <(awk -v main="$pid" 'NR == FNR { before[$1] = $2; next }
        { n = $2 - before[$1]; all += n; if ($1 == main) m = n } END { print all, m }' \
        "$state/switches0" "$state/switches1")
    echo "$name $binary: cpu_ticks=$((ticks1 - ticks0)) wakeups=$wakeups main_wakeups=$main over ${seconds} s" \
        "($(wc -l <"$state/switches1") threads)"
    kill "$pid"
    wait "$launcher" 2>/dev/null || true
done
