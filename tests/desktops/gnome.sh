#!/usr/bin/env bash
# Headless GNOME Shell 43 on Wayland (mutter's headless native backend, a virtual monitor,
# software rendering, XWayland on demand) on a session bus of its own, with the AppIndicator
# extension (the StatusNotifierItem tray GNOME lacks) enabled; or plain mutter.
#
#   gnome.sh start STATE_DIR [WIDTHxHEIGHT] [--mutter] [--no-appindicator]   (default 1280x800)
#   RIG_ALL_PORTALS=1 gnome.sh start ...   every installed portal backend, not GNOME's alone
#   RIG_GNOME_EXTENSIONS="DIR..." gnome.sh start ...   also install and enable these extensions
#   gnome.sh env STATE_DIR
#   gnome.sh stop STATE_DIR
#
# Its packages: see packages_of in ./desktop (`desktop missing NAME` lists what is not installed).
# GNOME 43 answers org.gnome.Shell.Screenshot and org.gnome.Shell.Eval only to its own tools
# unless the shell runs in unsafe mode; a rig-only extension (rig-unsafe-mode@rigs) turns it on,
# so that, in the session:
#   gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell/Screenshot \
#     --method org.gnome.Shell.Screenshot.Screenshot false false /abs/out.png
#   gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
#     --method org.gnome.Shell.Eval "global.get_window_actors().length"
set -euo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=lib.sh
source "$here/lib.sh"

start() {
    local size=1280x800 compositor=gnome-shell appindicator=1 arg
    for arg in "${@:2}"; do
        case $arg in
        --mutter) compositor=mutter ;;
        --no-appindicator) appindicator=0 ;;
        *x*) size=$arg ;;
        *) rig_usage ;;
        esac
    done
    rig_init "$1"
    rig_bus
    [[ ${RIG_ALL_PORTALS:-0} == 1 ]] || rig_portals gnome gnome-shell gtk
    rig_system_bus

    export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_DESKTOP=gnome DESKTOP_SESSION=gnome
    # No GPU: Mesa's software rasteriser through EGL.
    export LIBGL_ALWAYS_SOFTWARE=1
    export GSETTINGS_BACKEND=${GSETTINGS_BACKEND:-keyfile}
    rig_export XDG_SESSION_TYPE XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION LIBGL_ALWAYS_SOFTWARE \
        GSETTINGS_BACKEND

    if [[ $compositor == gnome-shell ]]; then
        local extensions="['rig-unsafe-mode@rigs']"
        ((appindicator)) && extensions="['rig-unsafe-mode@rigs', 'ubuntu-appindicators@ubuntu.com']"
        # RIG_GNOME_EXTENSIONS: directories of more extensions to install and enable, one each.
        local more
        for more in ${RIG_GNOME_EXTENSIONS:-}; do
            local uuid
            uuid=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["uuid"])' "$more/metadata.json")
            mkdir -p "$XDG_DATA_HOME/gnome-shell/extensions"
            cp -r "$more" "$XDG_DATA_HOME/gnome-shell/extensions/$uuid"
            extensions="${extensions%]}, '$uuid']"
        done
        local ext=$XDG_DATA_HOME/gnome-shell/extensions/rig-unsafe-mode@rigs
        mkdir -p "$ext"
        cat >"$ext/metadata.json" <<'EOF'
{ "uuid": "rig-unsafe-mode@rigs", "name": "Test rig: unsafe mode",
  "description": "Lets a headless test rig take screenshots and read windows over D-Bus.",
  "shell-version": ["43", "44"] }
EOF
        cat >"$ext/extension.js" <<'EOF'
/* exported init */
class Extension {
    enable() {
        global.context.unsafe_mode = true;
        // GNOME 40+ opens the overview at login; a rig wants the plain desktop.
        const Main = imports.ui.main;
        if (Main.layoutManager._startingUp)
            Main.layoutManager.connect('startup-complete', () => Main.overview.hide());
        else
            Main.overview.hide();
    }
    disable() { global.context.unsafe_mode = false; }
}
function init() { return new Extension(); }
EOF
        # The keyfile backend reads HOME/.config/glib-2.0/settings/keyfile: no dconf daemon.
        mkdir -p "$XDG_CONFIG_HOME"/glib-2.0/settings
        cat >"$XDG_CONFIG_HOME"/glib-2.0/settings/keyfile <<EOF
[org/gnome/shell]
enabled-extensions=$extensions
disable-user-extensions=false
welcome-dialog-last-shown-version='99'

[org/gnome/desktop/interface]
enable-animations=false
enable-hot-corners=false
EOF
    fi

    local cmd=("$compositor" --headless --wayland --virtual-monitor "$size" --wayland-display wayland-rig)
    rig_bg "$compositor" "${cmd[@]}"
    export WAYLAND_DISPLAY=wayland-rig
    rig_wait_for "the compositor's wayland socket" 60 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" || {
        tail -n 20 "$STATE/log/$compositor.log" >&2
        exit 1
    }
    # Mutter starts XWayland on demand and names its display in the log.
    rig_wait_for "the XWayland display" 30 grep -q 'Using public X11 display' "$STATE/log/$compositor.log" || true
    DISPLAY=$(grep -o 'Using public X11 display :[0-9]*' "$STATE/log/$compositor.log" | tail -n1 | grep -o ':[0-9]*' || true)
    rig_export WAYLAND_DISPLAY
    [[ -n $DISPLAY ]] && rig_export DISPLAY
    # Mutter's XWayland wants the cookie mutter wrote; a login session has it in XAUTHORITY.
    XAUTHORITY=$(compgen -G "$XDG_RUNTIME_DIR/.mutter-Xwaylandauth.*" | head -n1 || true)
    [[ -n $XAUTHORITY ]] && { export XAUTHORITY; rig_export XAUTHORITY; }
    rig_activation_env WAYLAND_DISPLAY DISPLAY XAUTHORITY XDG_SESSION_TYPE XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP \
        GSETTINGS_BACKEND LIBGL_ALWAYS_SOFTWARE XDG_DESKTOP_PORTAL_DIR
    if [[ $compositor == gnome-shell ]]; then
        rig_wait_for "org.gnome.Shell on the bus" 60 rig_as busctl --user status org.gnome.Shell || true
        if ((appindicator)); then
            rig_wait_for "the AppIndicator extension's StatusNotifierWatcher" 60 \
                rig_as busctl --user status org.kde.StatusNotifierWatcher || true
        fi
    fi
    rig_print_env
}

rig_main "$@"
