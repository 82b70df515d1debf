#!/usr/bin/env bash
# Runs a window test on a virtual X server of its own with a window manager (Xvfb and
# Openbox), where the windows get frames and title bars as on a desktop.
#
#   tests/gui/onwindowmanager.sh PROGRAM [ARGS...]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
for tool in Xvfb openbox; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing (scripts/deps.sh xvfb openbox)" >&2
        exit 1
    fi
done
work=$(mktemp -d /tmp/vorn-wm.XXXXXX)
source "$root/scripts/xsession.sh"
trap 'stop_processes; rm -rf "$work"' EXIT
start_x_session 1024x768
unset WAYLAND_DISPLAY
QT_QPA_PLATFORM=xcb "$@"
