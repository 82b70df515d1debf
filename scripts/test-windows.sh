#!/usr/bin/env bash
# Builds the core library, vorngen and the core's tests for 64-bit Windows with MinGW-w64
# and runs the tests under Wine; then builds the 32-bit target, which is compiled only
# (Debian's Wine here is 64-bit). Installs the Debian packages it needs when missing.
#
# Build folders: build/win64 and build/win32 (WIN64_BUILD_DIR, WIN32_BUILD_DIR). The Wine
# prefix is made anew in build/win64/wineprefix on every run.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    cmake ninja-build googletest
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
    wine64
)
scripts/deps.sh --only "${packages[@]}"

start=$SECONDS
win64=${WIN64_BUILD_DIR:-build/win64}
win32=${WIN32_BUILD_DIR:-build/win32}
common=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_BUILD_GUI=OFF -DVORN_WERROR=ON)

cmake -S . -B "$win64" "${common[@]}" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
cmake --build "$win64" --parallel 2

# A fresh prefix, and one Wine server kept running for all the tests: each program then
# starts in a fraction of a second instead of one.
export WINEPREFIX
WINEPREFIX="$(cd "$win64" && pwd)/wineprefix"
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
"$wineserver" -k 2>/dev/null || true
rm -rf "$WINEPREFIX" "$WINEPREFIX.log" "$WINEPREFIX.lock"
scripts/wine-run.sh "$win64/vorngen/vorngen.exe" --version
"$wineserver" -w  # the server that made the prefix ends; a persistent one takes over
"$wineserver" -p
trap '"$wineserver" -k 2>/dev/null || true' EXIT
# Wine's own services start with the first program and live as long as the server. Started
# here, away from ctest's pipes, they cannot keep ctest waiting for the end of a test's
# output.
scripts/wine-run.sh "$win64/vorngen/vorngen.exe" --version </dev/null >/dev/null 2>&1

ctest --test-dir "$win64" --output-on-failure --parallel 2 --timeout 600
"$wineserver" -k 2>/dev/null || true
echo "Windows x86_64: built and tested in $((SECONDS - start)) s"

# The 32-bit target, tests included, compiles; nothing of it runs here.
start32=$SECONDS
cmake -S . -B "$win32" "${common[@]}" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
cmake --build "$win32" --parallel 2
echo "Windows i686: built (not run) in $((SECONDS - start32)) s"
