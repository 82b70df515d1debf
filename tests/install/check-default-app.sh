#!/usr/bin/env bash
# Installs a build into a scratch prefix beside a text editor of its own and asks GLib, as
# a GNOME, Xfce or Cinnamon file manager does, which program opens plain text files on a
# desktop where the user has chosen none (no mimeapps.list anywhere): never Vorn, whichever
# of the two entries comes first, and Vorn is not among the programs offered for the type.
# Once the user makes Vorn the program for plain text themselves, it is.
# Usage: check-default-app.sh BUILD_DIR
set -euo pipefail

build=$1
app=org.mirtland.Vorn.desktop
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cmake --install "$build" --prefix "$tree/usr" >/dev/null
installed=$tree/usr/share/applications
[ -f "$installed/$app" ] || {
    echo "FAIL: no $app installed"
    exit 1
}

# The editor: an entry that lists text/plain, with a program of its own (GLib offers only
# entries whose program it finds on PATH).
mkdir -p "$tree/bin"
printf '#!/bin/sh\nexit 0\n' >"$tree/bin/texteditor"
chmod +x "$tree/bin/texteditor"
editor_entry() {
    mkdir -p "$1"
    printf '%s\n' '[Desktop Entry]' 'Type=Application' 'Name=Text Editor' \
        'Exec=texteditor %F' 'MimeType=text/plain;' >"$1/texteditor.desktop"
}

# gio in a desktop of its own: DATA_DIRS as XDG_DATA_DIRS, a home without settings.
gio_in() {
    local data_dirs=$1 home=$2
    shift 2
    env -i PATH="$tree/usr/bin:$tree/bin:/usr/bin:/bin" LC_ALL=C.UTF-8 HOME="$home" \
        XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
        XDG_CONFIG_DIRS="$home/etc-xdg" XDG_DATA_DIRS="$data_dirs" \
        GIO_USE_VFS=local GSETTINGS_BACKEND=memory gio "$@"
}
# The default that gio names for text/plain, or "none".
default_for_text() {
    local out
    out=$(gio_in "$@" mime text/plain)
    printf '%s\n' "$out" | sed -n 's/^Default application for .*: //p' | grep . || echo none
    if printf '%s\n' "$out" | grep -qF "$app"; then echo "(offered: $app)"; fi
}

# Each layout: the folders of XDG_DATA_DIRS, the one that holds Vorn's entry, the one
# that holds the editor's.
#   one folder          both entries side by side; Vorn's name sorts first, as
#                       update-desktop-database orders the cache
#   Vorn's folder first Vorn in the first data folder (as /usr/local/share before
#                       /usr/share), the editor in a later one
layouts=(
    "one folder|$tree/usr/share|$tree/usr/share"
    "Vorn's folder first|$tree/usr/share|$tree/system/share"
)
for layout in "${layouts[@]}"; do
    IFS='|' read -r name vorn_dir editor_dir <<<"$layout"
    rm -f "$tree/usr/share/applications/texteditor.desktop"
    rm -rf "${tree:?}/system" "${tree:?}/home"
    editor_entry "$editor_dir/applications"
    for dir in "$vorn_dir" "$editor_dir"; do
        update-desktop-database "$dir/applications"
    done
    data_dirs=$vorn_dir
    [ "$editor_dir" = "$vorn_dir" ] || data_dirs=$vorn_dir:$editor_dir
    mkdir -p "$tree/home"

    got=$(default_for_text "$data_dirs" "$tree/home")
    [ "$got" = texteditor.desktop ] ||
        fail "$name: gio mime text/plain gives '${got//$'\n'/ }', expected texteditor.desktop alone"

    # The user's own choice, as a file manager stores it when told to open plain text
    # with Vorn always: GLib knows the entry and takes it.
    if ! out=$(gio_in "$data_dirs" "$tree/home" mime text/plain "$app" 2>&1); then
        fail "$name: gio could not make $app the default: $out"
    fi
    got=$(default_for_text "$data_dirs" "$tree/home")
    [ "$got" = "$app"$'\n'"(offered: $app)" ] ||
        fail "$name: after the user's choice gio gives '${got//$'\n'/ }', expected $app"
done

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "Vorn is no default for plain text until the user makes it one"
