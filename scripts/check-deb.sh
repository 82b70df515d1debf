#!/usr/bin/env bash
# Builds the Debian package in Release with Debian's hardening flags (build/release),
# checks it with lintian, installs it with apt into a clean Debian 12 root made by
# debootstrap from the Debian archive, and checks there that both programs run: vorngen --version, a generation
# run whose four files are compared byte for byte, and vorn starting on Qt's offscreen
# platform; and that what the package recommends brought Qt's Wayland plugin and Qt's
# own translations. Needs root (debootstrap, chroot, mount) and takes a few minutes;
# downloaded packages are kept in the work folder for the next run.
# Usage: scripts/check-deb.sh            (work folder: build/check-deb, or $CHECK_DEB_DIR)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
    echo "check-deb.sh needs root: debootstrap, chroot and mount" >&2
    exit 2
fi
started=$(date +%s)
step() { echo "== $* ($(($(date +%s) - started)) s)"; }

scripts/deps.sh debootstrap dpkg-dev file lintian

work=$(realpath -m "${CHECK_DEB_DIR:-build/check-deb}")
build=$(realpath -m build/release)
root=$work/root
cache=$work/debootstrap-cache
mkdir -p "$work" "$cache"

# Never remove a root with anything still mounted inside it.
unmount_root() {
    local target
    for target in proc sys; do
        if mountpoint -q "$root/$target" 2>/dev/null; then umount "$root/$target"; fi
    done
    if grep -q " $root/" /proc/mounts; then
        echo "check-deb.sh: still mounted under $root, leaving it alone" >&2
        return 1
    fi
}
trap unmount_root EXIT

step "building the package"
# The "release" build of CMakePresets.json, the one scripts/run.sh starts, packaged by its
# "deb" package preset.
rm -f "$build"/vorn_*.deb
cmake --workflow --preset deb >/dev/null
deb=$(ls "$build"/vorn_*.deb)
echo "$deb"
dpkg-deb --field "$deb" Package Version Architecture Depends Recommends Section Maintainer

step "checking the package with lintian"
# Every tag that lintian -I --pedantic shows fails the check, informational and pedantic
# ones included, but those listed here, each with the reason why the package can't avoid
# it. There are none at present: the programs are built with dpkg-buildflags' hardening
# (cmake/DebianBuildFlags.cmake) and stripped as dh_strip strips them, and the changelog,
# copyright file, description, manual pages and file modes are as Debian's own packages
# have them (cmake/Packaging.cmake, data/debian/). Tags about a source package's debian/
# folder never come up: lintian is given the binary package alone.
accepted_tags=()
lintian_log=$work/lintian.log
status=0
lintian -I --pedantic --fail-on error,warning --tag-display-limit 0 "$deb" >"$lintian_log" ||
    status=$?
cat "$lintian_log"
if [ "$status" -eq 1 ]; then
    echo "lintian could not check the package" >&2
    exit 1
fi
unexpected=$({ grep -E '^[EWIPXO]: ' "$lintian_log" || true; } | while read -r _ _ tag _; do
    [[ " ${accepted_tags[*]} " == *" $tag "* ]] || echo "$tag"
done | sort -u)
if [ "$status" -ne 0 ] || [ -n "$unexpected" ]; then
    echo "lintian tags that check-deb.sh does not accept:" $unexpected >&2
    exit 1
fi
echo "lintian: no tags but the accepted ones (${#accepted_tags[@]} accepted)"

# The mirror that apt uses here: the first Debian archive in its sources.
mirror=$({
    grep -hE '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | cut -d: -f2-
    grep -hE '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null
} | tr ' ' '\n' | grep -E '^https?://.*/debian/?$' | head -n 1 || true)
mirror=${mirror:-http://deb.debian.org/debian}

step "making a clean Debian 12 root from $mirror"
unmount_root
rm -rf "$root"
debootstrap --variant=minbase --cache-dir="$cache" bookworm "$root" "$mirror" \
    >"$work/debootstrap.log" 2>&1 || { tail -n 20 "$work/debootstrap.log"; exit 1; }
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
cp "$deb" "$root/tmp/"

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }

step "installing $(basename "$deb") with apt"
in_root apt-get update -q >/dev/null
in_root apt-get install -y -q "/tmp/$(basename "$deb")" >"$work/apt.log" 2>&1 ||
    { tail -n 30 "$work/apt.log"; exit 1; }
grep -E '^(Setting up|Unpacking) vorn ' "$work/apt.log" | tail -n 1
in_root dpkg-query -W -f='${Package} ${Version} ${Status}\n' vorn fonts-ipafont-gothic \
    libqt6widgets6

step "running the programs inside"
in_root sh -eu -c '
    test "$(vorngen --version)" = "vorngen 0.70"
    vorngen --version

    # A generation run with every target on, in a fresh home.
    mkdir -p /tmp/run && cd /tmp/run && export HOME=/tmp/run
    vorngen --set WriteFile_Win16=1 --set WriteFile_Mac=1 --set WriteFile_Etc=1
    printf "192.168.1.255\r\n10.0.0.255\r\n" >iplist.txt
    vorngen iplist.txt
    k="[HKEY_CURRENT_USER\\Software\\HSTools\\IPMsg\\BroadCast"
    printf "REGEDIT4\r\n%s\\\\0]\r\n\"\"=\"192.168.1.255\"\r\n%s\\\\1]\r\n\"\"=\"10.0.0.255\"\r\n" \
        "$k" "$k" >want32
    k="HKEY_CLASSES_ROOT\\HSTools\\IPMsg\\BroadCast"
    printf "REGEDIT\r\n%s\\\\0 = 192.168.1.255\r\n%s\\\\1 = 10.0.0.255\r\n" "$k" "$k" >want16
    printf "\000\003\377\377\377\377\300\250\001\377\012\000\000\377\000" >wantmac
    printf "255.255.255.255,192.168.1.255,10.0.0.255\r\n" >wantetc
    cmp want32 ipmsg32.reg && cmp want16 ipmsg16.reg && cmp wantmac ip.bcast && cmp wantetc ip.lst
    echo "the four files are byte for byte as expected"
    test -f /tmp/run/.config/Mirtland/Vorn.reg

    # The window system plugin finds every library it needs.
    missing=$(ldd /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqxcb.so | grep "not found" || true)
    test -z "$missing" || { echo "libqxcb.so: $missing"; exit 1; }

    # vorn starts and keeps running until it is stopped.
    set +e
    QT_QPA_PLATFORM=offscreen timeout 3 vorn >vorn.log 2>&1
    status=$?
    set -e
    if [ "$status" -ne 124 ]; then
        echo "vorn ended with status $status before it was stopped:"; cat vorn.log; exit 1
    fi
    echo "vorn ran until it was stopped"

    # What the package recommends, which apt installs with it: Qt'"'"'s Wayland platform
    # plugin and the translation of Qt'"'"'s own texts that a Japanese desktop loads.
    for f in /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so \
             /usr/share/qt6/translations/qtbase_ja.qm; do
        test -f "$f" || { echo "missing, though recommended: $f"; exit 1; }
    done
    echo "the recommended packages brought the Wayland plugin and Qt'"'"'s translations"

    for f in /usr/share/applications/org.mirtland.Vorn.desktop \
             /usr/share/metainfo/org.mirtland.Vorn.metainfo.xml \
             /usr/share/icons/hicolor/scalable/apps/org.mirtland.Vorn.svg \
             /usr/share/icons/hicolor/48x48/apps/org.mirtland.Vorn.png \
             /usr/share/man/man1/vorn.1.gz /usr/share/man/man1/vorngen.1.gz; do
        test -f "$f" || { echo "missing: $f"; exit 1; }
    done
'

step "the package installs and both programs run in a clean Debian 12 root"
