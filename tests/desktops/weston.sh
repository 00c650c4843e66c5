#!/usr/bin/env bash
# Headless Weston (its own X window manager for XWayland, which keeps no _NET_CLIENT_LIST and
# offers no system tray) on a session bus of its own.
#
#   weston.sh start STATE_DIR   weston.sh env STATE_DIR   weston.sh stop STATE_DIR
#
# Its packages: see packages_of in ./desktop.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=lib.sh
source "$here/lib.sh"

start() {
    rig_init "$1"
    rig_bus
    export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=weston
    rig_export XDG_SESSION_TYPE XDG_CURRENT_DESKTOP
    rig_bg weston weston --backend=headless-backend.so --xwayland --socket=wayland-rig --idle-time=0
    export WAYLAND_DISPLAY=wayland-rig
    rig_wait_for "weston's wayland socket" 20 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"
    # Weston names the display its XWayland listens on in its log, and starts the server on
    # the first X client.
    rig_wait_for "the XWayland display" 20 grep -q 'xserver listening on display' "$STATE/log/weston.log"
    DISPLAY=$(grep -o 'xserver listening on display :[0-9]*' "$STATE/log/weston.log" | tail -n1 | grep -o ':[0-9]*')
    export DISPLAY
    rig_export WAYLAND_DISPLAY DISPLAY
    rig_print_env
}

rig_main "$@"
