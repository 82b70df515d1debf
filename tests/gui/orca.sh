#!/usr/bin/env bash
# Starts the program with Orca, the desktop's screen reader, as its user would have them:
# a virtual X server of its own with a window manager, a D-Bus session and the
# accessibility bus (AT-SPI) of its own, and speech-dispatcher speaking through libao's
# null output. Then orca.py drives the windows from the keyboard and checks what Orca says,
# as its debug file records it. Everything it starts runs in one process group, which ends
# as a whole with it.
#
#   tests/gui/orca.sh PROGRAM
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=scripts/xsession.sh
source "$root/scripts/xsession.sh"

if ! running_in_process_group; then
    if [ $# -ne 1 ]; then
        echo "usage: $0 PROGRAM" >&2
        exit 2
    fi
    program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
    require_tools 'scripts/deps.sh orca speech-dispatcher speech-dispatcher-espeak-ng' \
        Xvfb openbox xdotool dbus-daemon /usr/libexec/at-spi-bus-launcher speech-dispatcher \
        orca /usr/lib/speech-dispatcher-modules/sd_espeak-ng /usr/bin/python3
    work=$(mktemp -d /tmp/vorn-orca.XXXXXX)
    trap 'rm -rf "$work"' EXIT
    status=0
    VORN_ORCA_WORK=$work run_as_process_group bash "$0" "$program" || status=$?
    exit "$status"
fi

# In the process group: a scratch folder of the caller's, removed by it once the group has
# ended.
program=$1
work=$VORN_ORCA_WORK
# Whatever this starts ends with the group: the caller ends it once this has ended. Told to
# end (by the caller, or because the caller died), this ends the group itself.
trap 'trap "" TERM INT HUP; kill -TERM -- "-$$"; exit 143' TERM
trap 'trap "" TERM INT HUP; kill -TERM -- "-$$"; exit 130' INT
trap 'trap "" TERM INT HUP; kill -TERM -- "-$$"; exit 129' HUP

# A user of its own, a first run of the program, English for Orca's own words.
mkdir -p "$work/home" "$work/runtime" "$work/speech" "$work/orca"
chmod 700 "$work/runtime"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data \
    XDG_CACHE_HOME=$work/home/cache XDG_RUNTIME_DIR=$work/runtime LC_ALL=C.UTF-8 LANG=C.UTF-8
unset LANGUAGE WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS SPEECHD_ADDRESS \
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON QT_ACCESSIBILITY

# The session bus, started here rather than by dbus-run-session, so that the services it
# starts (the settings' dconf) are in the group.
dbus-daemon --session --nofork --nopidfile --address="unix:path=$work/runtime/bus" \
    --print-address=3 3>"$work/bus" 2>"$work/dbus.log" &
for _ in $(seq 100); do [ -s "$work/bus" ] && break; sleep 0.1; done
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
[ -n "$DBUS_SESSION_BUS_ADDRESS" ] || { echo "the D-Bus session did not start" >&2; exit 1; }
export DBUS_SESSION_BUS_ADDRESS

start_x_session 1024x768
# The accessibility bus, as a desktop session starts it.
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/at-spi.log" 2>&1 &

# Speech through libao's null output: synthesised, and played to nothing.
echo 'default_driver=null' >"$HOME/.libao"
cat >"$work/speech/speechd.conf" <<'EOF'
AudioOutputMethod "libao"
AddModule "espeak-ng" "sd_espeak-ng" "/etc/speech-dispatcher/modules/espeak-ng.conf"
DefaultModule espeak-ng
EOF
socket=$work/runtime/speechd.sock
speech-dispatcher --run-single --timeout 0 --config-dir "$work/speech" \
    --socket-path "$socket" --log-dir "$work/speech" >"$work/speech/output.log" 2>&1 &
export SPEECHD_ADDRESS=unix_socket:$socket
connects() {
    /usr/bin/python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).connect(sys.argv[1])' \
        "$1" 2>/dev/null
}
for _ in $(seq 100); do connects "$socket" && break; sleep 0.1; done
connects "$socket" || { echo "speech-dispatcher did not start" >&2; exit 1; }

# Orca's debug file, written a line at a time (Orca's own file is buffered): its
# customisations, which it loads with its settings, make the file line-buffered.
cat >"$work/orca/orca-customizations.py" <<'EOF'
import orca.debug
if orca.debug.debugFile:
    orca.debug.debugFile.reconfigure(line_buffering=True)
EOF
orca --debug --debug-file "$work/orca.log" --user-prefs "$work/orca" --disable braille \
    >"$work/orca.out" 2>&1 &

cd "$work"  # where the generation writes its files
status=0
# In the background, so that a signal's trap runs at once rather than when it ends.
/usr/bin/python3 "$here/orca.py" "$work/orca.log" "$program" "$work/program.out" &
wait $! || status=$?
if [ "$status" -ne 0 ]; then
    for output in orca.out program.out; do
        echo "--- the end of $output" >&2
        tail -n 20 "$work/$output" >&2 || true
    done
fi
# VORN_ORCA_DEBUG_FILE=FILE keeps a copy of Orca's debug file.
if [ -n "${VORN_ORCA_DEBUG_FILE:-}" ]; then cp "$work/orca.log" "$VORN_ORCA_DEBUG_FILE"; fi
exit "$status"
