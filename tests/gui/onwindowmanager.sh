#!/usr/bin/env bash
# Runs a window test on a virtual X server of its own with a window manager (Xvfb and
# Openbox), where the windows get frames and title bars as on a desktop.
#
#   tests/gui/onwindowmanager.sh PROGRAM [ARGS...]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=scripts/xsession.sh
source "$root/scripts/xsession.sh"
require_tools 'scripts/deps.sh xvfb openbox' Xvfb openbox
work=$(mktemp -d /tmp/vorn-wm.XXXXXX)
trap 'stop_processes; rm -rf "$work"' EXIT
start_x_session 1024x768
unset WAYLAND_DISPLAY
QT_QPA_PLATFORM=xcb "$@"
