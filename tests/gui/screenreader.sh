#!/usr/bin/env bash
# Starts the program on a virtual X server of its own with the desktop's accessibility bus
# (AT-SPI) and checks, with screenreader.py, what a screen reader gets of its main window.
# Runs inside a D-Bus session of its own:
#
#   dbus-run-session -- tests/gui/screenreader.sh PROGRAM
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
program=$1
# shellcheck source=scripts/xsession.sh
source "$root/scripts/xsession.sh"
require_tools 'scripts/deps.sh xvfb xdotool at-spi2-core python3-pyatspi' \
    Xvfb xdotool /usr/libexec/at-spi-bus-launcher /usr/bin/python3
work=$(mktemp -d /tmp/vorn-atspi.XXXXXX)
trap 'stop_processes; rm -rf "$work"' EXIT
start_x_server 1024x768
unset WAYLAND_DISPLAY
# The accessibility bus, as a desktop session starts it.
/usr/libexec/at-spi-bus-launcher --launch-immediately &
pids+=($!)

# Settings of its own: a first run.
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
# Qt speaks to the bus whether or not the desktop says a screen reader is on.
HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_RUNTIME_DIR=$work/runtime \
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "$program" &
pids+=($!)
/usr/bin/python3 "$here/screenreader.py" Vorn
