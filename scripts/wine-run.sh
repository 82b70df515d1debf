#!/usr/bin/env bash
# Runs a Windows program under Wine for the cross-compiled build (CMake's cross-compiling
# emulator): wine-run.sh PROGRAM.exe [ARGS...]
#
# The Wine prefix is a throw-away one beside the build: $WINEPREFIX when it is set, else
# <build dir>/wineprefix, where the build dir is the first folder above PROGRAM that holds
# CMakeCache.txt. It is created on first use. No display is needed (VORN_WINE_DISPLAY
# names an X display for the programs that show the system's own windows), and Wine's own
# messages are off, so the program's output and exit status are the caller's to read.
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: $0 PROGRAM [ARGS...]" >&2
    exit 2
fi

# shellcheck source=scripts/wine.sh
source "$(dirname "$0")/wine.sh"
if [ -z "$wine" ]; then
    echo "$0: Wine is not installed (Debian: apt-get install wine64)" >&2
    exit 127
fi

if [ -z "${WINEPREFIX:-}" ]; then
    dir=$(cd "$(dirname "$1")" && pwd)
    while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        echo "$0: no build folder above $1; set WINEPREFIX" >&2
        exit 2
    fi
    export WINEPREFIX="$dir/wineprefix"
fi

wine_env
unset DISPLAY WAYLAND_DISPLAY
if [ -n "${VORN_WINE_DISPLAY:-}" ]; then export DISPLAY=$VORN_WINE_DISPLAY; fi

# Two tests starting at once make the prefix once.
wine_boot

exec "$wine" "$@"
