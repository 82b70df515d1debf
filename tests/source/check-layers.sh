#!/bin/bash
# Checks that the program's includes run only downward through its layers, that Qt stays
# above the core and that the Windows API is reached only through os/.
#
# The layers, lowest first; a file may include its own layer's headers and those of any
# layer below it, never one beside or above it:
#   1 os/                      the operating system's services
#   2 text/                    the user's messages and the readers' text helpers
#   3 registry/                the registry accessor and its store file
#   4 settings/settingsstore   the settings store
#   5 generate/                the client files: the table, the writers, the run, the checks
#   6 vorngen/  gui/           the command-line tool; the windows' kit (Qt from here on)
#   7 settings/setup  app/about/   the settings dialog; the About box
#   8 app/                     start-up and the main window
#
# Usage: check-layers.sh [SOURCE_ROOT]
set -u
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root" || exit 2

# The layer of a source file, as "rank unit"; nothing for a file outside the layers.
layer_of() {
    case $1 in
        os/*) echo "1 os" ;;
        text/*) echo "2 text" ;;
        registry/*) echo "3 registry" ;;
        settings/settingsstore.*) echo "4 store" ;;
        generate/*) echo "5 generate" ;;
        vorngen/*) echo "6 vorngen" ;;
        gui/*) echo "6 gui" ;;
        settings/setup.*) echo "7 dialog" ;;
        app/about/*) echo "7 about" ;;
        app/*) echo "8 app" ;;
    esac
}

failures=0
fail() {
    echo "$1" >&2
    failures=$((failures + 1))
}

files=$(git ls-files -- os text registry settings generate vorngen gui app 2>/dev/null)
[ -n "$files" ] || files=$(find os text registry settings generate vorngen gui app -type f 2>/dev/null)
for file in $files; do
    case $file in *.h | *.cpp) ;; *) continue ;; esac
    read -r rank unit <<<"$(layer_of "$file")"
    [ -n "${rank:-}" ] || continue
    while IFS= read -r line; do
        number=${line%%:*}
        text=${line#*:}
        if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
            header=${BASH_REMATCH[1]}
            read -r hrank hunit <<<"$(layer_of "$header")"
            if [ -z "${hrank:-}" ]; then
                # A header beside the file, named without its folder.
                [ -f "$(dirname "$file")/$header" ] && continue
                fail "$file:$number: includes \"$header\", which is in no layer"
            elif [ "$hunit" != "$unit" ] && [ "$hrank" -ge "$rank" ]; then
                fail "$file:$number: $unit includes \"$header\" of $hunit, which is not below it"
            fi
        elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<(Q[A-Za-z]*)\> ]]; then
            [ "$rank" -ge 6 ] && [ "$unit" != vorngen ] && continue
            fail "$file:$number: $unit includes Qt's <${BASH_REMATCH[1]}>; Qt starts at gui/"
        elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<windows\.h\> ]]; then
            [ "$unit" = os ] && continue
            fail "$file:$number: includes <windows.h>; the Windows API is os/'s"
        fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file")
done

if [ "$failures" -gt 0 ]; then
    echo "check-layers: $failures include(s) against the layers" >&2
    exit 1
fi
echo "check-layers: every include runs downward"
