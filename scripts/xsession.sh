# shellcheck shell=bash
# Sourced by the scripts that drive the program's windows as a user would: a virtual X
# server of their own (Xvfb) with the Openbox window manager for the title bars, the
# processes they start ended on exit, and a wait for a window by its title.
#
#   work=$(mktemp -d); source scripts/xsession.sh
#   start_x_session 1024x768      # exports DISPLAY (start_x_server: no window manager)
#   some-program & pids+=($!)     # ended by stop_processes, newest first
#   id=$(find_window 'Title')

pids=()

# Fails, saying what to install (HINT), unless every TOOL can be run.
#   require_tools 'scripts/deps.sh xvfb openbox' Xvfb openbox
require_tools() {
    local hint=$1 tool
    shift
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "$tool is missing ($hint)" >&2
            return 1
        fi
    done
}

# Ends the processes in `pids`, the newest first.
stop_processes() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    pids=()
}

# Starts Xvfb with a screen of SIZE (WIDTHxHEIGHT) on a free display number; exports
# DISPLAY. Needs $work, a scratch folder.
start_x_server() {
    : "${work:?start_x_server needs \$work, a scratch folder}"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$work/display" 2>/dev/null &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    if [ ! -s "$work/display" ]; then
        echo "Xvfb did not start" >&2
        return 1
    fi
    DISPLAY=:$(cat "$work/display")
    export DISPLAY
}

# start_x_server, and Openbox on it.
start_x_session() {
    start_x_server "$1" || return 1
    xsetroot -solid '#3a6ea5' 2>/dev/null || true
    openbox --sm-disable >/dev/null 2>&1 &
    pids+=($!)
    sleep 1
}

# The id of the visible window with exactly this title (the newest when there are more),
# once it is there; fails after 30 seconds.
find_window() {
    local id
    for _ in $(seq 300); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n 1) || true
        if [ -n "$id" ]; then
            echo "$id"
            return
        fi
        sleep 0.1
    done
    echo "window \"$1\" did not appear" >&2
    return 1
}
