# shellcheck shell=bash
# Sourced by the scripts that drive the program's windows as a user would: a virtual X
# server of their own (Xvfb) with the Openbox window manager for the title bars, the
# processes they start ended on exit, a process group that ends as a whole, and a wait for
# a window by its title.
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

# Runs COMMAND... as the leader of a process group of its own and waits for it; then ends
# whatever is left of the group: the processes that the command started and those that they
# started in turn, such as the services that a D-Bus daemon starts, which no list of pids
# holds. The same happens when this shell is stopped by SIGINT, SIGTERM or SIGHUP, and the
# command gets SIGTERM should this shell die otherwise (running_in_process_group closes the
# gap before that is set up). Returns the command's status.
#   run_as_process_group bash "$0" "$@"
run_as_process_group() {
    # A script's background job leads no process group, so setsid makes it the leader of
    # one of its own without a fork: the group's number is the job's.
    VORN_GROUP_PARENT=$$ setsid setpriv --pdeathsig TERM -- "$@" &
    local group=$! status=0
    # shellcheck disable=SC2064  # the group as it is now
    trap "stop_process_group $group; exit 130" INT
    # shellcheck disable=SC2064
    trap "stop_process_group $group; exit 143" TERM
    # shellcheck disable=SC2064
    trap "stop_process_group $group; exit 129" HUP
    wait "$group" || status=$?
    trap - INT TERM HUP
    stop_process_group "$group"
    return "$status"
}

# Ends process group GROUP: SIGTERM, then SIGKILL for what is still there after 5 seconds.
stop_process_group() {
    kill -TERM -- "-$1" 2>/dev/null || return 0
    wait "$1" 2>/dev/null || true
    for _ in $(seq 50); do
        kill -0 -- "-$1" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -KILL -- "-$1" 2>/dev/null || true
}

# True in a shell script that run_as_process_group started, false elsewhere; there, it exits
# unless the shell that started the script is still its parent (it may have died before the
# script was told to end with it). What the script starts does not count as started so.
running_in_process_group() {
    [ -n "${VORN_GROUP_PARENT:-}" ] || return 1
    local parent=$VORN_GROUP_PARENT stat
    unset VORN_GROUP_PARENT
    stat=$(</proc/$$/stat)
    stat=${stat##*) }  # the fields after the command's name: state, parent, ...
    stat=${stat#* }
    if [ "${stat%% *}" != "$parent" ]; then
        echo "the shell that started this has gone" >&2
        exit 1
    fi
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

# start_x_server, and Openbox on it, once it manages the screen (it answers for the
# desktops, as no X server does without a window manager); fails after 10 seconds.
start_x_session() {
    start_x_server "$1" || return 1
    xsetroot -solid '#3a6ea5' 2>/dev/null || true
    openbox --sm-disable >/dev/null 2>&1 &
    pids+=($!)
    # A window mapped before Openbox has taken the screen over may never be shown: the
    # second it was always given first, then a check that it answers.
    sleep 1
    for _ in $(seq 100); do
        xdotool get_num_desktops >/dev/null 2>&1 && return
        sleep 0.1
    done
    echo "Openbox did not start" >&2
    return 1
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
