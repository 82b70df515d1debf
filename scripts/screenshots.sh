#!/usr/bin/env bash
# Takes the pictures of docs/ that the README shows: the main window with an address list,
# the settings dialog and the About box, as real windows of a Release build under Xvfb with
# the Openbox window manager (for the title bars), with settings of their own in a
# temporary folder. Usage: scripts/screenshots.sh [OUTPUT_DIR]   (default docs/)
# QT_SCALE_FACTOR=2 scripts/screenshots.sh /tmp/shots  shows the windows at double size.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh xvfb xauth openbox xdotool x11-utils imagemagick

out=$(realpath -m "${1:-docs}")
# The "release" preset of CMakePresets.json, the build that scripts/run.sh starts.
cmake --preset release >/dev/null
cmake --build --preset release
build=$(realpath build/release)
mkdir -p "$out"

work=$(mktemp -d)
source scripts/xsession.sh
cleanup() {
    stop_processes
    rm -rf "$work"
}
trap cleanup EXIT

export LC_ALL=C.UTF-8
export XDG_CONFIG_HOME=$work/config
export HOME=$work
unset WAYLAND_DISPLAY SESSION_MANAGER

start_x_session 2560x1600

# A list loaded at start-up, from the working folder, as the settings dialog then shows.
printf '%s\r\n' 192.168.0.255 192.168.1.255 192.168.10.255 172.16.0.255 172.16.1.255 \
    10.0.0.255 >"$work/iplist.txt"
"$build/vorngen/vorngen" --set ReadFile=1 --set FileName_Read=iplist.txt \
    --set WriteFile_Etc=1 >/dev/null

# A window by its title, once it has finished painting.
window() {
    find_window "$1"
    sleep 0.7
}
shoot() {
    import -window "$1" -frame "$out/$2"
    echo "$out/$2"
}

(cd "$work" && exec "$build/app/vorn") &
pids+=($!)
main=$(window Vorn)
xdotool mousemove 700 500
shoot "$main" main-window.png

xdotool windowactivate --sync "$main" key alt+f
sleep 0.5
xdotool key r
setup=$(window 'Vorn 設定')
shoot "$setup" settings-dialog.png
xdotool windowactivate --sync "$setup" key alt+F4
sleep 0.5

xdotool windowactivate --sync "$main" key alt+f
sleep 0.5
xdotool key a
about=$(window 'Vorn について')
shoot "$about" about-box.png
xdotool windowactivate --sync "$about" key Return
sleep 0.3
xdotool windowactivate --sync "$main" key alt+x
