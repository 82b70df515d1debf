#!/usr/bin/env bash
# The Windows edition, built on Debian and tested under Wine:
#  1. Qt for Windows, built once into its cache folder by scripts/build-qt-windows.sh when
#     it is missing (about 35 minutes on two cores), or the prefix in VORN_QT_PREFIX;
#  2. the whole program for 64-bit Windows with MinGW-w64: the core, vorngen, the windows
#     and every test, run under Wine; the window tests once in the default locale (ANSI
#     code page 1252) and once in a Japanese one (932), as are the core's Windows tests;
#  3. the packages (scripts/package-windows.sh) and their smoke test: a silent install into
#     a fresh prefix, the installed program driven on a virtual X server, the PATH and the
#     Start-menu entry, the uninstall; the same for the MSI under Wine's msiexec, with
#     upgrades (a folder chosen with INSTALLDIR= kept) and a refused downgrade; older
#     packages signed with a certificate of the test's own, every signature verified;
#  4. the 32-bit target, core and tests, compiled only (Debian's Wine here is 64-bit).
# Installs the Debian packages it needs when missing.
#
# Build folders (the presets win64, win64-release and win32 of CMakePresets.json):
# build/win64, build/win64-release, build/package and build/win32. The Wine prefixes are
# made anew on every run in build/win64/wineprefix and build/win64/wineprefix-ja.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    cmake ninja-build googletest
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
    wine64 fonts-ipafont-gothic xvfb xauth locales qt6-translations-l10n
    osslsigncode openssl
)
scripts/deps.sh --only "${packages[@]}"
# Wine names files in the host's locale: the Japanese runs need a Japanese UTF-8 one.
if ! locale -a | grep -qix 'ja_JP.utf8'; then
    localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi

total=$SECONDS
qt_start=$SECONDS
qt=${VORN_QT_PREFIX:-$(scripts/build-qt-windows.sh)}
echo "Qt for Windows: $qt ($((SECONDS - qt_start)) s)"
export VORN_QT_PREFIX=$qt

start=$SECONDS
# The "win64" and "win32" presets of CMakePresets.json.
win64=build/win64
cmake --preset win64
cmake --build --preset win64

export WINEPREFIX
WINEPREFIX="$(cd "$win64" && pwd)/wineprefix"
prefix_ja=$WINEPREFIX-ja  # the Japanese locale's
source scripts/wine.sh  # $wineserver; wine-run.sh makes each prefix on its first run
work=$win64
source scripts/xsession.sh
cleanup() {
    "$wineserver" -k 2>/dev/null || true
    WINEPREFIX=$prefix_ja "$wineserver" -k 2>/dev/null || true
    stop_processes
}
trap cleanup EXIT

# An X display for the tests that show the system's own dialogs (Wine draws them as X
# windows; the window tests themselves use Qt's offscreen platform). It is there before
# Wine's own services start.
start_x_server 1024x768
export VORN_WINE_DISPLAY=$DISPLAY
unset DISPLAY

# Fresh prefixes, and one Wine server kept running for all the tests of the default one:
# each program then starts in a fraction of a second instead of one.
"$wineserver" -k 2>/dev/null || true
WINEPREFIX=$prefix_ja "$wineserver" -k 2>/dev/null || true
rm -rf "$WINEPREFIX" "$WINEPREFIX.log" "$WINEPREFIX.lock" \
    "$prefix_ja" "$prefix_ja.log" "$prefix_ja.lock"
scripts/wine-run.sh "$win64/vorngen/vorngen.exe" --version
"$wineserver" -w  # the server that made the prefix ends; a persistent one takes over
"$wineserver" -p
# Wine's own services start with the first program and live as long as the server. Started
# here, away from ctest's pipes, they cannot keep ctest waiting for the end of a test's
# output.
scripts/wine-run.sh "$win64/vorngen/vorngen.exe" --version </dev/null >/dev/null 2>&1
# The Japanese prefix likewise, made in its locale.
(
    export WINEPREFIX=$prefix_ja LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
    scripts/wine-run.sh "$win64/vorngen/vorngen.exe" --version >/dev/null
    "$wineserver" -w
    "$wineserver" -p
    scripts/wine-run.sh "$win64/vorngen/vorngen.exe" --version </dev/null >/dev/null 2>&1
)

ctest --preset win64
"$wineserver" -k 2>/dev/null || true
WINEPREFIX=$prefix_ja "$wineserver" -k 2>/dev/null || true
stop_processes
unset VORN_WINE_DISPLAY
echo "Windows x86_64: built and tested in $((SECONDS - start)) s"

# What an admin downloads, and whether it installs, runs and uninstalls.
start=$SECONDS
scripts/package-windows.sh build/package >"$win64/packages.txt"  # the zip, then the installer
mapfile -t packages_built <"$win64/packages.txt"
tests/windows/package-smoke.sh "${packages_built[1]}" "${packages_built[0]}"
echo "Windows packages: built and smoke-tested in $((SECONDS - start)) s"

# The 32-bit target, tests included, compiles; nothing of it runs here.
start32=$SECONDS
cmake --preset win32
cmake --build --preset win32
echo "Windows i686: built (not run) in $((SECONDS - start32)) s"
echo "Windows edition: $((SECONDS - total)) s in all"
