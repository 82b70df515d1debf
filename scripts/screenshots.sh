#!/usr/bin/env bash
# Takes the pictures of docs/ that the README shows: the main window with an address list,
# the settings dialog, the About box and a list with marked lines and the tool tip of one,
# as real windows of a Release build under Xvfb with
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
wait "${pids[-1]}" 2>/dev/null || true
unset 'pids[-1]'

# A list with lines that no client reads, named on the command line; the pointer rests on
# the line with a number above 255 until its tool tip shows. The tool tip is a window of its
# own: the picture is the main window with its frame and the tool tip, each taken from the
# screen, on a transparent ground.
printf '%s\r\n' 192.168.0.255 192.168.1.256 192.168.10.255 '172.16.0.255 ' '' 10.0.0.255 \
    >"$work/marked.txt"
(cd "$work" && exec "$build/app/vorn" "$work/marked.txt") &
pids+=($!)
marked=$(window Vorn)
xdotool mousemove --window "$marked" 120 70
sleep 1.5
# "LEFT TOP WIDTH HEIGHT" of a window on the screen, with the frame that the window
# manager puts around it.
extent() {
    local x y w h frame l r t b
    x=$(xwininfo -id "$1" | awk '/Absolute upper-left X/ {print $4}')
    y=$(xwininfo -id "$1" | awk '/Absolute upper-left Y/ {print $4}')
    w=$(xwininfo -id "$1" | awk '/Width:/ {print $2}')
    h=$(xwininfo -id "$1" | awk '/Height:/ {print $2}')
    frame=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')
    IFS=, read -r l r t b <<<"${frame:-0,0,0,0}"
    echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}
read -r wx wy ww wh <<<"$(extent "$marked")"
tip=$(xdotool search --onlyvisible --class vorn | grep -vx "$marked" | tail -n 1)
read -r tx ty tw th <<<"$(extent "$tip")"
import -window root "$work/screen.png"
left=$((wx < tx ? wx : tx))
top=$((wy < ty ? wy : ty))
right=$((wx + ww > tx + tw ? wx + ww : tx + tw))
bottom=$((wy + wh > ty + th ? wy + wh : ty + th))
convert -size "$((right - left))x$((bottom - top))" xc:none \
    \( "$work/screen.png" -crop "${ww}x${wh}+$wx+$wy" +repage \) \
    -geometry "+$((wx - left))+$((wy - top))" -composite \
    \( "$work/screen.png" -crop "${tw}x${th}+$tx+$ty" +repage \) \
    -geometry "+$((tx - left))+$((ty - top))" -composite "$out/marked-line.png"
echo "$out/marked-line.png"
xdotool windowactivate --sync "$marked" key alt+x
