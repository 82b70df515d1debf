#!/usr/bin/env bash
# shellcheck shell=bash
# Wine as every script of the Windows edition uses it, found one way. Sourced, it sets
#   wine        the 64-bit loader: $VORN_WINE when set, else Debian's /usr/lib/wine/wine64,
#               else wine64 or wine on the PATH (empty when there is none)
#   wineserver  the server beside it
# and gives
#   wine_env    exports the settings of a quiet run: no debug messages, a 64-bit prefix,
#               no Mono or Gecko (nothing to download, no prompt to answer)
#   wine_boot   makes the prefix $WINEPREFIX ready once, without a display: callers that
#               start at once make it once, and a prefix already made is left as it is.
#               Wine's own messages go to $WINEPREFIX.log, shown when the boot fails.
# Run as a program, it prints the loader, or exits 127 when Wine is not installed (the
# cross-compiling toolchain asks so whether tests can run).

wine=${VORN_WINE:-}
if [ -z "$wine" ]; then
    if [ -x /usr/lib/wine/wine64 ]; then
        wine=/usr/lib/wine/wine64  # Debian's 64-bit loader
    else
        wine=$(command -v wine64 || command -v wine || true)
    fi
fi
wineserver=
if [ -n "$wine" ]; then
    wineserver=$(dirname "$wine")/wineserver64
    [ -x "$wineserver" ] || wineserver=$(dirname "$wine")/wineserver
    [ -x "$wineserver" ] || wineserver=$(command -v wineserver64 || command -v wineserver || true)
fi

wine_env() {
    export WINEDEBUG=-all
    export WINEARCH=win64
    export WINEDLLOVERRIDES="mscoree,mshtml="
}

wine_boot() {
    local ready="$WINEPREFIX/.vorn-ready"
    [ -f "$ready" ] && return 0
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        if [ ! -f "$ready" ]; then
            env -u DISPLAY -u WAYLAND_DISPLAY "$wine" wineboot --init \
                >"$WINEPREFIX.log" 2>&1 </dev/null || {
                cat "$WINEPREFIX.log" >&2
                exit 1
            }
            touch "$ready"
        fi
    ) 9>"$WINEPREFIX.lock"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    [ -n "$wine" ] || exit 127
    printf '%s\n' "$wine"
fi
