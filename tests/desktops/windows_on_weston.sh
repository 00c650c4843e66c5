#!/usr/bin/env bash
# Weston's X window manager keeps no _NET_CLIENT_LIST: `corvane list` still lists an X11 app
# (xterm through XWayland) from the root's children.
#   windows_on_weston.sh CORVANE OUTPUT_DIR      exits 77 when Weston's packages are missing
set -euo pipefail
here=$(dirname "$(realpath "$0")")
corvane=$(realpath "$1")
output=$2
missing=$("$here/desktop" missing weston)
if [[ -n $missing ]]; then
    echo "SKIP weston: packages not installed: $missing"
    exit 77
fi
rm -rf "$output" && mkdir -p "$output"
state=$(mktemp -d /tmp/corvane-weston-XXXXXX)
chmod 0755 "$state"
trap 'cp "$state"/log/* "$output"/ 2>/dev/null || true; rm -rf "$state"' EXIT
# The session's user runs a copy: the build tree may be closed to it.
mkdir -p "$state/apps" "$state/out" && cp "$corvane" "$state/apps/corvane" && chmod -R a+rX "$state/apps"
chmod 0777 "$state/out"
# shellcheck disable=SC2016
if "$here/desktop" weston "$state/rig" -- sh -c '
    xterm -T "corvane on weston" & app=$!
    for _ in $(seq 40); do
        if "$1" list | tee "$2" | grep -q "^XTerm .* $app "; then kill $app; exit 0; fi
        sleep 0.5
    done
    kill $app; exit 1' - "$state/apps/corvane" "$state/out/list.txt"; then
    echo "ok    weston: xterm is listed"
else
    echo "FAIL  weston: xterm is not listed; corvane list said:"
    cat "$state/out/list.txt" 2>/dev/null || true
    exit 1
fi
