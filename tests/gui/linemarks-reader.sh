#!/usr/bin/env bash
# Starts the program with a list that holds a line no client reads, on a virtual X server
# of its own with the desktop's accessibility bus (AT-SPI), and checks with
# linemarks-reader.py that a screen reader hears the finding of the text cursor's line.
# Runs inside a D-Bus session of its own:
#
#   dbus-run-session -- tests/gui/linemarks-reader.sh PROGRAM
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
program=$1
# shellcheck source=scripts/xsession.sh
source "$root/scripts/xsession.sh"
require_tools 'scripts/deps.sh xvfb xdotool at-spi2-core python3-pyatspi' \
    Xvfb xdotool /usr/libexec/at-spi-bus-launcher /usr/bin/python3
work=$(mktemp -d /tmp/vorn-marks.XXXXXX)
trap 'stop_processes; rm -rf "$work"' EXIT
start_x_server 1024x768
unset WAYLAND_DISPLAY
/usr/libexec/at-spi-bus-launcher --launch-immediately &
pids+=($!)

mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
printf '192.168.1.256\r\n10.0.0.255\r\n' >"$work/list.txt"
HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_RUNTIME_DIR=$work/runtime \
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "$program" "$work/list.txt" &
pids+=($!)
/usr/bin/python3 "$here/linemarks-reader.py" Vorn
