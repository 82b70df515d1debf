#!/usr/bin/env bash
# Builds what a Windows admin downloads, for 64-bit Windows:
#   vorn-<version>-win64.zip   the two programs with the Qt DLLs and plugins they need, the
#                              MinGW runtime, README and licences; unzipped anywhere, it runs
#   vorn-<version>-setup.exe   the same as an installer (per user, no administrator rights;
#                              "/S" for a silent install, "/ALLUSERS" for all users)
#   SHA256SUMS                 the two files' SHA-256 sums, as sha256sum -c reads them
# Usage: scripts/package-windows.sh [OUTPUT_DIR]   (default build/package)
#
# Qt's own texts in the user's language (qtbase_*.qm, from Debian's qt6-translations-l10n)
# go into translations/.
#
# For tests of the installer's upgrade, without a build of another version:
#   VORN_PACKAGE_VERSION      the version the packages carry in their names and the
#                             installer shows (default: the project's; the programs keep theirs)
#   VORN_PACKAGE_EXTRA_FILES  files (separated by ":") added beside vorn.exe
#
# Qt for Windows comes from scripts/build-qt-windows.sh (built once into its cache folder
# when missing) unless VORN_QT_PREFIX names one. Release build in build/win64-release (the
# "win64-release" preset of CMakePresets.json).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/deps.sh --only cmake ninja-build g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
    nsis zip qt6-translations-l10n >&2

out=$(realpath -m "${1:-build/package}")
build=build/win64-release  # the "win64-release" preset of CMakePresets.json
qt=${VORN_QT_PREFIX:-$(scripts/build-qt-windows.sh)}
export VORN_QT_PREFIX=$qt
version=$(sed -n 's/^project(Vorn VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package-windows.sh: no version in CMakeLists.txt" >&2; exit 1; }
version=${VORN_PACKAGE_VERSION:-$version}
name=vorn-$version-win64
start=$SECONDS

cmake --preset win64-release >&2
cmake --build --preset win64-release >&2
# Where the build takes Qt's translations from (cmake/WindowsQt.cmake).
translations=$(sed -n 's/^VORN_QT_TRANSLATIONS_DIR:PATH=//p' "$build/CMakeCache.txt")

stage=$out/$name
rm -rf "$stage" "$out/$name.zip" "$out/vorn-$version-setup.exe" "$out/SHA256SUMS"
mkdir -p "$stage/platforms" "$stage/styles" "$stage/licenses/Qt" "$stage/translations" \
    "$stage/licenses/qt6-translations"

cp "$build/app/vorn.exe" "$build/vorngen/vorngen.exe" "$stage/"
x86_64-w64-mingw32-strip "$stage/vorn.exe" "$stage/vorngen.exe"
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
if [ -f "$qt/plugins/styles/qwindowsvistastyle.dll" ]; then
    cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
else
    rmdir "$stage/styles"
fi

# The DLLs of Qt's folder that the programs and plugins import, and theirs in turn (what
# windeployqt would gather); the system's own DLLs stay out.
imports() {
    x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'
}
queue=("$stage/vorn.exe" "$stage/vorngen.exe" "$stage"/platforms/*.dll)
[ -d "$stage/styles" ] && queue+=("$stage"/styles/*.dll)
while ((${#queue[@]})); do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    while read -r dll; do
        [ -n "$dll" ] || continue
        found=$(find "$qt/bin" -maxdepth 1 -iname "$dll" | head -n1)
        if [ -n "$found" ] && [ ! -f "$stage/$(basename "$found")" ]; then
            cp "$found" "$stage/"
            queue+=("$stage/$(basename "$found")")
        fi
    done < <(imports "$file" | tr -d '\r')
done

# Qt's texts (the buttons of its dialogs, its messages) in the user's language, which the
# program loads from translations/ beside it.
cp "$translations"/qtbase_*.qm "$stage/translations/"
cp /usr/share/doc/qt6-translations-l10n/copyright "$stage/licenses/qt6-translations/copyright.txt"
cp /usr/share/common-licenses/GPL-3 "$stage/licenses/qt6-translations/GPL-3.txt"
if [ -n "${VORN_PACKAGE_EXTRA_FILES:-}" ]; then
    IFS=: read -r -a extra <<<"$VORN_PACKAGE_EXTRA_FILES"
    cp "${extra[@]}" "$stage/"
fi

cp README.md "$stage/README.md"
cp LICENSE "$stage/LICENSE.txt"
cp -r "$qt/licenses/." "$stage/licenses/Qt/"
{
    echo "Vorn $version for 64-bit Windows."
    echo
    echo "The Qt libraries in this folder (Qt6*.dll, platforms/, styles/) are Qt $(basename "$qt" \
        | sed -n 's/^qt-\([0-9.]*\)-.*/\1/p'), used under the GNU LGPL version 3;"
    echo "licenses/Qt/ holds Qt's licence texts and SOURCE.txt says where its source is."
    echo "libstdc++-6.dll, libgcc_s_seh-1.dll and libwinpthread-1.dll are the MinGW-w64"
    echo "runtime (GCC runtime library exception; winpthreads: MIT)."
    echo
    echo "translations/qtbase_*.qm are Qt's own texts (its dialogs' buttons, its messages)"
    echo "in other languages, from Qt's translations (qttranslations $(dpkg-query -W \
        -f='${Version}' qt6-translations-l10n | sed 's/-[^-]*$//'), as Debian's package"
    echo "qt6-translations-l10n ships them), used under the GNU GPL version 3 with the Qt"
    echo "Company GPL Exception 1.0; licenses/qt6-translations/ holds that package's"
    echo "copyright file and the GPL's text."
} >"$stage/licenses/README.txt"

(cd "$out" && rm -f "$name.zip" && zip -q -r -X "$name.zip" "$name")

# The installer: one install and one remove command per staged file.
files=$out/files.nsh
{
    echo '!ifdef INSTALL_FILES'
    (cd "$stage" && find . -type d | sort) | while read -r dir; do
        rel=${dir#./}
        [ "$dir" = . ] && rel=
        echo "SetOutPath \"\$INSTDIR${rel:+\\${rel//\//\\}}\""
        (cd "$stage/$dir" && find . -maxdepth 1 -type f | sort) | while read -r f; do
            echo "File \"$stage/${rel:+$rel/}${f#./}\""
        done
    done
    echo 'SetOutPath "$INSTDIR"'
    echo '!endif'
    echo '!ifdef REMOVE_FILES'
    (cd "$stage" && find . -type f | sort) | while read -r f; do
        f=${f#./}
        echo "Delete \"\$INSTDIR\\${f//\//\\}\""
    done
    (cd "$stage" && find . -mindepth 1 -type d | sort -r) | while read -r d; do
        d=${d#./}
        echo "RMDir \"\$INSTDIR\\${d//\//\\}\""
    done
    echo '!endif'
} >"$files"
size_kb=$(du -sk "$stage" | cut -f1)
makensis -V2 -INPUTCHARSET UTF8 \
    -DVERSION="$version" -DSTAGE="$stage" -DFILES="$files" -DSIZE_KB="$size_kb" \
    -DICON="$root/data/icons/org.mirtland.Vorn.ico" \
    -DOUTFILE="$out/vorn-$version-setup.exe" data/windows/vorn.nsi >&2

# The sums an admin checks the downloads against (the packages carry no signature).
(cd "$out" && sha256sum "$name.zip" "vorn-$version-setup.exe" >SHA256SUMS)

echo "Windows packages built in $((SECONDS - start)) s:" >&2
echo "$out/$name.zip"
echo "$out/vorn-$version-setup.exe"
