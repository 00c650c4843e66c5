#!/usr/bin/env bash
# A headless X11 desktop on a private Xvfb: XFCE (xfwm4 + xfce4-panel, whose default panel has
# the "Status Tray" plugin: StatusNotifierItem host and XEmbed tray) or LXQt (openbox +
# lxqt-panel, whose default panel has its Status Notifier plugin), on a session bus of its own.
#
#   x11-panel.sh start STATE_DIR xfce|lxqt [WIDTHxHEIGHT]   (default 1280x800)
#   x11-panel.sh env STATE_DIR
#   x11-panel.sh stop STATE_DIR
#
# Its packages: see packages_of in ./desktop (`desktop missing NAME` lists what is not installed).
# Screenshot afterwards: (source STATE/env; import -window root OUT.png)
set -euo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=lib.sh
source "$here/lib.sh"

start() {
    local desktop=${2:-} size=${3:-1280x800}
    [[ $desktop == xfce || $desktop == lxqt ]] || rig_usage
    rig_init "$1"
    rig_bus

    rig_bg xvfb Xvfb -displayfd 1 -screen 0 "${size}x24" -nolisten tcp
    rig_wait_for "Xvfb's display number" 20 grep -qx '[0-9]\+' "$STATE/log/xvfb.log"
    DISPLAY=:$(grep -x '[0-9]\+' "$STATE/log/xvfb.log" | tail -n1)
    export DISPLAY XDG_SESSION_TYPE=x11
    if [[ $desktop == xfce ]]; then
        export XDG_CURRENT_DESKTOP=XFCE XDG_SESSION_DESKTOP=xfce DESKTOP_SESSION=xfce
        # The panel's own default layout, taken as the user's so that no first-start dialog asks.
        local xml=$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml
        mkdir -p "$xml"
        cp /etc/xdg/xfce4/panel/default.xml "$xml/xfce4-panel.xml"
    else
        export XDG_CURRENT_DESKTOP=LXQt XDG_SESSION_DESKTOP=lxqt DESKTOP_SESSION=lxqt
        # LXQt ships its defaults (panel.conf with the statusnotifier plugin) in /usr/share/lxqt
        # and startlxqt puts /usr/share on the configuration path for them.
        export XDG_CONFIG_DIRS=$XDG_CONFIG_DIRS:/usr/share
    fi
    rig_export DISPLAY XDG_SESSION_TYPE XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION XDG_CONFIG_DIRS
    rig_activation_env DISPLAY XDG_SESSION_TYPE XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION XDG_CONFIG_DIRS

    if [[ $desktop == xfce ]]; then
        rig_bg xfwm4 xfwm4 --compositor=off
        rig_bg panel xfce4-panel
    else
        rig_bg openbox openbox
        rig_bg panel lxqt-panel
    fi
    rig_wait_for "a StatusNotifierWatcher" 30 rig_as busctl --user status org.kde.StatusNotifierWatcher || true
    rig_print_env
}

rig_main "$@"
