#!/usr/bin/env bash
# Builds the Debian source and binary packages from debian/ with dpkg-buildpackage in a
# clean Debian 12 root made by debootstrap from the Debian archive, as an unprivileged user
# and with nothing installed there but the Build-Depends (so a missing one fails the
# build), the package's own tests included; checks the .changes (source and binary
# packages) with lintian, the programs' hardening with hardening-check and the build log
# with blhc; installs the package with apt into a second clean root and checks there that
# what the package recommends brought Qt's Wayland plugin and Qt's own translations; and
# runs the package's autopkgtest (debian/tests) in that root: vorngen --version, a
# generation run whose four files are compared byte for byte with the golden files, and
# vorn starting on Qt's offscreen platform.
#
# With --reproducible it then builds the packages a second time, in a third clean root,
# and checks that the .deb files (and the source package) come out byte for byte the same:
# the tree in another folder and with other file times, at a later time, as another user,
# on another host name and kernel version, in another time zone and locale (Japanese), with
# umask 077 instead of 022 and with DEB_BUILD_OPTIONS=nocheck (which must not change the
# package either). A difference is shown by diffoscope and fails the check.
#
# The packages are built from this tree as it stands: the files git tracks and the new ones
# it does not ignore, uncommitted changes included. Needs root (debootstrap, chroot, mount);
# takes about 8 minutes on two cores, 2 more with --reproducible (9.5 minutes in all from
# empty caches, with about 300 MB of downloads). The downloaded packages are kept in the
# work folder for the next run, which makes every root anew; a run that passes removes its
# roots, one that fails leaves them for a look inside.
#
# Usage: scripts/check-deb.sh [--reproducible]
#   CHECK_DEB_DIR    the work folder (build/check-deb): roots, packages, logs
#   VORN_BUILD_LOCK  a lock file that each package build holds while it compiles, for a
#                    machine whose builds take turns (flock)
set -euo pipefail
cd "$(dirname "$0")/.."

reproducible=false
case "${1:-}" in
    --reproducible) reproducible=true ;;
    "") ;;
    *)
        echo "usage: scripts/check-deb.sh [--reproducible]" >&2
        exit 2
        ;;
esac
if [ "$(id -u)" -ne 0 ]; then
    echo "check-deb.sh needs root: debootstrap, chroot and mount" >&2
    exit 2
fi
started=$(date +%s)
step() { echo "== $* ($(($(date +%s) - started)) s)"; }

tools=(debootstrap devscripts dpkg-dev blhc file git lintian)
if $reproducible; then tools+=(diffoscope-minimal); fi
scripts/deps.sh --only "${tools[@]}"

# One version for the program and the package.
version=$(dpkg-parsechangelog -S Version)
project_version=$(sed -n 's/^project(Vorn VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
if [ "$version" != "$project_version" ]; then
    echo "debian/changelog is at $version, project() in CMakeLists.txt at $project_version" >&2
    exit 1
fi

work=$(realpath -m "${CHECK_DEB_DIR:-build/check-deb}")
cache=$work/debootstrap-cache
archives=$work/apt-archives
mkdir -p "$work" "$cache" "$archives"
roots=("$work/base" "$work/build-root" "$work/install-root" "$work/rebuild-root")

# Never remove a root with anything still mounted inside it.
unmount_roots() {
    local root target
    for root in "${roots[@]}"; do
        for target in proc sys; do
            if mountpoint -q "$root/$target" 2>/dev/null; then umount "$root/$target"; fi
        done
        if grep -q " $root/" /proc/mounts; then
            echo "check-deb.sh: still mounted under $root, leaving it alone" >&2
            return 1
        fi
    done
}
trap unmount_roots EXIT
unmount_roots
rm -rf "${roots[@]}" "$work/out" "$work/reout"

# The tree as it stands, in one tar stream for every build.
source_tar=$work/source.tar
git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do
        if [ -e "$f" ] || [ -L "$f" ]; then printf '%s\0' "$f"; fi
    done |
    tar -cf "$source_tar" --null --no-recursion -T -

# The mirror that apt uses here: the first Debian archive in its sources.
mirror=$({
    grep -hE '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | cut -d: -f2-
    grep -hE '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null
} | tr ' ' '\n' | grep -E '^https?://.*/debian/?$' | head -n 1 || true)
mirror=${mirror:-http://deb.debian.org/debian}

step "making a clean Debian 12 root from $mirror"
debootstrap --variant=minbase --cache-dir="$cache" bookworm "$work/base" "$mirror" \
    >"$work/debootstrap.log" 2>&1 || { tail -n 20 "$work/debootstrap.log"; exit 1; }
cp /etc/resolv.conf "$work/base/etc/resolv.conf"
chroot "$work/base" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    apt-get update -q >/dev/null

# A fresh copy of the clean root, with /proc and /sys, and the packages that earlier runs
# downloaded (apt keeps what it downloads in its archive folder, copied back at the end).
new_root() {
    local root=$1
    cp -a "$work/base" "$root"
    cp "$archives"/*.deb "$root/var/cache/apt/archives/" 2>/dev/null || true
    mount -t proc proc "$root/proc"
    mount -t sysfs sysfs "$root/sys"
}
keep_downloads() {
    cp -n "$1"/var/cache/apt/archives/*.deb "$archives/" 2>/dev/null || true
}
in_root() {
    local root=$1
    shift
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
        LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}
locked() {
    if [ -n "${VORN_BUILD_LOCK:-}" ]; then flock "$VORN_BUILD_LOCK" "$@"; else "$@"; fi
}

# Builds the packages in ROOT from the tree copied to DIR (whose last part is
# vorn-VERSION), as user UID, with the build-dependencies that apt-get build-dep installs
# for the build profiles PROFILES; the build runs as `env VARIABLES... sh -c SCRIPT`
# under WRAPPER... (each a command that execs the rest), and the packages land in OUT.
#   build_packages ROOT DIR UID PROFILES OUT [WRAPPER...] -- [VARIABLES...] -- SCRIPT
build_packages() {
    local root=$1 dir=$2 uid=$3 profiles=$4 out=$5
    shift 5
    local wrapper=() variables=()
    while [ "$1" != -- ]; do wrapper+=("$1"); shift; done
    shift
    while [ "$1" != -- ]; do variables+=("$1"); shift; done
    shift
    local script=$1 log
    log=$out/build.log
    mkdir -p "$out"

    in_root "$root" useradd --uid "$uid" --user-group --create-home "builder$uid"
    mkdir -p "$root$dir"
    tar -xf "$source_tar" -C "$root$dir"
    chown -R "$uid:$uid" "$root$(dirname "$dir")"
    in_root "$root" apt-get build-dep -y -q ${profiles:+-P "$profiles"} "$dir" \
        >"$out/build-dep.log" 2>&1 || { tail -n 30 "$out/build-dep.log"; exit 1; }
    keep_downloads "$root"

    if ! locked "${wrapper[@]}" chroot --userspec="$uid:$uid" "$root" /usr/bin/env -i \
        PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="/home/builder$uid" "${variables[@]}" \
        sh -c "cd '$dir' && $script" >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "the package build failed; its log: $log" >&2
        exit 1
    fi
    cp "$root$(dirname "$dir")"/vorn_* "$root$(dirname "$dir")"/vorn-dbgsym_* "$out/"
}

jobs=$(nproc)
build_root=$work/build-root
out=$work/out
step "building the packages with dpkg-buildpackage (the tests included)"
new_root "$build_root"
build_packages "$build_root" "/build/vorn-$version" 2001 "" "$out" \
    -- "LANG=C.UTF-8" "TZ=UTC" "DEB_BUILD_OPTIONS=parallel=$jobs" \
    -- "umask 022 && dpkg-buildpackage -us -uc"
grep -E '^[0-9]+% tests passed' "$out/build.log" || {
    echo "the package build ran no tests" >&2
    exit 1
}
deb=$out/vorn_${version}_amd64.deb
ls -l "$out"/*.deb "$out"/*.dsc "$out"/*.tar.*
dpkg-deb --field "$deb" Package Version Architecture Depends Recommends Section Maintainer

step "checking the packages with lintian"
# Every tag that lintian -I --pedantic shows on the .changes (the source package and the
# binary packages, debug symbols included) fails the check, informational, pedantic and
# experimental ones included, but those listed here, each with the reason why the package
# can't avoid it. There are none at present: debian/ is as Debian's own packages have it,
# and neither debian/source/lintian-overrides nor debian/vorn.lintian-overrides exists.
accepted_tags=()
lintian_log=$work/lintian.log
status=0
lintian -I -E --pedantic --fail-on error,warning --tag-display-limit 0 \
    "$out/vorn_${version}_amd64.changes" >"$lintian_log" || status=$?
cat "$lintian_log"
# lintian's status: 0 nothing at the --fail-on levels, 1 tags at those levels, 2 it
# could not run.
if [ "$status" -ge 2 ]; then
    echo "lintian could not check the packages (status $status)" >&2
    exit 1
fi
unexpected=$({ grep -E '^[EWIPXO]: ' "$lintian_log" || true; } | while read -r _ _ tag _; do
    [[ " ${accepted_tags[*]} " == *" $tag "* ]] || echo "$tag"
done | sort -u)
if [ "$status" -ne 0 ] || [ -n "$unexpected" ]; then
    echo "lintian tags that check-deb.sh does not accept: ${unexpected//$'\n'/ }" >&2
    exit 1
fi
echo "lintian: no tags but the accepted ones (${#accepted_tags[@]} accepted)"

step "checking the hardening of the programs"
# Every feature that dpkg-buildflags gives with hardening=+all: PIE, the stack protector,
# fortified functions, RELRO and immediate binding. Control-flow protection
# (-fcf-protection) is no feature of Debian 12's dpkg-buildflags, so it is not asked for.
unpacked=$work/unpacked
rm -rf "$unpacked"
dpkg-deb -x "$deb" "$unpacked"
hardening-check --nocfprotection "$unpacked/usr/bin/vorn" "$unpacked/usr/bin/vorngen"
# And every compiler and linker line of the build log has the flags.
blhc --arch=amd64 "$out/build.log" || { echo "blhc: flags missing in the build" >&2; exit 1; }
echo "blhc: every compiler and linker line has dpkg-buildflags' flags"

install_root=$work/install-root
step "installing $(basename "$deb") with apt into a clean root"
new_root "$install_root"
cp "$deb" "$install_root/tmp/"
in_root "$install_root" apt-get install -y -q "/tmp/$(basename "$deb")" >"$work/apt.log" 2>&1 ||
    { tail -n 30 "$work/apt.log"; exit 1; }
keep_downloads "$install_root"
grep -E '^(Setting up|Unpacking) vorn ' "$work/apt.log" | tail -n 1
# shellcheck disable=SC2016 # dpkg-query's fields, not the shell's
in_root "$install_root" dpkg-query -W -f='${Package} ${Version} ${Status}\n' vorn \
    fonts-ipafont-gothic libqt6widgets6

step "checking what the package installed"
in_root "$install_root" sh -eu <<'EOF'
    # The window system plugin finds every library it needs.
    missing=$(ldd /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqxcb.so | grep "not found" || true)
    test -z "$missing" || { echo "libqxcb.so: $missing"; exit 1; }

    # What the package recommends, which apt installs with it: Qt's Wayland platform
    # plugin and the translation of Qt's own texts that a Japanese desktop loads.
    for f in /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so \
             /usr/share/qt6/translations/qtbase_ja.qm; do
        test -f "$f" || { echo "missing, though recommended: $f"; exit 1; }
    done
    echo "the recommended packages brought the Wayland plugin and Qt's translations"

    for f in /usr/share/applications/org.mirtland.Vorn.desktop \
             /usr/share/metainfo/org.mirtland.Vorn.metainfo.xml \
             /usr/share/icons/hicolor/scalable/apps/org.mirtland.Vorn.svg \
             /usr/share/icons/hicolor/48x48/apps/org.mirtland.Vorn.png \
             /usr/share/man/man1/vorn.1.gz /usr/share/man/man1/vorngen.1.gz \
             /usr/share/doc/vorn/copyright /usr/share/doc/vorn/changelog.gz \
             /usr/share/doc/vorn/admin-guide.md.gz; do
        test -f "$f" || { echo "missing: $f"; exit 1; }
    done
    echo "every file of the package is in its place"
EOF

step "running the package's autopkgtest inside"
# debian/tests as a test runner runs them on an installed system: the source package
# unpacked, the tests' dependencies installed (the package itself from the .deb built
# here), each test run in the root itself (autopkgtest's null testbed).
in_root "$install_root" apt-get install -y -q --no-install-recommends autopkgtest dpkg-dev \
    >"$work/autopkgtest-install.log" 2>&1 ||
    { tail -n 30 "$work/autopkgtest-install.log"; exit 1; }
keep_downloads "$install_root"
cp "$out/vorn_$version.dsc" "$out/vorn_$version".tar.* "$install_root/tmp/"
status=0
in_root "$install_root" autopkgtest --no-built-binaries --output-dir /tmp/autopkgtest \
    "/tmp/vorn_$version.dsc" "/tmp/$(basename "$deb")" -- null \
    >"$work/autopkgtest.log" 2>&1 || status=$?
rm -rf "$work/autopkgtest"
cp -r "$install_root/tmp/autopkgtest" "$work/autopkgtest" 2>/dev/null || true
# autopkgtest's status: 0 every test passed, 2 some were skipped, 4 one failed, 8 there
# were none, higher the runner itself failed. A skipped test counts as a failure here.
if [ "$status" -ne 0 ]; then
    tail -n 60 "$work/autopkgtest.log"
    echo "autopkgtest ended with status $status; its log: $work/autopkgtest.log" >&2
    exit 1
fi
sed -n '/@@@@ summary$/,$p' "$work/autopkgtest.log"
step "the package builds, installs and runs in clean Debian 12 roots"

# The roots take some gigabytes; a check that passed leaves only the packages, the logs
# and the downloads.
remove_roots() {
    unmount_roots
    rm -rf "${roots[@]}" "$unpacked"
}
if ! $reproducible; then
    remove_roots
    exit 0
fi

rebuild_root=$work/rebuild-root
reout=$work/reout
step "building the packages again, with everything varied that must not matter"
new_root "$rebuild_root"
# The second build's locale.
in_root "$rebuild_root" apt-get install -y -q locales >"$work/locales.log" 2>&1 ||
    { tail -n 30 "$work/locales.log"; exit 1; }
in_root "$rebuild_root" localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
# Another host name (a UTS namespace of its own) and kernel version (setarch), a time zone
# fourteen hours east of the first build's, Japanese messages and collation; every file of
# the tree touched to the time of the build, as in a fresh clone (dpkg-source clamps the
# times in the source package to SOURCE_DATE_EPOCH, the changelog's date, and a checkout
# made after that entry has only newer files).
build_packages "$rebuild_root" "/srv/second/build/path/vorn-$version" 2345 nocheck "$reout" \
    unshare --uts sh -c 'hostname rebuild.invalid && exec "$@"' sh \
    setarch x86_64 --uname-2.6 \
    -- "LANG=ja_JP.UTF-8" "LANGUAGE=ja" "TZ=XST-14" \
    "DEB_BUILD_OPTIONS=nocheck parallel=$jobs" "DEB_BUILD_PROFILES=nocheck" \
    -- "umask 077 && find . -exec touch -h {} + && dpkg-buildpackage -us -uc"

step "comparing the two builds"
different=()
for file in "$out"/*.deb "$out"/*.dsc "$out"/*.tar.*; do
    name=$(basename "$file")
    if cmp "$file" "$reout/$name"; then
        echo "same: $name $(sha256sum <"$file" | cut -d' ' -f1)"
    else
        different+=("$name")
    fi
done
if ((${#different[@]})); then
    for name in "${different[@]}"; do
        diffoscope --text "$work/diffoscope-$name.txt" "$out/$name" "$reout/$name" || true
        echo "== $name differs; diffoscope's report: $work/diffoscope-$name.txt"
        head -n 80 "$work/diffoscope-$name.txt"
    done
    exit 1
fi
remove_roots
step "two builds of the packages are byte for byte the same"
