#!/usr/bin/env bash
# The Windows packages as an admin and a user meet them, under Wine on a virtual X server:
# the sums in SHA256SUMS match the packages; an older installer (the same packages under
# version 0.1, with one more DLL) runs silently into a fresh Wine prefix, and the installer
# under test over it, leaving only its own files; the installed vorn.exe starts on an X
# server with a window manager (an installer run meanwhile refuses, with status 3), takes a
# typed address list, writes the enabled files with Alt+F, S and ends with Alt+X; its
# settings are checked in the registry; installing the same version again keeps them; the
# registered QuietUninstallString returns once the program's files are gone and leaves the
# settings; "/S /ALLUSERS" installs into Program Files, registered in HKLM, and its
# uninstaller removes it. Each kind offers vorn.exe in "Open with" for .txt files, without
# making it their default, until it is uninstalled.
# The Windows Installer package beside them, as a domain admin deploys it with msiexec: the
# older version's (0.1) installed silently, this one over it in one "msiexec /i ... /qn"
# (the older product and its extra DLL gone), registered with version and publisher, with
# its Start-menu entry and "Open with"; the installed vorngen.exe runs and vorn.exe is
# driven as above; the older package is then refused (a downgrade); "msiexec /x ... /qn"
# leaves nothing in Program Files, in the list of installed programs or in "Open with",
# and the settings alone.
#
#   tests/windows/package-smoke.sh SETUP.EXE ZIP [SCREENSHOT.png]
#
# The MSI (vorn-VERSION-win64.msi) and SHA256SUMS are taken from SETUP.EXE's folder. With
# SCREENSHOT, a picture of the installed program's main window is saved there.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

setup=$(realpath "$1")
zipfile=$(realpath "$2")
version=$(basename "$setup" | sed -n 's/^vorn-\(.*\)-setup\.exe$/\1/p')
msi=$(dirname "$setup")/vorn-$version-win64.msi
shot=${3:+$(realpath -m "$3")}
golden=$root/tests/golden

scripts/deps.sh --only wine64 fonts-wine fonts-ipafont-gothic xvfb xauth openbox xdotool \
    x11-utils imagemagick unzip msitools >&2

# The sums beside the packages, in sha256sum's format with bare file names.
sums=$(dirname "$setup")/SHA256SUMS
[ -f "$sums" ] || { echo "package smoke test: FAILED: no SHA256SUMS beside $setup" >&2; exit 1; }
[ -f "$msi" ] || { echo "package smoke test: FAILED: no $(basename "$msi") beside $setup" >&2; exit 1; }
for f in "$setup" "$zipfile" "$msi"; do
    grep -q -x "[0-9a-f]\{64\}  $(basename "$f")" "$sums" || {
        echo "package smoke test: FAILED: SHA256SUMS has no line for $(basename "$f")" >&2
        exit 1
    }
done
(cd "$(dirname "$setup")" && sha256sum --strict --quiet -c SHA256SUMS) || {
    echo "package smoke test: FAILED: sha256sum -c SHA256SUMS" >&2
    exit 1
}

start=$SECONDS
work=$(mktemp -d /tmp/vorn-smoke.XXXXXX)
source scripts/xsession.sh
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
cleanup() {
    "$wineserver" -k 2>/dev/null || true
    stop_processes
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "package smoke test: FAILED: $*" >&2
    exit 1
}
step() { echo "package smoke test: $* ($((SECONDS - start)) s)" >&2; }

export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset WAYLAND_DISPLAY SESSION_MANAGER

# The zip: unpacked anywhere, it holds everything the two programs load.
mkdir -p "$work/unzipped"
(cd "$work/unzipped" && unzip -q "$zipfile")
unzipped=$(find "$work/unzipped" -mindepth 1 -maxdepth 1 -type d | head -n1)
for f in vorn.exe vorngen.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll \
    libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll LICENSE.txt README.md \
    licenses/Qt/SOURCE.txt translations/qtbase_ja.qm translations/qtbase_de.qm \
    licenses/qt6-translations/copyright.txt licenses/qt6-translations/GPL-3.txt; do
    [ -f "$unzipped/$f" ] || fail "the zip lacks $f"
done
grep -q 'translations/qtbase_' "$unzipped/licenses/README.txt" ||
    fail "licenses/README.txt does not name Qt's translations"

# An older installer: the same packages under version 0.1, with one DLL more, built by the
# same script (the programs are the same build).
printf 'not a library\n' >"$work/vorn-stale-test.dll"
VORN_PACKAGE_VERSION=0.1 VORN_PACKAGE_EXTRA_FILES=$work/vorn-stale-test.dll \
    scripts/package-windows.sh "$work/older" >"$work/older-packages" 2>"$work/older-build.log" || {
    cat "$work/older-build.log" >&2
    fail "the older installer was not built"
}
older_setup=$(sed -n 2p "$work/older-packages")
older_msi=$(sed -n 3p "$work/older-packages")
step "older packages built"

# A fresh prefix. Without a display, nothing of Wine's own shows a window.
(unset DISPLAY; "$wine" wineboot --init >"$work/wineboot.log" 2>&1) || {
    cat "$work/wineboot.log" >&2
    fail "wineboot"
}
"$wineserver" -w
step "prefix made"

# vorngen.exe from the unpacked zip runs on its own.
(unset DISPLAY; "$wine" "$unzipped/vorngen.exe" --version </dev/null) | grep -q '0\.' ||
    fail "vorngen.exe from the zip does not run"

# The fonts of a Japanese Windows, as far as the captions need them: Wine's own Tahoma and
# Marlett, and the Japanese faces the program names mapped to an IPA face.
fonts=$WINEPREFIX/drive_c/windows/Fonts
cp /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf \
    /usr/share/wine/fonts/marlett.ttf "$fonts/"
{
    printf '\xef\xbb\xbfWindows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
    printf '"ＭＳ Ｐゴシック"="IPAPGothic"\r\n'
    printf '"ＭＳ ゴシック"="IPAGothic"\r\n'
    printf '"MS UI Gothic"="IPAPGothic"\r\n'
    printf '"MS PGothic"="IPAPGothic"\r\n'
    printf '"MS Gothic"="IPAGothic"\r\n'
    printf '"Meiryo"="IPAPGothic"\r\n'
    printf '"Yu Gothic UI"="IPAPGothic"\r\n'
} | iconv -f UTF-8 -t UTF-16LE >"$work/fonts.reg"
(unset DISPLAY; "$wine" regedit /S "$work/fonts.reg")

uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vorn'
machine_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vorn'
# A value of the registry ("" when absent).
reg_value() {
    (unset DISPLAY; "$wine" reg query "$1" /v "$2" 2>/dev/null) | tr -d '\r' |
        sed -n "s/^ *$2 *REG_[A-Z]* *//p"
}
# The installed files, Uninstall.exe aside, against the zip's.
(cd "$unzipped" && find . -type f | sort) >"$work/zip-files"
expect_zip_files() {
    (cd "$1" && find . -type f ! -name Uninstall.exe | sort) >"$work/installed-files"
    diff -u "$work/zip-files" "$work/installed-files" >&2 ||
        fail "$2: the installed files are not the zip's"
}

# The older version first, as a deployment script installs it.
(unset DISPLAY; "$wine" "$older_setup" /S) || fail "the older installer ended with status $?"
"$wineserver" -w
user=$(ls "$WINEPREFIX/drive_c/users" | grep -v -x -e Public -e public | head -n1)
appdata=$WINEPREFIX/drive_c/users/$user/AppData
inst=$appdata/Local/Programs/Vorn
[ -f "$inst/vorn-stale-test.dll" ] || fail "the older installer did not install its extra DLL"
[ "$(reg_value "$uninstall_key" DisplayVersion)" = 0.1 ] || fail "the older version is not registered"
step "older version installed"

# The silent install over it: the older one's files go first.
(unset DISPLAY; "$wine" "$setup" /S) || fail "the installer ended with status $?"
"$wineserver" -w
for f in vorn.exe vorngen.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll \
    libstdc++-6.dll Uninstall.exe LICENSE.txt README.md licenses/Qt/SOURCE.txt \
    translations/qtbase_ja.qm; do
    [ -f "$inst/$f" ] || fail "not installed: $f"
done
[ ! -e "$inst/vorn-stale-test.dll" ] || fail "the older version's DLL is left after the upgrade"
expect_zip_files "$inst" "upgrade"
[ "$(reg_value "$uninstall_key" DisplayVersion)" = "$version" ] ||
    fail "the upgrade does not register version $version"
lnk=$(find "$appdata/Roaming/Microsoft/Windows/Start Menu/Programs" -name 'Vorn.lnk' | head -n1)
[ -n "$lnk" ] || fail "no Start-menu entry"
reg_value "$uninstall_key" UninstallString | grep -q 'Uninstall.exe' ||
    fail "the uninstaller is not registered"
[ -z "$(reg_value "$machine_key" InstallLocation)" ] ||
    fail "the per-user installation is registered for the machine"
# "Open with" for text files: vorn.exe with the file, and no default association.
default_value() {
    (unset DISPLAY; "$wine" reg query "$1" /ve 2>/dev/null) | tr -d '\r' |
        sed -n 's/^ *(Default) *REG_[A-Z]* *//p'
}
expect_open_with() {
    local classes="$1\Software\Classes"
    (unset DISPLAY; "$wine" reg query "$classes\.txt\OpenWithProgids" /v Mirtland.Vorn.List) \
        >/dev/null 2>&1 || fail "$1: .txt does not list Vorn under OpenWithProgids"
    [ "$(default_value "$classes\Mirtland.Vorn.List\shell\open\command")" = \
        "\"$2\\vorn.exe\" \"%1\"" ] || fail "$1: Vorn's open command is not vorn.exe FILE"
    [ "$(default_value "$classes\.txt")" != Mirtland.Vorn.List ] ||
        fail "$1: .txt was made Vorn's by default"
}
expect_no_open_with() {
    if (unset DISPLAY; "$wine" reg query "$1\Software\Classes\Mirtland.Vorn.List" >/dev/null 2>&1) ||
        (unset DISPLAY; "$wine" reg query "$1\Software\Classes\.txt\OpenWithProgids" \
            /v Mirtland.Vorn.List >/dev/null 2>&1); then
        fail "$1: the uninstaller left Vorn in \"Open with\""
    fi
}
expect_open_with HKCU "C:\\users\\$user\\AppData\\Local\\Programs\\Vorn"
step "installed silently over the older version into $inst"

# An X server with a window manager, and the installed program on it.
start_x_session 1024x768 || fail "Xvfb did not start"

# The installed vorn.exe (its Windows path), started in the folder RUN_DIR (relative output
# names land there); sets vorn_pid and main, its main window.
start_vorn() {
    mkdir -p "$2"
    (cd "$2" && exec "$wine" "$1" >"$2.log" 2>&1) &
    vorn_pid=$!
    main=$(find_window Vorn) || {
        cat "$2.log" >&2
        xdotool search --onlyvisible --name . getwindowname %@ >&2 2>/dev/null || true
        fail "the main window of $1 did not appear"
    }
    sleep 1.5  # let it finish painting
}
# The started vorn.exe as a user drives it: a typed address list, Alt+F, S for the settings
# files (ipmsg32.reg is compared byte for byte), Alt+X; the screenshot on the first call.
drive_vorn() {
    local run=$1 box line f
    # Type the list into the text area (it takes the focus from a click, not from Tab).
    xdotool windowactivate --sync "$main"
    eval "$(xdotool getwindowgeometry --shell "$main")"
    xdotool mousemove --window "$main" 100 $((HEIGHT / 2)) click 1
    sleep 0.3
    for line in 192.168.1.255 10.0.0.255; do
        xdotool type --delay 30 "$line"
        xdotool key Return
    done
    sleep 0.5
    if [ -n "$shot" ]; then
        mkdir -p "$(dirname "$shot")"
        xdotool mousemove 900 700
        sleep 0.5
        import -window "$main" -frame "$shot"
        step "screenshot saved to $shot"
        shot=
    fi

    # Alt+F, S: the settings files; the closing message comes in a box of its own.
    xdotool key --clearmodifiers alt+f
    sleep 0.7
    xdotool key s
    box=
    for _ in $(seq 100); do
        box=$(xdotool search --onlyvisible --name '^Vorn$' 2>/dev/null | grep -v -x "$main" | head -n1) || true
        [ -n "$box" ] && break
        sleep 0.1
    done
    [ -n "$box" ] || fail "no message box after Alt+F, S"
    sleep 0.5
    xdotool windowactivate --sync "$box" key Return
    sleep 0.5
    cmp "$run/ipmsg32.reg" "$golden/example.win32.reg" ||
        fail "ipmsg32.reg differs from tests/golden/example.win32.reg"
    for f in ipmsg16.reg ip.bcast ip.lst; do
        [ ! -e "$run/$f" ] || fail "$f written though disabled"
    done
    step "Alt+F, S wrote ipmsg32.reg byte for byte"

    # Alt+X ends the program at once.
    xdotool windowactivate --sync "$main" key --clearmodifiers alt+x
    for _ in $(seq 100); do
        kill -0 "$vorn_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$vorn_pid" 2>/dev/null; then fail "Alt+X did not end the program"; fi
    wait "$vorn_pid" || fail "vorn.exe ended with status $?"
    step "Alt+X ended the program"
}

wininst='C:\users\'"$user"'\AppData\Local\Programs\Vorn'
start_vorn "$wininst\\vorn.exe" "$work/run"
step "main window shown"

# An installer run meanwhile finds vorn.exe running: silent, it ends with status 3 and
# changes nothing.
status=0
(unset DISPLAY; "$wine" "$setup" /S) || status=$?
[ "$status" = 3 ] || fail "the installer ran over a running vorn.exe (status $status)"
kill -0 "$vorn_pid" 2>/dev/null || fail "vorn.exe ended during the installer's run"
expect_zip_files "$inst" "install over a running vorn.exe"
step "the installer refused while vorn.exe runs"

drive_vorn "$work/run"

# The settings: the ten values with their types, as the first run wrote them.
(unset DISPLAY; "$wine" reg query 'HKCU\Software\Mirtland\Vorn') | tr -d '\r' >"$work/settings"
expect_value() {
    grep -q -E "^ +$1 +$2 +$3\$" "$work/settings" || {
        cat "$work/settings" >&2
        fail "settings: $1 is not $2 $3"
    }
}
expect_value ReadFile REG_DWORD 0x0
expect_value FileName_Read REG_SZ iplist.txt
expect_value WriteFile_Win32 REG_DWORD 0x1
expect_value FileName_Win32 REG_SZ ipmsg32.reg
expect_value WriteFile_Win16 REG_DWORD 0x0
expect_value FileName_Win16 REG_SZ ipmsg16.reg
expect_value WriteFile_Mac REG_DWORD 0x0
expect_value FileName_Mac REG_SZ ip.bcast
expect_value WriteFile_Etc REG_DWORD 0x0
expect_value FileName_Etc REG_SZ ip.lst
step "settings in HKCU\\Software\\Mirtland\\Vorn with their types"

# The same version again (a repair, or an upgrade run twice): the files are the zip's, and
# the settings stay.
(unset DISPLAY; "$wine" "$setup" /S) || fail "the second installer run ended with status $?"
"$wineserver" -w
expect_zip_files "$inst" "the same version again"
[ "$(reg_value 'HKCU\Software\Mirtland\Vorn' FileName_Win32)" = ipmsg32.reg ] ||
    fail "installing again removed the settings"
step "installed the same version again; the settings stay"

# The silent uninstall as a deployment script runs it: the registered QuietUninstallString.
# When it returns, the program's files are gone; the uninstaller itself and the folder go
# when it has ended (the server's end is that of every program of the prefix).
run_registered() {
    local command exe args
    command=$(reg_value "$1" QuietUninstallString)
    [ -n "$command" ] || fail "no QuietUninstallString in $1"
    exe=$(sed -n 's/^"\([^"]*\)".*/\1/p' <<<"$command")
    read -r -a args <<<"${command#\""$exe"\" }"
    (unset DISPLAY; "$wine" "$exe" "${args[@]}") || fail "$command ended with status $?"
}
run_registered "$uninstall_key"
left=$( (cd "$inst" 2>/dev/null && find . -type f ! -name Uninstall.exe) || true)
[ -z "$left" ] || { echo "$left" >&2; fail "the quiet uninstall returned before removing the files"; }
"$wineserver" -w
[ ! -e "$inst" ] || { find "$inst" >&2; fail "the uninstaller left files behind"; }
[ ! -e "$lnk" ] || fail "the uninstaller left the Start-menu entry"
if (unset DISPLAY; "$wine" reg query "$uninstall_key" >/dev/null 2>&1); then
    fail "the uninstaller left its registration"
fi
(unset DISPLAY; "$wine" reg query 'HKCU\Software\Mirtland\Vorn' /v FileName_Win32) |
    grep -q ipmsg32.reg || fail "the uninstaller removed the settings"
expect_no_open_with HKCU
step "uninstalled; the settings stay"

# For all users: Program Files, registered in HKLM, the per-user places untouched.
(unset DISPLAY; "$wine" "$setup" /S /ALLUSERS) || fail "the installer /ALLUSERS ended with status $?"
"$wineserver" -w
machine=$WINEPREFIX/drive_c/Program\ Files/Vorn
for f in vorn.exe Uninstall.exe; do
    [ -f "$machine/$f" ] || fail "/ALLUSERS did not install $f into Program Files"
done
expect_zip_files "$machine" "/ALLUSERS"
[ "$(reg_value "$machine_key" InstallLocation)" = 'C:\Program Files\Vorn' ] ||
    fail "/ALLUSERS did not register in HKLM"
[ -z "$(reg_value "$uninstall_key" InstallLocation)" ] || fail "/ALLUSERS registered in HKCU"
[ ! -e "$inst" ] || fail "/ALLUSERS installed into the user's folder"
find "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs" -name Vorn.lnk |
    grep -q . || fail "/ALLUSERS made no Start-menu entry for all users"
expect_open_with HKLM 'C:\Program Files\Vorn'
step "installed for all users into $machine"
run_registered "$machine_key"
"$wineserver" -w
[ ! -e "$machine" ] || { find "$machine" >&2; fail "the uninstaller for all users left files"; }
[ -z "$(reg_value "$machine_key" InstallLocation)" ] ||
    fail "the uninstaller for all users left its registration"
expect_no_open_with HKLM
step "uninstalled for all users"

# The Windows Installer package, in the same prefix (the settings of the runs above in it).
# A file's name as Wine's programs read it.
winpath() { printf 'Z:%s' "${1//\//\\}"; }
msi_property() { msiinfo export "$1" Property | tr -d '\r' | sed -n "s/^$2\t//p"; }
msiexec() {
    (unset DISPLAY; "$wine" msiexec "$@") || return
    "$wineserver" -w
}
uninstall_root='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
product=$(msi_property "$msi" ProductCode)
older_product=$(msi_property "$older_msi" ProductCode)
msi_version=$(msi_property "$msi" ProductVersion)
if [ -z "$product" ] || [ -z "$older_product" ] || [ "$product" = "$older_product" ]; then
    fail "the two MSI packages have no product codes of their own ($product, $older_product)"
fi
[ "$(msi_property "$msi" UpgradeCode)" = "$(msi_property "$older_msi" UpgradeCode)" ] ||
    fail "the two MSI packages have different upgrade codes"
[ "$msi_version" = "$(awk -F. '{ printf "%d.%d.%d", $1, $2, $3 }' <<<"$version")" ] ||
    fail "the MSI's ProductVersion $msi_version is not the version $version"
# The Start-menu entry: Windows Installer puts it among all users' (ProgramMenuFolder of a
# package for all users), Wine's among the current user's.
menu_entries() {
    find "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs" \
        "$appdata/Roaming/Microsoft/Windows/Start Menu/Programs" -name Vorn.lnk 2>/dev/null
}
[ -z "$(menu_entries)" ] || fail "a Start-menu entry is there before the MSI's install"

msiexec /i "$(winpath "$older_msi")" /qn || fail "msiexec /i of the older MSI ended with status $?"
[ -f "$machine/vorn-stale-test.dll" ] || fail "the older MSI did not install its extra DLL"
[ "$(reg_value "$uninstall_root\\$older_product" DisplayVersion)" = 0.1.0 ] ||
    fail "the older MSI is not registered with version 0.1.0"
step "older MSI installed"

# The upgrade in one command: the older product goes (files and registration), this one
# comes, registered with its version and publisher.
msiexec /i "$(winpath "$msi")" /qn || fail "msiexec /i ended with status $?"
[ ! -e "$machine/vorn-stale-test.dll" ] || fail "the older MSI's DLL is left after the upgrade"
expect_zip_files "$machine" "msiexec /i over the older MSI"
if (unset DISPLAY; "$wine" reg query "$uninstall_root\\$older_product" >/dev/null 2>&1); then
    fail "the older MSI is still registered after the upgrade"
fi
key=$uninstall_root\\$product
[ "$(reg_value "$key" DisplayName)" = Vorn ] || fail "the MSI is not registered as Vorn"
[ "$(reg_value "$key" DisplayVersion)" = "$msi_version" ] ||
    fail "the MSI is not registered with version $msi_version"
[ "$(reg_value "$key" Publisher)" = "The Vorn developers" ] || fail "the MSI names no publisher"
[ -n "$(menu_entries)" ] || fail "the MSI made no Start-menu entry"
expect_open_with HKLM 'C:\Program Files\Vorn'
step "msiexec /i upgraded the older MSI in one run, into $machine"

(unset DISPLAY; "$wine" 'C:\Program Files\Vorn\vorngen.exe' --version </dev/null) |
    grep -q -F "$(sed -n 's/^project(Vorn VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" ||
    fail "the MSI's vorngen.exe --version does not print the project's version"
"$wineserver" -w  # Wine's services, started without a display, end before vorn.exe starts
start_vorn 'C:\Program Files\Vorn\vorn.exe' "$work/run-msi"
step "main window of the MSI's vorn.exe shown"
drive_vorn "$work/run-msi"

# A downgrade is refused, and changes nothing: the older package finds the newer product
# (WIX_DOWNGRADE_DETECTED) and its launch condition ends the run with ERROR_INSTALL_FAILURE
# (1603; 67 as an exit status here, which keeps the low byte). The message is the launch
# condition's; Windows shows it (logs it under /qn), Wine's msi does neither.
msiinfo export "$older_msi" LaunchCondition | tr -d '\r' |
    grep -q -x 'NOT WIX_DOWNGRADE_DETECTED.A newer version of Vorn is already installed\..*' ||
    fail "the MSI has no message for a refused downgrade"
status=0
msiexec /i "$(winpath "$older_msi")" /qn /l "$(winpath "$work/downgrade.log")" || status=$?
[ "$status" = $((1603 % 256)) ] ||
    fail "msiexec /i of the older MSI over the newer one ended with status $status, not 1603"
tr -d '\0' <"$work/downgrade.log" | grep -q -F "WIX_DOWNGRADE_DETECTED = $product" ||
    fail "the older MSI did not find the newer product (log: $work/downgrade.log)"
expect_zip_files "$machine" "the refused downgrade"
[ "$(reg_value "$key" DisplayVersion)" = "$msi_version" ] || fail "the refused downgrade changed the registration"
step "the older MSI refused over the newer one (status $status)"

# The silent removal: nothing of the package is left; the settings stay.
msiexec /x "$(winpath "$msi")" /qn || fail "msiexec /x ended with status $?"
[ ! -e "$machine" ] || { find "$machine" >&2; fail "msiexec /x left files in Program Files"; }
[ -z "$(menu_entries)" ] || fail "msiexec /x left the Start-menu entry"
if (unset DISPLAY; "$wine" reg query "$uninstall_root" /s) | tr -d '\r' | grep -i -e vorn -e "$product"; then
    fail "msiexec /x left an entry in the list of installed programs"
fi
expect_no_open_with HKLM
if (unset DISPLAY; "$wine" reg query 'HKLM\Software\Classes\Applications\vorn.exe' >/dev/null 2>&1); then
    fail "msiexec /x left vorn.exe among the applications"
fi
[ "$(reg_value 'HKCU\Software\Mirtland\Vorn' FileName_Win32)" = ipmsg32.reg ] ||
    fail "msiexec /x removed the settings"
step "msiexec /x removed the package; the settings stay"
echo "package smoke test: passed in $((SECONDS - start)) s" >&2
