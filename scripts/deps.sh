#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Vorn need, when any is
# missing. Usage: scripts/deps.sh [extra packages...]
#        scripts/deps.sh --only packages...
set -euo pipefail

if [ "${1:-}" = --only ]; then
    shift
    packages=("$@")  # just these, for builds that need none of the program's own
else
    packages=(
        build-essential cmake ninja-build pkg-config
        qt6-base-dev libgl-dev
        libgtest-dev
        fonts-ipafont-gothic
        desktop-file-utils appstream groff-base mandoc libglib2.0-bin
        qt6-translations-l10n
        xvfb xauth openbox xdotool
        dbus at-spi2-core python3-pyatspi
        orca speech-dispatcher speech-dispatcher-espeak-ng
        e2fsprogs dosfstools bindfs fuse3
        "$@"
    )
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    SUDO=
    if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
    $SUDO apt-get update -q
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
