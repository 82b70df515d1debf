#!/usr/bin/env bash
# The Windows packages as an admin and a user meet them, under Wine on a virtual X server:
# the installer runs silently into a fresh Wine prefix; the installed vorn.exe starts on an
# X server with a window manager, takes a typed address list, writes the enabled files with
# Alt+F, S and ends with Alt+X; its settings are checked in the registry; the silent
# uninstaller removes the program and leaves the settings.
#
#   tests/windows/package-smoke.sh SETUP.EXE ZIP [SCREENSHOT.png]
#
# With SCREENSHOT, a picture of the installed program's main window is saved there.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

setup=$(realpath "$1")
zipfile=$(realpath "$2")
shot=${3:+$(realpath -m "$3")}
golden=$root/tests/golden

scripts/deps.sh --only wine64 fonts-wine fonts-ipafont-gothic xvfb xauth openbox xdotool \
    x11-utils imagemagick unzip >&2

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
    licenses/Qt/SOURCE.txt; do
    [ -f "$unzipped/$f" ] || fail "the zip lacks $f"
done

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

# The silent install, as a deployment script runs it.
(unset DISPLAY; "$wine" "$setup" /S) || fail "the installer ended with status $?"
"$wineserver" -w
user=$(ls "$WINEPREFIX/drive_c/users" | grep -v -x -e Public -e public | head -n1)
appdata=$WINEPREFIX/drive_c/users/$user/AppData
inst=$appdata/Local/Programs/Vorn
for f in vorn.exe vorngen.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll \
    libstdc++-6.dll Uninstall.exe LICENSE.txt README.md licenses/Qt/SOURCE.txt; do
    [ -f "$inst/$f" ] || fail "not installed: $f"
done
(cd "$unzipped" && find . -type f | sort) >"$work/zip-files"
(cd "$inst" && find . -type f ! -name Uninstall.exe | sort) >"$work/installed-files"
diff -u "$work/zip-files" "$work/installed-files" >&2 ||
    fail "the installer and the zip hold different files"
lnk=$(find "$appdata/Roaming/Microsoft/Windows/Start Menu/Programs" -name 'Vorn.lnk' | head -n1)
[ -n "$lnk" ] || fail "no Start-menu entry"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vorn'
(unset DISPLAY; "$wine" reg query "$uninstall_key" /v UninstallString) | grep -q 'Uninstall.exe' ||
    fail "the uninstaller is not registered"
step "installed silently into $inst"

# An X server with a window manager, and the installed program on it, started in a folder of
# its own (relative output names land there).
start_x_session 1024x768 || fail "Xvfb did not start"

mkdir -p "$work/run"
wininst='C:\users\'"$user"'\AppData\Local\Programs\Vorn'
(cd "$work/run" && exec "$wine" "$wininst\\vorn.exe" >"$work/vorn.log" 2>&1) &
vorn_pid=$!

main=$(find_window Vorn) || fail "the main window did not appear"
sleep 1.5  # let it finish painting
step "main window shown"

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
cmp "$work/run/ipmsg32.reg" "$golden/example.win32.reg" ||
    fail "ipmsg32.reg differs from tests/golden/example.win32.reg"
for f in ipmsg16.reg ip.bcast ip.lst; do
    [ ! -e "$work/run/$f" ] || fail "$f written though disabled"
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

# The silent uninstall. The uninstaller copies itself to the temporary folder and returns at
# once; the server's end is the end of every program of the prefix, that copy's included.
(unset DISPLAY; "$wine" "$wininst\\Uninstall.exe" /S) || fail "the uninstaller ended with status $?"
"$wineserver" -w
[ ! -e "$inst" ] || { find "$inst" >&2; fail "the uninstaller left files behind"; }
[ ! -e "$lnk" ] || fail "the uninstaller left the Start-menu entry"
if (unset DISPLAY; "$wine" reg query "$uninstall_key" >/dev/null 2>&1); then
    fail "the uninstaller left its registration"
fi
(unset DISPLAY; "$wine" reg query 'HKCU\Software\Mirtland\Vorn' /v FileName_Win32) |
    grep -q ipmsg32.reg || fail "the uninstaller removed the settings"
step "uninstalled; the settings stay"
echo "package smoke test: passed in $((SECONDS - start)) s" >&2
