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
# making it their default, until it is uninstalled; puts its folder on the PATH (the
# user's, for all users the machine's), where a command prompt finds vorngen, and takes it
# off again, the rest of the PATH as it was; registers the help and about links; and makes
# a Start-menu entry that starts vorn.exe in the user's Documents, or for all users in the
# program's folder, which vorn.exe leaves for the Documents of whoever started it.
# The Windows Installer package beside them, as a domain admin deploys it with msiexec: the
# older version's (0.1) installed silently, this one over it in one "msiexec /i ... /qn"
# (the older product and its extra DLL gone), registered with version and publisher, with
# its Start-menu entry and "Open with", its help and about links and its install folder;
# the installed vorngen.exe runs, also from a command prompt through the PATH; vorn.exe,
# started through its Start-menu entry, works in the user's Documents and is driven as
# above; the older package is then refused (a downgrade); "msiexec /x ... /qn" leaves
# nothing in Program Files, in the list of installed programs, on the PATH or in "Open
# with", and the settings alone. A folder chosen with INSTALLDIR= is kept by the upgrade,
# and a folder the upgrade's own command line names wins over it.
# The older packages are signed, as an admin signs them, with a certificate the test makes:
# every signature (the programs in the zip and the installed ones, the uninstaller, the
# installer, the MSI) verifies against it, and the signed packages install.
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
    x11-utils imagemagick unzip msitools osslsigncode openssl python3 >&2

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
source scripts/wine.sh
[ -n "$wine" ] || { echo "package smoke test: FAILED: Wine is not installed" >&2; exit 1; }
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

export WINEPREFIX=$work/prefix
wine_env
export LANG=C.UTF-8 LC_ALL=C.UTF-8
# A home of the test's own: Wine makes the prefix's Documents (and Desktop...) links to the
# home folder, and the runs started in Documents write there.
export HOME=$work/home
mkdir -p "$HOME"
homepage=$(sed -n 's|.*<url type="homepage">\([^<]*\)</url>.*|\1|p' data/org.mirtland.Vorn.metainfo.xml)
unset WAYLAND_DISPLAY SESSION_MANAGER

# The zip: unpacked anywhere, it holds everything the two programs load.
mkdir -p "$work/unzipped"
(cd "$work/unzipped" && unzip -q "$zipfile")
unzipped=$(find "$work/unzipped" -mindepth 1 -maxdepth 1 -type d | head -n1)
for f in vorn.exe vorngen.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll \
    libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll LICENSE.txt README.md admin-guide.txt \
    licenses/Qt/SOURCE.txt translations/qtbase_ja.qm translations/qtbase_de.qm \
    licenses/qt6-translations/copyright.txt licenses/qt6-translations/GPL-3.txt; do
    [ -f "$unzipped/$f" ] || fail "the zip lacks $f"
done
grep -q 'translations/qtbase_' "$unzipped/licenses/README.txt" ||
    fail "licenses/README.txt does not name Qt's translations"

# A code-signing certificate of the test's own, its key behind a passphrase.
sign_pass=vorn-test-passphrase
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -subj "/CN=Vorn package test" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
    -keyout "$work/sign.key" -out "$work/sign.crt" -passout "pass:$sign_pass" \
    >"$work/openssl.log" 2>&1 || { cat "$work/openssl.log" >&2; fail "no test certificate"; }
# FILE WHAT: FILE carries an Authenticode signature that verifies against the certificate.
expect_signed() {
    osslsigncode verify -CAfile "$work/sign.crt" -in "$1" >"$work/verify.log" 2>&1 || {
        cat "$work/verify.log" >&2
        fail "$2 is not signed with the test's certificate"
    }
}

# An older installer: the same packages under version 0.1, with one DLL more, built by the
# same script (the programs are the same build), and signed as an admin signs them.
printf 'not a library\n' >"$work/vorn-stale-test.dll"
VORN_PACKAGE_VERSION=0.1 VORN_PACKAGE_EXTRA_FILES=$work/vorn-stale-test.dll \
    VORN_SIGN_PASS=$sign_pass scripts/package-windows.sh --sign-cert "$work/sign.crt" \
    --sign-key "$work/sign.key" "$work/older" >"$work/older-packages" \
    2>"$work/older-build.log" || {
    cat "$work/older-build.log" >&2
    fail "the older installer was not built"
}
older_zip=$(sed -n 1p "$work/older-packages")
older_setup=$(sed -n 2p "$work/older-packages")
older_msi=$(sed -n 3p "$work/older-packages")
mkdir -p "$work/older-unzipped"
(cd "$work/older-unzipped" && unzip -q "$older_zip")
for f in vorn.exe vorngen.exe; do
    expect_signed "$(find "$work/older-unzipped" -name "$f")" "the older zip's $f"
done
expect_signed "$older_setup" "the older installer"
expect_signed "$older_msi" "the older MSI"
(cd "$work/older" && sha256sum --strict --quiet -c SHA256SUMS) ||
    fail "the older packages' SHA256SUMS do not match the signed packages"
step "older packages built and signed"

# A fresh prefix. Without a display, nothing of Wine's own shows a window.
wine_boot || fail "wineboot"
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

# The PATHs: the user's and the machine's, which a new process joins in that order.
user_env='HKCU\Environment'
machine_env='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
path_value() {
    (unset DISPLAY; "$wine" reg query "$1" /v Path 2>/dev/null) | tr -d '\r' |
        sed -n 's/^ *path *REG_[A-Z_]* *//Ip'
}
# The user's PATH before any installation: one folder, which every uninstall must leave.
(unset DISPLAY; "$wine" reg add "$user_env" /v Path /t REG_EXPAND_SZ /d 'C:\Existing\Tools' /f) \
    >/dev/null || fail "reg add of the user's PATH"
machine_path=$(path_value "$machine_env")
[ -n "$machine_path" ] || fail "the prefix has no PATH of the machine's"
# FOLDER WHAT: vorngen.exe of FOLDER (a Windows path) is what a command prompt opened
# elsewhere finds along the PATH, and runs by its bare name. Wine's cmd gives up its search
# at an empty element of the PATH, which Wine's msi leaves where it takes out a value it
# appended (Windows takes the separator with it): with one, the name is only looked up.
expect_vorngen_on_path() {
    local found
    # shellcheck disable=SC2016  # cmd's own %~$PATH:i: the file found along the PATH
    found=$(cd "$work" && unset DISPLAY &&
        "$wine" cmd /d /c 'for %i in (vorngen.exe) do @echo %~$PATH:i' </dev/null | tr -d '\r')
    [ "${found,,}" = "${1,,}\\vorngen.exe" ] ||
        fail "$2: a command prompt finds vorngen.exe at '$found', not in $1"
    case ";$(path_value "$machine_env");$(path_value "$user_env");" in *";;"*) return ;; esac
    (cd "$work" && unset DISPLAY && "$wine" cmd /d /c 'vorngen --version' </dev/null) |
        grep -q -F "vorngen " || fail "$2: vorngen --version at a command prompt"
    checked_by_name+=("$2")
}
checked_by_name=()
# The elements of a PATH that name FOLDER (a Windows path, with a backslash at the end or
# without), counted.
path_count() {
    # The folder through the environment: awk -v would read its backslashes as escapes.
    tr ';' '\n' <<<"$1" | folder=${2,,} awk \
        '{ e = tolower($0); sub(/\\$/, "", e) } e == ENVIRON["folder"] { n++ } END { print n + 0 }'
}
# LINK FIELD: what the shortcut holds in FIELD (target, workdir).
lnk_field() { python3 "$root/tests/windows/read-lnk.py" "$1" | sed -n "s/^$2=//p"; }
# LINK FOLDER INSTALL WHAT: the shortcut starts vorn.exe of INSTALL in FOLDER.
expect_lnk() {
    local target workdir
    target=$(lnk_field "$1" target)
    workdir=$(lnk_field "$1" workdir)
    [ "${target,,}" = "${3,,}\\vorn.exe" ] || fail "$4: the Start-menu entry starts '$target'"
    [ "${workdir%\\}" = "$2" ] ||
        fail "$4: the Start-menu entry starts vorn.exe in '$workdir', not in $2"
}
# KEY WHAT: the entry among the installed programs links to the project's home page.
expect_links() {
    [ "$(reg_value "$1" HelpLink)" = "$homepage" ] || fail "$2: no HelpLink $homepage"
    [ "$(reg_value "$1" URLInfoAbout)" = "$homepage" ] || fail "$2: no URLInfoAbout $homepage"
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
user=
for folder in "$WINEPREFIX/drive_c/users"/*; do
    [ "${folder##*/}" = Public ] || [ "${folder##*/}" = public ] || { user=${folder##*/}; break; }
done
appdata=$WINEPREFIX/drive_c/users/$user/AppData
inst=$appdata/Local/Programs/Vorn
[ -f "$inst/vorn-stale-test.dll" ] || fail "the older installer did not install its extra DLL"
[ "$(reg_value "$uninstall_key" DisplayVersion)" = 0.1 ] || fail "the older version is not registered"
for f in vorn.exe vorngen.exe Uninstall.exe; do
    expect_signed "$inst/$f" "the signed installer's $f"
done
step "older version installed from the signed installer; its programs and uninstaller signed"

# The silent install over it: the older one's files go first.
(unset DISPLAY; "$wine" "$setup" /S) || fail "the installer ended with status $?"
"$wineserver" -w
for f in vorn.exe vorngen.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll \
    libstdc++-6.dll Uninstall.exe LICENSE.txt README.md admin-guide.txt licenses/Qt/SOURCE.txt \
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
wininst="C:\\users\\$user\\AppData\\Local\\Programs\\Vorn"
[ "$(path_value "$user_env")" = "C:\\Existing\\Tools;$wininst" ] ||
    fail "the user's PATH is '$(path_value "$user_env")', not the folder added once at its end"
[ "$(path_value "$machine_env")" = "$machine_path" ] || fail "the per-user installer changed the machine's PATH"
expect_vorngen_on_path "$wininst" "per user"
expect_links "$uninstall_key" "per user"
expect_lnk "$lnk" "C:\\users\\$user\\Documents" "$wininst" "per user"
step "installed silently over the older version into $inst"

# An X server with a window manager, and the installed program on it.
start_x_session 1024x768 || fail "Xvfb did not start"

# The installed vorn.exe (its Windows path), started in the folder RUN_DIR (relative output
# names land there), or through a LAUNCHER given the path (start /wait for a shortcut);
# sets vorn_pid and main, its main window.
#   start_vorn PROGRAM RUN_DIR [LAUNCHER...]
start_vorn() {
    mkdir -p "$2"
    (cd "$2" && exec "$wine" "${@:3}" "$1" >"$2.log" 2>&1) &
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
[ "$(path_value "$user_env")" = "C:\\Existing\\Tools;$wininst" ] ||
    fail "installing again left the user's PATH '$(path_value "$user_env")'"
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
[ "$(path_value "$user_env")" = 'C:\Existing\Tools' ] ||
    fail "the uninstaller left the user's PATH '$(path_value "$user_env")'"
step "uninstalled; the settings stay, the PATH is as it was"

# A PATH that the installer's strings (1,024 characters) cannot hold with the install
# folder added, or cannot hold at all, is neither cut nor changed, by the install or the
# uninstall: one of 994 characters and one of 1,028.
for folders in 58 60; do
    long_path='C:\Existing\Tools'
    for i in $(seq "$folders"); do long_path+=";C:\Long\Folder$i"; done
    (unset DISPLAY; "$wine" reg add "$user_env" /v Path /t REG_EXPAND_SZ /d "$long_path" /f) \
        >/dev/null || fail "reg add of a long PATH"
    (unset DISPLAY; "$wine" "$setup" /S) || fail "the installer over a long PATH ended with status $?"
    "$wineserver" -w
    [ -f "$inst/vorngen.exe" ] || fail "the installer did not install beside a long PATH"
    [ "$(path_value "$user_env")" = "$long_path" ] ||
        fail "the installer changed a PATH of ${#long_path} characters"
    run_registered "$uninstall_key"
    "$wineserver" -w
    [ ! -e "$inst" ] || fail "the uninstaller beside a long PATH left files"
    [ "$(path_value "$user_env")" = "$long_path" ] ||
        fail "the uninstaller changed a PATH of ${#long_path} characters"
    step "a PATH of ${#long_path} characters stayed as it was through install and uninstall"
done
(unset DISPLAY; "$wine" reg add "$user_env" /v Path /t REG_EXPAND_SZ /d 'C:\Existing\Tools' /f) \
    >/dev/null || fail "reg add of the user's PATH"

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
all_lnk=$(find "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs" -name Vorn.lnk)
[ -n "$all_lnk" ] || fail "/ALLUSERS made no Start-menu entry for all users"
expect_lnk "$all_lnk" 'C:\Program Files\Vorn' 'C:\Program Files\Vorn' "/ALLUSERS"
expect_open_with HKLM 'C:\Program Files\Vorn'
[ "$(path_value "$machine_env")" = "$machine_path;C:\Program Files\Vorn" ] ||
    fail "/ALLUSERS: the machine's PATH is '$(path_value "$machine_env")'"
[ "$(path_value "$user_env")" = 'C:\Existing\Tools' ] || fail "/ALLUSERS changed the user's PATH"
expect_vorngen_on_path 'C:\Program Files\Vorn' "/ALLUSERS"
expect_links "$machine_key" "/ALLUSERS"
step "installed for all users into $machine"
run_registered "$machine_key"
"$wineserver" -w
[ ! -e "$machine" ] || { find "$machine" >&2; fail "the uninstaller for all users left files"; }
[ -z "$(reg_value "$machine_key" InstallLocation)" ] ||
    fail "the uninstaller for all users left its registration"
expect_no_open_with HKLM
[ "$(path_value "$machine_env")" = "$machine_path" ] ||
    fail "the uninstaller for all users left the machine's PATH '$(path_value "$machine_env")'"
step "uninstalled for all users; the PATH is as it was"

# The Windows Installer package, in the same prefix (the settings of the runs above in it).
# A file's name as Wine's programs read it.
winpath() { printf 'Z:%s' "${1//\//\\}"; }
# A file of the prefix's drive C: by its name there (start.exe finds no shortcut through Z:).
prefix_path() {
    local rel=${1#"$WINEPREFIX/drive_c/"}
    printf 'C:\\%s' "${rel//\//\\}"
}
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
expect_signed "$machine/vorngen.exe" "the signed MSI's vorngen.exe"
[ "$(path_value "$machine_env")" = "$machine_path;C:\\Program Files\\Vorn\\" ] ||
    fail "the older MSI: the machine's PATH is '$(path_value "$machine_env")'"
expect_vorngen_on_path 'C:\Program Files\Vorn' "the older MSI"
step "older MSI installed from the signed package"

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
expect_links "$key" "the MSI"
[ "$(reg_value "$key" InstallLocation)" = "C:\\Program Files\\Vorn\\" ] ||
    fail "the MSI registers the install location '$(reg_value "$key" InstallLocation)'"
msi_lnk=$(menu_entries | head -n1)
# The same folder for every user, settled at install time: the program's own.
expect_lnk "$msi_lnk" 'C:\Program Files\Vorn' 'C:\Program Files\Vorn' "the MSI"
[ "$(path_count "$(path_value "$machine_env")" 'C:\Program Files\Vorn')" = 1 ] ||
    fail "the MSI: the machine's PATH is '$(path_value "$machine_env")'"
expect_vorngen_on_path 'C:\Program Files\Vorn' "the MSI"
step "msiexec /i upgraded the older MSI in one run, into $machine"

(unset DISPLAY; "$wine" 'C:\Program Files\Vorn\vorngen.exe' --version </dev/null) |
    grep -q -F "$(sed -n 's/^project(Vorn VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" ||
    fail "the MSI's vorngen.exe --version does not print the project's version"
"$wineserver" -w  # Wine's services, started without a display, end before vorn.exe starts
# Through its Start-menu entry, as a user starts it: in the user's Documents.
documents=$WINEPREFIX/drive_c/users/$user/Documents
[ ! -e "$documents/ipmsg32.reg" ] || fail "ipmsg32.reg is in the Documents before the run"
start_vorn "$(prefix_path "$msi_lnk")" "$work/run-msi" start /wait
step "main window of the MSI's vorn.exe shown, started through the Start-menu entry"
drive_vorn "$documents"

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
# Wine's msi leaves the separator of a value it takes out; Windows takes both.
[ "$(path_count "$(path_value "$machine_env")" 'C:\Program Files\Vorn')" = 0 ] ||
    fail "msiexec /x left the machine's PATH '$(path_value "$machine_env")'"
if (unset DISPLAY; "$wine" reg query 'HKLM\Software\Mirtland\Vorn' >/dev/null 2>&1); then
    fail "msiexec /x left HKLM\Software\Mirtland\Vorn"
fi
step "msiexec /x removed the package; the settings stay"

# A folder of the admin's choice: the upgrade keeps it.
tools=$WINEPREFIX/drive_c/Tools
msiexec /i "$(winpath "$older_msi")" /qn 'INSTALLDIR=C:\Tools\Vorn' ||
    fail "msiexec /i of the older MSI with INSTALLDIR ended with status $?"
[ -f "$tools/Vorn/vorn-stale-test.dll" ] || fail "the older MSI did not install into C:\Tools\Vorn"
msiexec /i "$(winpath "$msi")" /qn || fail "msiexec /i over the older MSI in C:\Tools\Vorn ended with status $?"
[ ! -e "$machine" ] || { find "$machine" >&2; fail "the upgrade installed into Program Files"; }
[ ! -e "$tools/Vorn/vorn-stale-test.dll" ] || fail "the older MSI's DLL is left in C:\Tools\Vorn"
expect_zip_files "$tools/Vorn" "the upgrade of the MSI in C:\Tools\Vorn"
[ "$(reg_value "$key" InstallLocation)" = "C:\\Tools\\Vorn\\" ] ||
    fail "the upgrade registers the install location '$(reg_value "$key" InstallLocation)'"
expect_lnk "$(menu_entries | head -n1)" 'C:\Tools\Vorn' 'C:\Tools\Vorn' "the MSI in C:\Tools\Vorn"
expect_vorngen_on_path 'C:\Tools\Vorn' "the MSI in C:\Tools\Vorn"
msiexec /x "$(winpath "$msi")" /qn || fail "msiexec /x in C:\Tools\Vorn ended with status $?"
[ ! -e "$tools/Vorn" ] || { find "$tools/Vorn" >&2; fail "msiexec /x left files in C:\Tools\Vorn"; }
[ "$(path_count "$(path_value "$machine_env")" 'C:\Tools\Vorn')" = 0 ] ||
    fail "msiexec /x left C:\Tools\Vorn on the machine's PATH"
step "msiexec /i kept the folder INSTALLDIR chose, C:\Tools\Vorn, through the upgrade"
# The upgrade's own INSTALLDIR wins over the folder of the installed version.
msiexec /i "$(winpath "$older_msi")" /qn || fail "msiexec /i of the older MSI ended with status $?"
msiexec /i "$(winpath "$msi")" /qn 'INSTALLDIR=C:\Tools\Other' ||
    fail "msiexec /i INSTALLDIR=C:\Tools\Other ended with status $?"
[ ! -e "$machine" ] || fail "the upgrade to C:\Tools\Other left Program Files\Vorn"
expect_zip_files "$tools/Other" "the upgrade into C:\Tools\Other"
msiexec /x "$(winpath "$msi")" /qn || fail "msiexec /x in C:\Tools\Other ended with status $?"
[ ! -e "$tools/Other" ] || fail "msiexec /x left files in C:\Tools\Other"
step "an upgrade's own INSTALLDIR moved the installation to C:\Tools\Other"
# Every kind of installation had vorngen run by its bare name at least once.
for what in "per user" "/ALLUSERS" "the older MSI"; do
    [[ " ${checked_by_name[*]} " == *" $what "* ]] || fail "$what: vorngen was never run by its bare name"
done
echo "package smoke test: passed in $((SECONDS - start)) s" >&2
