#!/usr/bin/env bash
# Builds Qt for 64-bit Windows (qtbase: Core, Gui, Widgets, Test and the windows, offscreen
# and minimal platform plugins) from Debian's own source package with Debian's MinGW-w64
# compilers, once, into a cache folder outside the clone, and prints that folder. A later
# call with the same Qt version and the same switches finds it and returns at once.
#
#   scripts/build-qt-windows.sh            # build when missing, print the prefix
#   VORN_QT_CACHE=/somewhere scripts/build-qt-windows.sh
#
# The source comes through a private apt configuration with a deb-src entry made from the
# system's own Debian mirror; the system's apt sources are left as they are. Qt is built as
# shared libraries (it is LGPL) and its licence texts are kept in the prefix's licenses/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

qt_version=6.4.2
cache=${VORN_QT_CACHE:-/var/cache/vorn}

configure_switches=(
    -release -shared -nomake examples -nomake tests
    -no-opengl -no-dbus -no-icu
    -no-feature-network -no-feature-sql -no-feature-printsupport -no-feature-concurrent
    -no-feature-xml -no-feature-tabletevent -no-feature-vulkan
    -qt-zlib -qt-libpng -qt-pcre -qt-doubleconversion -qt-harfbuzz -qt-freetype
    # Nothing the program shows needs these: no JPEG or GIF pictures, and no Direct2D
    # platform plugin beside the ordinary Windows one (which then does without DirectWrite 3).
    -no-libjpeg -no-gif -no-feature-direct2d -no-feature-directwrite3
)
toolchain=$root/cmake/mingw-w64-x86_64.cmake

# The cache key: Qt's version, the switches and the toolchain that builds it.
key=$( (echo "$qt_version"; printf '%s\n' "${configure_switches[@]}"; cat "$toolchain" \
    cmake/mingw-w64-common.cmake) | sha256sum | cut -c1-12)
prefix=$cache/qt-$qt_version-win64-$key

if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

scripts/deps.sh --only cmake ninja-build dpkg-dev xz-utils perl python3 \
    qt6-base-dev qt6-base-dev-tools g++-mingw-w64-x86-64-posix >&2

start=$SECONDS
work=$cache/work-$key
# A build that was stopped part way (a machine switched off, a session's end) goes on where
# it stood; anything else starts afresh.
if [ -f "$work/build/build.ninja" ] && [ -f "$work/source-dir" ]; then
    source_dir=$(cat "$work/source-dir")
    echo "Continuing the Qt build in $work" >&2
else
rm -rf "$work" "$prefix"
mkdir -p "$work/apt/lists/partial" "$work/apt/sources.list.d" "$work/src"
# A deb-src entry for every Debian mirror the system's apt knows, in an apt configuration
# of our own.
for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed -e 's/^Types:.*/Types: deb-src/' "$f" >"$work/apt/sources.list.d/$(basename "$f")"
done
if [ -f /etc/apt/sources.list ]; then
    sed -n -e 's/^deb[[:space:]]/deb-src /p' /etc/apt/sources.list \
        >"$work/apt/sources.list.d/system.list"
fi
apt_options=(
    -o Dir::Etc::sourcelist=/dev/null
    -o Dir::Etc::sourceparts="$work/apt/sources.list.d"
    -o Dir::State::Lists="$work/apt/lists"
    -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
)
apt-get "${apt_options[@]}" update -q >&2
# The source of the very version whose host tools (moc, rcc, uic) are installed.
debian_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
case "$debian_version" in
    "$qt_version"+*) ;;
    *) echo "build-qt-windows.sh: qt6-base-dev is $debian_version, not Qt $qt_version" >&2; exit 1 ;;
esac
(cd "$work/src" && apt-get "${apt_options[@]}" source -q "qt6-base=$debian_version" >&2)
source_dir=$(find "$work/src" -maxdepth 1 -mindepth 1 -type d -name 'qt6-base-*' | head -n1)
[ -n "$source_dir" ] || { echo "build-qt-windows.sh: no qt6-base source unpacked" >&2; exit 1; }
echo "Qt source unpacked in $((SECONDS - start)) s" >&2
mkdir -p "$work/build"
(
    cd "$work/build"
    "$source_dir/configure" -prefix "$prefix" "${configure_switches[@]}" \
        -qt-host-path /usr -- -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >&2
)
echo "$source_dir" >"$work/source-dir"
echo "Qt configured in $((SECONDS - start)) s" >&2
fi

(
    cd "$work/build"
    cmake --build . --parallel "$(nproc)" >&2
    cmake --install . >&2
)

# Licence texts and where the source came from, for the packages built against this Qt.
mkdir -p "$prefix/licenses"
cp "$source_dir"/LICENSES/* "$prefix/licenses/" 2>/dev/null || true
cp "$source_dir"/debian/copyright "$prefix/licenses/debian-copyright" 2>/dev/null || true
dsc=$(find "$work/src" -maxdepth 1 -name '*.dsc' | head -n1)
{
    echo "Qt $qt_version (qtbase), built from the Debian source package $(basename "$dsc" .dsc)"
    echo "(apt-get source qt6-base=$(basename "$dsc" .dsc | sed 's/^qt6-base_//'))."
    echo "Qt's source is also published at https://download.qt.io/archive/qt/ ."
    echo "Configured with: ${configure_switches[*]}"
} >"$prefix/licenses/SOURCE.txt"

# The MinGW runtime that Qt's DLLs were linked against goes beside them.
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    found=$(x86_64-w64-mingw32-g++-posix -print-file-name="$dll")
    if [ "$found" = "$dll" ]; then
        found=$(find /usr/lib/gcc/x86_64-w64-mingw32 /usr/x86_64-w64-mingw32 -name "$dll" \
            -path '*posix*' 2>/dev/null | head -n1)
        [ -n "$found" ] || found=$(find /usr/lib/gcc/x86_64-w64-mingw32 /usr/x86_64-w64-mingw32 \
            -name "$dll" 2>/dev/null | head -n1)
    fi
    cp "$found" "$prefix/bin/"
done
find "$prefix" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +

touch "$prefix/.complete"
rm -rf "$work"
echo "Qt $qt_version for Windows built in $((SECONDS - start)) s into $prefix" >&2
echo "$prefix"
