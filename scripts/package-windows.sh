#!/usr/bin/env bash
# Builds what a Windows admin downloads, for 64-bit Windows:
#   vorn-<version>-win64.zip   the two programs with the Qt DLLs and plugins they need, the
#                              MinGW runtime, README and licences; unzipped anywhere, it runs
#   vorn-<version>-setup.exe   the same as an installer (per user, no administrator rights;
#                              "/S" for a silent install, "/ALLUSERS" for all users)
#   vorn-<version>-win64.msi   the same as a Windows Installer package, for all users of the
#                              machine (Group Policy, Intune, "msiexec /i ... /qn")
#   SHA256SUMS                 the three files' SHA-256 sums, as sha256sum -c reads them
# Usage: scripts/package-windows.sh [SIGNING OPTIONS] [OUTPUT_DIR]   (default build/package)
# Prints the three packages' paths, one a line, in that order (zip, installer, MSI).
#
# Signing (Authenticode, with osslsigncode through scripts/sign-windows.sh): given a
# certificate, the script signs vorn.exe and vorngen.exe before they are packed, the
# uninstaller inside the installer, the installer and the MSI. Without one, nothing is
# signed. Each option has an environment variable that stands for it:
#   --sign-cert FILE        VORN_SIGN_CERT       the code-signing certificate (PEM or DER,
#                                                with the chain up to the root after it)
#   --sign-key FILE         VORN_SIGN_KEY        its private key
#   --sign-pkcs12 FILE      VORN_SIGN_PKCS12     or both in one PKCS#12 file (.pfx)
#   --sign-pass-file FILE   VORN_SIGN_PASS_FILE  a file holding the key's passphrase;
#                           VORN_SIGN_PASS       or the passphrase itself
#   --timestamp-url URL     VORN_TIMESTAMP_URL   an RFC 3161 time-stamping service, so that
#                                                the signatures outlive the certificate;
#                                                none by default (it needs the network)
# A signature holds the time it was made: signed packages differ from build to build,
# unsigned ones do not.
#
# The same tree gives the same bytes wherever and whenever it is built (check:
# scripts/check-reproducible-windows.sh): every time stamp is SOURCE_DATE_EPOCH, by default
# the last commit's time (the programs' PE headers through the linker and strip, Qt's
# resources through rcc, the files in the zip and in the installers, the MSI's summary);
# file modes, order, time zone and locale are fixed here. Outside a git checkout, set
# SOURCE_DATE_EPOCH (else CMakeLists.txt's modification time stands in).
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

usage() {
    echo "usage: $0 [--sign-cert FILE --sign-key FILE | --sign-pkcs12 FILE]" \
        "[--sign-pass-file FILE] [--timestamp-url URL] [OUTPUT_DIR]" >&2
    exit 2
}
sign_cert=${VORN_SIGN_CERT:-}
sign_key=${VORN_SIGN_KEY:-}
sign_pkcs12=${VORN_SIGN_PKCS12:-}
sign_pass_file=${VORN_SIGN_PASS_FILE:-}
timestamp_url=${VORN_TIMESTAMP_URL:-}
out_arg=
while (($#)); do
    case $1 in
        --sign-cert | --sign-key | --sign-pkcs12 | --sign-pass-file | --timestamp-url)
            (($# >= 2)) || usage
            case $1 in
                --sign-cert) sign_cert=$2 ;;
                --sign-key) sign_key=$2 ;;
                --sign-pkcs12) sign_pkcs12=$2 ;;
                --sign-pass-file) sign_pass_file=$2 ;;
                --timestamp-url) timestamp_url=$2 ;;
            esac
            shift 2
            ;;
        -h | --help) usage ;;
        -*) echo "package-windows.sh: unknown option $1" >&2; usage ;;
        *)
            [ -z "$out_arg" ] || usage
            out_arg=$1
            shift
            ;;
    esac
done
# The signing files by absolute names (the script changes folders), checked before the
# long build.
signing=
if [ -n "$sign_pkcs12" ]; then
    [ -z "$sign_cert$sign_key" ] || {
        echo "package-windows.sh: a PKCS#12 file, or a certificate and its key, not both" >&2
        exit 2
    }
    signing=yes
elif [ -n "$sign_cert$sign_key" ]; then
    if [ -z "$sign_cert" ] || [ -z "$sign_key" ]; then
        echo "package-windows.sh: a certificate needs its key (--sign-cert and --sign-key)" >&2
        exit 2
    fi
    signing=yes
fi
for f in "$sign_cert" "$sign_key" "$sign_pkcs12" "$sign_pass_file"; do
    [ -z "$f" ] || [ -r "$f" ] || { echo "package-windows.sh: cannot read $f" >&2; exit 2; }
done
if [ -n "$signing" ]; then
    abs() { [ -z "$1" ] || realpath "$1"; }
    VORN_SIGN_CERT=$(abs "$sign_cert")
    VORN_SIGN_KEY=$(abs "$sign_key")
    VORN_SIGN_PKCS12=$(abs "$sign_pkcs12")
    VORN_SIGN_PASS_FILE=$(abs "$sign_pass_file")
    VORN_TIMESTAMP_URL=$timestamp_url
    export VORN_SIGN_CERT VORN_SIGN_KEY VORN_SIGN_PKCS12 VORN_SIGN_PASS_FILE VORN_TIMESTAMP_URL
fi

cd "$(dirname "$0")/.."
root=$PWD

scripts/deps.sh --only cmake ninja-build g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
    nsis zip qt6-translations-l10n wixl msitools faketime python3 osslsigncode openssl >&2

# What must not leak into the packages from the builder's session: file modes from the
# umask, the order of file lists from the locale, DOS times in the zip from the time zone.
umask 022
export LC_ALL=C.UTF-8 TZ=UTC
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    if [ "$(git -C "$root" rev-parse --show-toplevel 2>/dev/null)" = "$root" ]; then
        SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
    else
        SOURCE_DATE_EPOCH=$(stat -c %Y CMakeLists.txt)
    fi
fi
export SOURCE_DATE_EPOCH

out=$(realpath -m "${out_arg:-build/package}")
build=build/win64-release  # the "win64-release" preset of CMakePresets.json
qt=${VORN_QT_PREFIX:-$(scripts/build-qt-windows.sh)}
export VORN_QT_PREFIX=$qt
version=$(sed -n 's/^project(Vorn VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package-windows.sh: no version in CMakeLists.txt" >&2; exit 1; }
# The project's home page, which the installed programs' list links to (help, about).
homepage=$(sed -n 's|.*<url type="homepage">\([^<]*\)</url>.*|\1|p' data/org.mirtland.Vorn.metainfo.xml)
[ -n "$homepage" ] || {
    echo "package-windows.sh: no home page in data/org.mirtland.Vorn.metainfo.xml" >&2
    exit 1
}
version=${VORN_PACKAGE_VERSION:-$version}
name=vorn-$version-win64
# Windows Installer compares the first three numbers of a version, each of limited range.
msi_version=
if [[ $version =~ ^([0-9]{1,3})\.([0-9]{1,3})(\.([0-9]{1,5}))?$ ]] &&
    ((10#${BASH_REMATCH[1]} <= 255 && 10#${BASH_REMATCH[2]} <= 255 &&
        10#${BASH_REMATCH[4]:-0} <= 65535)); then
    msi_version=$((10#${BASH_REMATCH[1]})).$((10#${BASH_REMATCH[2]})).$((10#${BASH_REMATCH[4]:-0}))
fi
[ -n "$msi_version" ] || {
    echo "package-windows.sh: $version is no version of Windows Installer's (N.N[.N])" >&2
    exit 1
}
start=$SECONDS

cmake --preset win64-release >&2
cmake --build --preset win64-release >&2
# Where the build takes Qt's translations from (cmake/WindowsQt.cmake).
translations=$(sed -n 's/^VORN_QT_TRANSLATIONS_DIR:PATH=//p' "$build/CMakeCache.txt")

stage=$out/$name
msi=$out/$name.msi
rm -rf "$stage" "$out/$name.zip" "$out/vorn-$version-setup.exe" "$msi" "$out/SHA256SUMS" \
    "$out/msi"
mkdir -p "$stage/platforms" "$stage/styles" "$stage/licenses/Qt" "$stage/translations" \
    "$stage/licenses/qt6-translations"

cp "$build/app/vorn.exe" "$build/vorngen/vorngen.exe" "$stage/"
x86_64-w64-mingw32-strip "$stage/vorn.exe" "$stage/vorngen.exe"
# FILE DESCRIPTION: FILE signed in place, when there is a certificate.
sign() {
    [ -n "$signing" ] || return 0
    VORN_SIGN_DESCRIPTION=$2 VORN_SIGN_URL=$homepage scripts/sign-windows.sh "$1"
}
sign "$stage/vorn.exe" "Vorn"
sign "$stage/vorngen.exe" "vorngen"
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
# The admin guide, with Windows line ends, for Notepad and the like.
sed 's/\r*$/\r/' docs/admin-guide.md >"$stage/admin-guide.txt"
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

# Every file and folder of the packages with the same mode and time, whoever builds them.
chmod -R u=rwX,go=rX "$stage"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

# The zip, its entries in a fixed order, without the extra fields of owners and times.
(cd "$out" && rm -f "$name.zip" && find "$name" | sort | zip -q -X -@ "$name.zip")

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
    echo "SetOutPath \"\$INSTDIR\""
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
# The files' own sizes: what du counts depends on the file system.
size_kb=$(find "$stage" -type f -printf '%s\n' | awk '{ s += $1 } END { print int((s + 1023) / 1024) }')
nsis_signing=()
if [ -n "$signing" ]; then
    # makensis runs it through the shell on the uninstaller it has just made.
    nsis_signing=("-DSIGN_COMMAND=$(printf '%q' "$root/scripts/sign-windows.sh")")
fi
VORN_SIGN_DESCRIPTION="Vorn uninstaller" VORN_SIGN_URL=$homepage makensis -V2 -INPUTCHARSET UTF8 \
    -DVERSION="$version" -DSTAGE="$stage" -DFILES="$files" -DSIZE_KB="$size_kb" \
    -DICON="$root/data/icons/org.mirtland.Vorn.ico" -DHOMEPAGE="$homepage" \
    "${nsis_signing[@]}" -DOUTFILE="$out/vorn-$version-setup.exe" data/windows/vorn.nsi >&2
sign "$out/vorn-$version-setup.exe" "Vorn $version setup"

# The Windows Installer package: data/windows/vorn.wxs with vorn.exe, and files.wxs with
# every other staged file, one component each, in the staged folders. wixl runs in the
# staging folder: the sources' names are relative to it.
mkdir -p "$out/msi"
xml_text() { sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e 's/"/\&quot;/g' <<<"$1"; }
declare -A msi_ids=()
# Sets id to an identifier of Windows Installer's for the staged path PATH (letters,
# digits, "_" and ".", at most 72 characters), the same in every build: PREFIX PATH.
msi_id() {
    id=$1${2//[^A-Za-z0-9_.]/_}
    [[ $id =~ ^[A-Za-z_] ]] || id=_$id
    if ((${#id} > 72)); then
        id=${id:0:59}_$(printf '%s' "$2" | sha256sum | cut -c1-12)
    fi
    if [ -n "${msi_ids[$id]:-}" ] && [ "${msi_ids[$id]}" != "$2" ]; then
        echo "package-windows.sh: $2 and ${msi_ids[$id]} would have one identifier, $id" >&2
        exit 1
    fi
    msi_ids[$id]=$2
}
# The components of the staged folder REL ("" for the top) and of its folders.
msi_folder() {
    local rel=$1 f d id
    while read -r f; do
        f=${rel:+$rel/}${f#./}
        [ "$f" != vorn.exe ] || continue  # in vorn.wxs
        msi_id "" "$f"
        echo "<Component Id=\"$id\" Guid=\"*\" Win64=\"yes\">"
        echo "  <File Id=\"$id\" Source=\"$(xml_text "$f")\" KeyPath=\"yes\"/>"
        echo "</Component>"
        components+=("$id")
    done < <(cd "$stage/$rel" && find . -mindepth 1 -maxdepth 1 -type f | sort)
    while read -r d; do
        d=${d#./}
        msi_id dir_ "${rel:+$rel/}$d"
        echo "<Directory Id=\"$id\" Name=\"$(xml_text "$d")\">"
        msi_folder "${rel:+$rel/}$d"
        echo "</Directory>"
    done < <(cd "$stage/$rel" && find . -mindepth 1 -maxdepth 1 -type d | sort)
}
components=()
{
    echo '<?xml version="1.0" encoding="utf-8"?>'
    echo '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi"><Fragment>'
    echo '<DirectoryRef Id="INSTALLDIR">'
    msi_folder ""
    echo '</DirectoryRef>'
    echo '<ComponentGroup Id="ProgramFiles">'
    printf '<ComponentRef Id="%s"/>\n' "${components[@]}"
    echo '</ComponentGroup>'
    echo '</Fragment></Wix>'
} >"$out/msi/files.wxs"
cp "$root/data/icons/org.mirtland.Vorn.ico" "$out/msi/vorn.ico"
# A name-based UUID (RFC 4122, version 5) in the namespace of the upgrade code.
upgrade_code=$(sed -n 's/.*UpgradeCode="\([0-9A-Fa-f-]*\)".*/\1/p' data/windows/vorn.wxs)
name_uuid() {
    python3 -c 'import sys, uuid; print(str(uuid.uuid5(uuid.UUID(sys.argv[1]), sys.argv[2])).upper())' \
        "$upgrade_code" "$1"
}
# Every version a product of its own (a major upgrade of the one before), the same one in
# every build of that version.
product_code=$(name_uuid "ProductCode $msi_version")
# wixl writes the time of the build into the summary information (as creation and save
# time): a clock stopped at SOURCE_DATE_EPOCH gives it that time instead (faketime -f; without
# -f its clock would run on from there, and a slow run would stamp a later second).
clock=$(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')
(cd "$stage" && faketime -f "$clock" wixl -a x64 -D Version="$msi_version" \
    -D ProductCode="$product_code" -D IconFile=../msi/vorn.ico -D HomePage="$homepage" \
    -o "$msi" "$root/data/windows/vorn.wxs" "$out/msi/files.wxs") 2>"$out/msi/wixl.log" || {
    cat "$out/msi/wixl.log" >&2
    exit 1
}
# wixl 0.101 says "unimplemented" of the shortcut that is no advertised one (and writes it
# all the same), and fails an assertion on each registry entry without a value (the keys
# that go whole on removal); anything else it says is shown.
grep -v -e 'builder\.vala:[0-9]*: unimplemented' -e "string_get: assertion 'self != NULL'" \
    -e '^$' "$out/msi/wixl.log" >&2 || true
# The install folder at the end of the machine's PATH, taken out again on removal (the
# Environment table, which wixl has no element for): "=" sets the variable, "-" undoes it
# on removal, "*" makes it the machine's, and "[~];" keeps the value before it.
printf 'Environment\tName\tValue\tComponent_\ns72\tl255\tL255\ts72\nEnvironment\tEnvironment\n' \
    >"$out/msi/Environment.idt"
printf 'Path\t=-*PATH\t[~];[INSTALLDIR]\tvorn.exe\n' >>"$out/msi/Environment.idt"
(cd "$out/msi" && faketime -f "$clock" msibuild "$msi" -i Environment.idt \
    -q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('RemoveEnvironmentStrings', 3300)" \
    -q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('WriteEnvironmentStrings', 5200)")
# The package code names this very package: wixl draws a random one, so it is replaced by
# one derived from the package's content (the same content, the same code), taken with a
# fixed code in its place.
summary() { msiinfo suminfo "$msi" | sed -n "s/^$1: //p"; }
set_package_code() {
    faketime -f "$clock" msibuild "$msi" -s "$(summary Subject)" "$(summary Author)" \
        "$(summary Template)" "{$1}"
}
set_package_code 00000000-0000-0000-0000-000000000000
package_code=$(name_uuid "PackageCode $(sha256sum "$msi" | cut -c1-64)")
set_package_code "$package_code"
[ "$(summary 'Revision number (UUID)')" = "{$package_code}" ] || {
    echo "package-windows.sh: the package code of $msi was not set" >&2
    exit 1
}

sign "$msi" "Vorn $version"

# The sums an admin checks the downloads against.
(cd "$out" && sha256sum "$name.zip" "vorn-$version-setup.exe" "$name.msi" >SHA256SUMS)

echo "Windows packages built in $((SECONDS - start)) s:" >&2
echo "$out/$name.zip"
echo "$out/vorn-$version-setup.exe"
echo "$msi"
