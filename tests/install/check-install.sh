#!/usr/bin/env bash
# Installs a build into a scratch prefix and checks what a desktop finds there: the two
# programs, the desktop entry and the icon it names at every size, the metainfo and its
# screenshots, the manual pages. Usage: check-install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

build=$1
source=$2
app_id=org.mirtland.Vorn
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cmake --install "$build" --prefix "$tree/usr" >/dev/null
share=$tree/usr/share

for program in vorn vorngen; do
    [ -x "$tree/usr/bin/$program" ] || fail "bin/$program is not installed"
done

desktop=$share/applications/$app_id.desktop
metainfo=$share/metainfo/$app_id.metainfo.xml
[ -f "$desktop" ] || fail "no desktop entry"
[ -f "$metainfo" ] || fail "no metainfo"

# The desktop entry starts an installed program and names the installed icon.
exec_key=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$tree/usr/bin/$exec_key" ] || fail "Exec=$exec_key is not an installed program"
# A file manager that opens a file with it ("Open with" another program) hands it one file,
# the one argument the program takes (%F would hand it several). It lists no type, which
# would make it a candidate for the type's default (check-default-app.sh), and installs no
# defaults.
exec_codes=$(sed -n 's/^Exec=//p' "$desktop" | grep -o '%[A-Za-z]' | tr -d '\n') || true
[ "$exec_codes" = %f ] || fail "Exec= passes '$exec_codes', expected one file (%f)"
! grep -q '^MimeType=' "$desktop" || fail "MimeType= makes it a candidate default of its types"
defaults=$(find "$share/applications" -name '*.list' | head -n1)
[ -z "$defaults" ] || fail "installs $defaults, which would make it a default"
icon_key=$(sed -n 's/^Icon=//p' "$desktop")
[ "$icon_key" = "$app_id" ] || fail "Icon=$icon_key, expected $app_id"
[ -f "$share/icons/hicolor/scalable/apps/$icon_key.svg" ] || fail "no scalable icon"

# Each PNG has the size of its folder (width and height from the IHDR chunk).
for size in $(cat "$source/data/icons/sizes"); do
    png=$share/icons/hicolor/${size}x${size}/apps/$icon_key.png
    if [ ! -f "$png" ]; then
        fail "no ${size}x${size} icon"
        continue
    fi
    read -r w0 w1 w2 w3 h0 h1 h2 h3 < <(od -An -tu1 -j16 -N8 "$png")
    width=$(((w0 << 24) | (w1 << 16) | (w2 << 8) | w3))
    height=$(((h0 << 24) | (h1 << 16) | (h2 << 8) | h3))
    [ "$width x $height" = "$size x $size" ] ||
        fail "${size}x${size}/apps/$icon_key.png is $width x $height"
done

# The metainfo launches this desktop entry and shows the pictures kept in docs/.
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $app_id.desktop"
shots=$(sed -n 's|.*<image[^>]*>\(.*\)</image>.*|\1|p' "$metainfo")
[ -n "$shots" ] || fail "the metainfo shows no screenshot"
for url in $shots; do
    [ -f "$source/docs/${url##*/}" ] || fail "screenshot $url is not in docs/"
done

for page in vorn vorngen; do
    man=$share/man/man1/$page.1.gz
    [ -f "$man" ] || man=$share/man/man1/$page.1
    if [ ! -f "$man" ]; then
        fail "no manual page $page(1)"
        continue
    fi
    warnings=$(zcat -f "$man" | groff -k -Tutf8 -ww -z -man 2>&1)
    [ -z "$warnings" ] || fail "$page(1): $warnings"
done

if ! out=$(desktop-file-validate "$desktop" 2>&1) || [ -n "$out" ]; then
    fail "desktop-file-validate: $out"
fi
if ! out=$(appstreamcli validate-tree --no-net "$tree" 2>&1); then
    fail "appstreamcli validate-tree: $out"
fi

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "installed tree is complete"
