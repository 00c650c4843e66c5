#!/usr/bin/env bash
# Headless KDE Plasma 5.27 on Wayland: kwin_wayland --virtual (QPainter compositing, no GPU)
# with XWayland, and plasmashell (software Qt Quick) for the panel and its system tray, on a
# session bus of its own.
#
#   plasma-wayland.sh start STATE_DIR [WIDTHxHEIGHT] [--virtual] [--no-shell]   (default 1280x800)
#   plasma-wayland.sh env STATE_DIR
#   plasma-wayland.sh stop STATE_DIR
#
# Its packages: see packages_of in ./desktop (`desktop missing NAME` lists what is not installed).
#
# /usr/bin/kwin_wayland carries the file capability cap_sys_resource; where the bounding set
# lacks it (containers, some CI sandboxes) exec fails with "Operation not permitted", so the
# rig runs a plain copy of it from STATE/bin.
# Output: by default KWin's X11 windowed backend draws the session into one window on a
# private Xvfb (RIG_HOST_DISPLAY in the environment), so that a screenshot is
#   import -display $RIG_HOST_DISPLAY -window root OUT.png
# and xdotool on that display is real pointer and keyboard input for the Wayland session.
# --virtual uses `kwin_wayland --virtual` instead: no window anywhere, and no screenshot
# (KWin's screenshot effect needs OpenGL; with QPainter `isEffectSupported screenshot` is false).
set -euo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=lib.sh
source "$here/lib.sh"

start() {
    local size=1280x800 shell=1 virtual=0 arg
    for arg in "${@:2}"; do
        case $arg in
        --no-shell) shell=0 ;;
        --virtual) virtual=1 ;;
        *x*) size=$arg ;;
        *) rig_usage ;;
        esac
    done
    rig_init "$1"
    rig_bus
    local output=(--virtual)
    if ((virtual == 0)); then
        # -displayfd: Xvfb takes the first free display and says which.
        rig_bg xvfb Xvfb -displayfd 1 -screen 0 "${size}x24" -nolisten tcp
        rig_wait_for "Xvfb's display number" 20 grep -qx '[0-9]\+' "$STATE/log/xvfb.log"
        RIG_HOST_DISPLAY=:$(grep -x '[0-9]\+' "$STATE/log/xvfb.log" | tail -n1)
        export RIG_HOST_DISPLAY
        rig_export RIG_HOST_DISPLAY
        output=(--x11-display "$RIG_HOST_DISPLAY")
    fi

    local kwin=/usr/bin/kwin_wayland
    if ! "$kwin" --version >/dev/null 2>&1; then
        mkdir -p "$STATE"/bin
        cp "$kwin" "$STATE"/bin/kwin_wayland # a copy has no file capabilities
        kwin=$STATE/bin/kwin_wayland
    fi

    export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=KDE XDG_SESSION_DESKTOP=KDE
    export KDE_FULL_SESSION=true KDE_SESSION_VERSION=5 DESKTOP_SESSION=plasmawayland
    export KWIN_COMPOSE=Q # QPainter: no EGL/GBM device here
    rig_export XDG_SESSION_TYPE XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP KDE_FULL_SESSION \
        KDE_SESSION_VERSION DESKTOP_SESSION

    # The service cache Plasma reads application and plugin metadata from.
    rig_as kbuildsycoca5 --noincremental >"$STATE/log/kbuildsycoca5.log" 2>&1 || true

    rig_bg kwin "$kwin" "${output[@]}" --width "${size%x*}" --height "${size#*x}" --xwayland \
        --socket wayland-rig --no-lockscreen
    export WAYLAND_DISPLAY=wayland-rig
    rig_wait_for "kwin's wayland socket" 30 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"
    rig_wait_for "kwin on the session bus" 30 rig_as busctl --user status org.kde.KWin
    # KWin starts XWayland itself: its display is on the command line of kwin's child.
    local kwin_pid=$RIG_PID
    rig_wait_for "kwin's XWayland" 30 pgrep -P "$kwin_pid" -x Xwayland
    DISPLAY=$(tr '\0' '\n' <"/proc/$(pgrep -P "$kwin_pid" -x Xwayland | head -n1)/cmdline" | grep -m1 '^:[0-9]' || true)
    rig_export WAYLAND_DISPLAY
    [[ -n $DISPLAY ]] && rig_export DISPLAY
    rig_activation_env WAYLAND_DISPLAY DISPLAY XDG_SESSION_TYPE XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP \
        KDE_FULL_SESSION KDE_SESSION_VERSION DESKTOP_SESSION

    if ((shell)); then
        rig_bg plasmashell env QT_QPA_PLATFORM=wayland QT_QUICK_BACKEND=software plasmashell --no-respawn
        rig_wait_for "a StatusNotifierWatcher" 60 rig_as busctl --user status org.kde.StatusNotifierWatcher || true
    fi
    rig_print_env
}

rig_main "$@"
