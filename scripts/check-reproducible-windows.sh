#!/usr/bin/env bash
# Checks that the Windows packages (the zip, the NSIS installer, the MSI and SHA256SUMS)
# come out byte for byte the same from two separate builds of this tree: the tree (the
# files git tracks and the new ones it does not ignore, uncommitted changes included) is
# copied into two folders of different paths, and scripts/package-windows.sh builds each
# from nothing, one after the other (so at different times), under different time zones,
# locales and umasks, with the last commit's time as SOURCE_DATE_EPOCH. The packages are
# compared with cmp; for any that differ, diffoscope says where (the MSIs' tables too, as
# msidump writes them), and the check fails.
#
#   scripts/check-reproducible-windows.sh [WORK_DIR]
#
# WORK_DIR (default: a new folder under /tmp, removed when the packages are the same)
# holds the two copies and, on a difference, diffoscope's reports. Qt for Windows comes
# from scripts/build-qt-windows.sh (built once when missing) or VORN_QT_PREFIX. Each build
# compiles the two programs anew: about 10 minutes in all on two cores.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh --only git tar diffoscope-minimal msitools unzip binutils-mingw-w64-x86-64 \
    locales >&2
# The second build's locale: a Japanese one, as the Windows tests use.
if ! locale -a | grep -qix 'ja_JP.utf8'; then
    localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi

start=$SECONDS
keep=${1:+yes}
work=$(realpath -m "${1:-$(mktemp -d /tmp/vorn-reproducible.XXXXXX)}")
mkdir -p "$work"
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
qt=${VORN_QT_PREFIX:-$(scripts/build-qt-windows.sh)}

# The two copies, in folders of different names and depths.
first=$work/a
second=$work/second-build/of/vorn
rm -rf "$first" "$work/second-build"
for dir in "$first" "$second"; do
    mkdir -p "$dir"
    git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' f; do
            # A file deleted but not yet committed as deleted is not part of the tree.
            if [ -e "$f" ] || [ -L "$f" ]; then printf '%s\0' "$f"; fi
        done |
        tar --null -T - -c | tar -x -C "$dir"
done

# BUILD_DIR TIME_ZONE LOCALE UMASK: the packages, with the session's own settings.
build() {
    local t=$SECONDS
    (
        cd "$1"
        umask "$4"
        env TZ="$2" LANG="$3" LC_ALL="$3" SOURCE_DATE_EPOCH="$epoch" \
            VORN_QT_PREFIX="$qt" scripts/package-windows.sh build/package
    ) >"$1.packages" 2>"$1.log" || {
        tail -n 40 "$1.log" >&2
        echo "check-reproducible-windows.sh: the build in $1 failed (log: $1.log)" >&2
        exit 1
    }
    echo "built in $1 in $((SECONDS - t)) s (TZ=$2, LC_ALL=$3, umask $4)" >&2
}
build "$first" UTC C.UTF-8 022
build "$second" Pacific/Chatham ja_JP.UTF-8 077

status=0
mapfile -t packages <"$first.packages"
for package in "${packages[@]}" "$(dirname "${packages[0]}")/SHA256SUMS"; do
    rel=${package#"$first"/}
    other=$second/$rel
    if cmp -s "$package" "$other"; then
        echo "same: $rel ($(sha256sum "$package" | cut -c1-16))" >&2
        continue
    fi
    status=1
    report=$work/diffoscope-$(basename "$rel").txt
    echo "DIFFERENT: $rel; diffoscope's report: $report" >&2
    diffoscope --text "$report" "$package" "$other" >/dev/null 2>&1 || true
    case "$rel" in
        *.msi)
            # Windows Installer's tables as text, which diffoscope cannot read from the file.
            for side in a b; do
                file=$package
                [ "$side" = a ] || file=$other
                rm -rf "$work/msidump-$side" && mkdir -p "$work/msidump-$side"
                # In the folder: msidump writes the binary columns' files below the current one.
                (cd "$work/msidump-$side" && msidump -t -s -d . "$file" >/dev/null)
            done
            diffoscope --exclude-directory-metadata=yes --text "$work/diffoscope-msi-tables.txt" \
                "$work/msidump-a" "$work/msidump-b" >/dev/null 2>&1 || true
            report="$report $work/diffoscope-msi-tables.txt"
            ;;
    esac
    # shellcheck disable=SC2086 # two reports for an MSI
    head -n 60 $report >&2
done

if ((status)); then
    echo "check-reproducible-windows.sh: the two builds differ (in $work); $((SECONDS - start)) s" >&2
    exit 1
fi
[ -n "$keep" ] || rm -rf "$work"
echo "check-reproducible-windows.sh: the Windows packages are the same from both builds ($((SECONDS - start)) s)" >&2
