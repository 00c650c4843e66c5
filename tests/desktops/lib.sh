# Shared helpers for the headless desktop rigs. Sourced, not run.
#
# Every rig keeps its whole state under one directory given on its command line:
#   STATE/home      private HOME (XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME inside it)
#   STATE/run       private XDG_RUNTIME_DIR (mode 0700), the session bus socket is STATE/run/bus
#   STATE/log/*.log one log per process the rig started
#   STATE/pids      "name pid" per line, in start order; `stop` ends them in reverse order
#   STATE/env       the environment to use, as sourceable `export` lines
# Nothing outside STATE is written.

set -euo pipefail

rig_die() {
    echo "rig: $*" >&2
    exit 1
}

# Desktops refuse to run as root (sway: "Unable to drop root") and a desktop is a user's
# anyway: run as root, a rig runs its session as RIG_USER (default rigdesk, created when
# missing); run as anyone else, as that user. rig_as COMMAND... runs COMMAND as that user.
rig_user() {
    if [[ $(id -u) -ne 0 ]]; then
        RIG_AS=()
        return
    fi
    RIG_USER=${RIG_USER:-rigdesk}
    if ! id -u "$RIG_USER" >/dev/null 2>&1; then
        useradd --system --no-create-home --home-dir /nonexistent --shell /bin/bash "$RIG_USER"
    fi
    RIG_AS=(setpriv --reuid="$(id -u "$RIG_USER")" --regid="$(id -g "$RIG_USER")" --init-groups --)
}

rig_as() {
    "${RIG_AS[@]}" "$@"
}

# rig_init STATE: lays out a fresh state directory and exports its base environment.
rig_init() {
    rig_user
    STATE=$(realpath -m "$1")
    if [[ -f $STATE/pids ]] && [[ -s $STATE/pids ]]; then
        rig_die "$STATE already holds a running rig (stop it first)"
    fi
    mkdir -p "$STATE"/home/.config "$STATE"/home/.local/share "$STATE"/home/.cache "$STATE"/run "$STATE"/log
    chmod 0700 "$STATE"/run
    : >"$STATE"/pids
    : >"$STATE"/env
    if [[ -n ${RIG_USER:-} ]]; then
        chown -R "$RIG_USER": "$STATE"/home "$STATE"/run "$STATE"/log
        chmod 0755 "$STATE"
    fi
    export HOME=$STATE/home
    export XDG_CONFIG_HOME=$HOME/.config
    export XDG_DATA_HOME=$HOME/.local/share
    export XDG_CACHE_HOME=$HOME/.cache
    export XDG_RUNTIME_DIR=$STATE/run
    export XDG_DATA_DIRS=${XDG_DATA_DIRS:-/usr/local/share:/usr/share}
    export XDG_CONFIG_DIRS=${XDG_CONFIG_DIRS:-/etc/xdg}
    unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS XDG_SESSION_TYPE XDG_CURRENT_DESKTOP \
        XDG_SESSION_DESKTOP DESKTOP_SESSION SWAYSOCK I3SOCK QT_QPA_PLATFORM GDK_BACKEND || true
    rig_export HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR XDG_DATA_DIRS XDG_CONFIG_DIRS
    if [[ -n ${RIG_USER:-} ]]; then
        printf 'export RIG_USER=%q\n' "$RIG_USER" >>"$STATE"/env
    fi
}

# rig_fix_owner: config files the rig wrote as root belong to the session's user.
rig_fix_owner() {
    if [[ -n ${RIG_USER:-} ]]; then
        chown -R "$RIG_USER": "$STATE"/home "$STATE"/run "$STATE"/log
    fi
}

# rig_export NAME...: records the current values of NAME... in STATE/env.
rig_export() {
    local name
    for name in "$@"; do
        printf 'export %s=%q\n' "$name" "${!name}" >>"$STATE"/env
    done
}

# rig_bg NAME COMMAND...: starts COMMAND in the background, its output in STATE/log/NAME.log.
rig_bg() {
    local name=$1
    shift
    rig_fix_owner
    # exec: the pid recorded is the program's own, not a subshell's.
    (exec "${RIG_AS[@]}" "$@") </dev/null >"$STATE/log/$name.log" 2>&1 &
    local pid=$!
    echo "$name $pid" >>"$STATE"/pids
    RIG_PID=$pid
}

# rig_bus: a private session bus with its own socket in XDG_RUNTIME_DIR.
rig_bus() {
    rig_bg dbus dbus-daemon --session --nofork --nopidfile --address="unix:path=$XDG_RUNTIME_DIR/bus" \
        --print-address=1
    rig_wait_for "session bus socket" 10 test -S "$XDG_RUNTIME_DIR/bus"
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus
    rig_export DBUS_SESSION_BUS_ADDRESS
}

# rig_system_bus: a private stand-in for the system bus (none runs on a headless test machine),
# open to every local client, with no services to start: enough for a shell that insists on
# connecting to it (GNOME Shell's login manager) and then copes with logind's absence.
rig_system_bus() {
    cat >"$STATE/run/system-bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$XDG_RUNTIME_DIR/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
    rig_bg system-bus dbus-daemon --config-file="$STATE/run/system-bus.conf" --nofork --nopidfile
    rig_wait_for "the private system bus socket" 10 test -S "$XDG_RUNTIME_DIR/system_bus_socket"
    export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/system_bus_socket
    rig_export DBUS_SYSTEM_BUS_ADDRESS
}

# rig_portals NAME...: the desktop portal backends the session sees, as on a machine where only
# those are installed (xdg-desktop-portal 1.16 falls back to any installed backend for an
# interface the desktop's own lacks: with xdg-desktop-portal-kde installed, GNOME and sway
# sessions get a GlobalShortcuts portal that fails every request).
rig_portals() {
    local dir=$STATE/portals name
    mkdir -p "$dir"
    for name in "$@"; do
        if [[ -f /usr/share/xdg-desktop-portal/portals/$name.portal ]]; then
            ln -sf "/usr/share/xdg-desktop-portal/portals/$name.portal" "$dir/$name.portal"
        fi
    done
    export XDG_DESKTOP_PORTAL_DIR=$dir
    rig_export XDG_DESKTOP_PORTAL_DIR
    # Before anything can start the portal on demand.
    rig_activation_env XDG_DESKTOP_PORTAL_DIR
}

# rig_activation_env NAME...: hands NAME... to the session bus, so that services it starts on
# demand (portals, kactivitymanagerd, ...) reach the display, as a login session's startup does.
rig_activation_env() {
    rig_as dbus-update-activation-environment "$@" >>"$STATE/log/dbus.log" 2>&1
}

# rig_wait_for WHAT SECONDS COMMAND...: polls COMMAND every 0.2 s until it succeeds.
rig_wait_for() {
    local what=$1 seconds=$2
    shift 2
    local tries=$((seconds * 5))
    while ((tries-- > 0)); do
        if "$@" >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.2
    done
    echo "rig: timed out after ${seconds}s waiting for $what" >&2
    return 1
}

# rig_alive NAME: whether the process the rig started as NAME still runs.
rig_alive() {
    local pid
    pid=$(awk -v n="$1" '$1 == n { print $2 }' "$STATE"/pids | tail -n1)
    [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null
}

# rig_stop STATE: ends every process the rig started, newest first, by pid.
rig_stop() {
    STATE=$(realpath -m "$1")
    [[ -f $STATE/pids ]] || rig_die "no rig in $STATE"
    local lines name pid i
    mapfile -t lines <"$STATE"/pids
    for ((i = ${#lines[@]} - 1; i >= 0; i--)); do
        read -r name pid <<<"${lines[i]}"
        if kill -0 "$pid" 2>/dev/null; then
            kill -TERM "$pid" 2>/dev/null || true
            for _ in $(seq 1 25); do
                kill -0 "$pid" 2>/dev/null || break
                sleep 0.2
            done
            if kill -0 "$pid" 2>/dev/null; then
                echo "rig: $name ($pid) ignored SIGTERM, sending SIGKILL" >&2
                kill -KILL "$pid" 2>/dev/null || true
            fi
        fi
    done
    # What the session bus or the compositor started on the session's behalf (portals,
    # the accessibility bus, XWayland, ...): every process that carries this rig's
    # XDG_RUNTIME_DIR in its environment, found by pid and ended by pid.
    # The shells this stop runs in are spared, in case they sourced STATE/env.
    local env_line="XDG_RUNTIME_DIR=$STATE/run" left=() proc spare=" " up=$$
    while [[ $up -gt 1 ]]; do
        spare+="$up "
        up=$(awk '{ print $4 }' "/proc/$up/stat" 2>/dev/null || echo 1)
    done
    for proc in /proc/[0-9]*; do
        pid=${proc#/proc/}
        [[ $spare == *" $pid "* ]] && continue
        # grep reads all of it (no -q): an early exit would fail the pipe under pipefail.
        if { tr '\0' '\n' <"$proc/environ"; } 2>/dev/null | grep -xF "$env_line" >/dev/null; then
            left+=("$pid")
        fi
    done
    for pid in "${left[@]}"; do
        echo "rig: ending $({ tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null | cut -c1-80) ($pid), started by the session" >&2
        kill -TERM "$pid" 2>/dev/null || true
    done
    for pid in "${left[@]}"; do
        for _ in $(seq 1 25); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.2
        done
        kill -KILL "$pid" 2>/dev/null || true
    done
    if mountpoint -q "$STATE/run/doc" 2>/dev/null; then
        fusermount3 -u "$STATE/run/doc" 2>/dev/null || umount "$STATE/run/doc" 2>/dev/null || true
    fi
    : >"$STATE"/pids
    echo "rig: stopped"
}

# rig_print_env: what a caller sources to talk to the session.
rig_print_env() {
    echo "# source this; run commands in the session with: $(dirname "$0")/desktop in $STATE COMMAND..."
    cat "$STATE"/env
}

rig_usage() {
    cat >&2 <<EOF
usage: $0 start STATE_DIR    start the session, print the environment to use
       $0 env STATE_DIR      print that environment again
       $0 stop STATE_DIR     end every process the rig started, by pid
EOF
    exit 2
}

# rig_main ARGS...: the command line every rig shares; the rig defines start().
rig_main() {
    case ${1:-} in
    start) [[ $# -ge 2 ]] || rig_usage; start "${@:2}" ;;
    env) [[ $# -eq 2 ]] || rig_usage; STATE=$(realpath -m "$2"); rig_print_env ;;
    stop) [[ $# -eq 2 ]] || rig_usage; rig_stop "$2" ;;
    *) rig_usage ;;
    esac
}
