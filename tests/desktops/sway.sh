#!/usr/bin/env bash
# Headless sway (wlroots, pixman renderer, no GPU, no input devices) with waybar as the
# StatusNotifierItem tray host, XWayland on, and its own session bus.
#
#   sway.sh start STATE_DIR [WIDTHxHEIGHT]   (default 1280x800)
#   sway.sh env STATE_DIR
#   sway.sh stop STATE_DIR
#   RIG_ALL_PORTALS=1 sway.sh start ...   every installed portal backend, not wlr + gtk alone
#
# Its packages: see packages_of in ./desktop (`desktop missing NAME` lists what is not installed).
# Screenshot afterwards:  (source STATE/env; grim OUT.png)
set -euo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=lib.sh
source "$here/lib.sh"

start() {
    local size=${2:-1280x800}
    rig_init "$1"
    rig_bus
    [[ ${RIG_ALL_PORTALS:-0} == 1 ]] || rig_portals wlr gtk

    mkdir -p "$XDG_CONFIG_HOME"/sway "$XDG_CONFIG_HOME"/waybar
    cat >"$XDG_CONFIG_HOME"/sway/config <<EOF
output HEADLESS-1 resolution $size position 0 0 bg #336699 solid_color
xwayland enable
default_border normal
focus_follows_mouse no
# The X display sway's XWayland took (the first free one), for the rig's environment.
exec sh -c 'printf %s "\$DISPLAY" > "\$XDG_RUNTIME_DIR/rig-display"'
EOF
    cat >"$XDG_CONFIG_HOME"/waybar/config <<'EOF'
{
    "layer": "top",
    "position": "top",
    "height": 28,
    "modules-left": ["sway/workspaces", "sway/window"],
    "modules-right": ["tray", "clock"],
    "tray": { "icon-size": 20, "spacing": 6 },
    "clock": { "format": "{:%H:%M}" }
}
EOF
    cat >"$XDG_CONFIG_HOME"/waybar/style.css <<'EOF'
* { font-family: "DejaVu Sans"; font-size: 13px; }
window#waybar { background: #202020; color: #ffffff; }
#tray { padding: 0 8px; background: #404040; }
EOF

    export WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman
    export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=sway XDG_SESSION_DESKTOP=sway
    rig_bg sway sway -d -c "$XDG_CONFIG_HOME"/sway/config
    # sway names its socket wayland-N in XDG_RUNTIME_DIR and its IPC socket sway-ipc.*.sock.
    rig_wait_for "sway's wayland socket" 20 compgen -G "$XDG_RUNTIME_DIR/wayland-*[0-9]"
    rig_wait_for "sway's IPC socket" 20 compgen -G "$XDG_RUNTIME_DIR/sway-ipc.*.sock"
    WAYLAND_DISPLAY=$(basename "$(compgen -G "$XDG_RUNTIME_DIR/wayland-*[0-9]" | head -n1)")
    SWAYSOCK=$(compgen -G "$XDG_RUNTIME_DIR/sway-ipc.*.sock" | head -n1)
    export WAYLAND_DISPLAY SWAYSOCK
    # XWayland starts lazily, on the first X client, but its DISPLAY is fixed at once.
    rig_wait_for "sway's XWayland DISPLAY" 20 test -s "$XDG_RUNTIME_DIR/rig-display"
    DISPLAY=$(cat "$XDG_RUNTIME_DIR/rig-display")
    export DISPLAY
    rig_export WLR_BACKENDS WLR_LIBINPUT_NO_DEVICES WLR_RENDERER XDG_SESSION_TYPE XDG_CURRENT_DESKTOP \
        XDG_SESSION_DESKTOP WAYLAND_DISPLAY SWAYSOCK DISPLAY
    rig_activation_env WAYLAND_DISPLAY DISPLAY SWAYSOCK XDG_SESSION_TYPE XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP \
        XDG_DESKTOP_PORTAL_DIR

    rig_bg waybar waybar -l debug
    rig_wait_for "waybar's StatusNotifierWatcher" 20 rig_as \
        busctl --user status org.kde.StatusNotifierWatcher
    rig_print_env
}

rig_main "$@"
