#!/bin/bash
# Checks that the program's includes run only downward through its layers, that Qt stays
# above the core and that only a system's back end, a file named *_win.cpp in whatever
# folder, includes the Windows API's headers.
#
# The layers, lowest first; a file may include its own layer's headers and those of any
# layer below it, never one beside or above it:
#   1 os/                      the operating system's services
#   2 text/                    the user's messages and the readers' text helpers
#   3 registry/                the hive of registry keys, the accessor, the store file
#   4 settings/settingsstore   the settings store
#   5 generate/                the client files: the table, the writers, the run, the checks
#   6 vorngen/  gui/           the command-line tool; the windows' kit (Qt from here on)
#   7 settings/setup  app/about/   the settings dialog; the About box
#   8 app/                     start-up and the main window
#
# A header is found as the compiler finds it: beside the including file first, then from
# the root, whether named in quotes or in angle brackets.
#
# Usage: check-layers.sh [SOURCE_ROOT]
set -u
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root" || exit 2

folders="os text registry settings generate vorngen gui app"

# The layer of a path below the root, as "rank unit"; "0 none" for a file of a layer
# folder that no layer claims; nothing for a path outside the layer folders.
layer_of() {
    case $1 in
        os/*) echo "1 os" ;;
        text/*) echo "2 text" ;;
        registry/*) echo "3 registry" ;;
        settings/settingsstore.*) echo "4 store" ;;
        settings/setup.*) echo "7 dialog" ;;
        settings/*) echo "0 none" ;;
        generate/*) echo "5 generate" ;;
        vorngen/*) echo "6 vorngen" ;;
        gui/*) echo "6 gui" ;;
        app/about/*) echo "7 about" ;;
        app/*) echo "8 app" ;;
    esac
}

# `path` with "." and ".." taken out, relative to the root.
normalise() {
    local IFS=/ part out=()
    for part in $1; do
        case $part in
            "" | .) ;;
            ..) [ ${#out[@]} -gt 0 ] && unset 'out[${#out[@]}-1]' ;;
            *) out+=("$part") ;;
        esac
    done
    echo "${out[*]}"
}

# Headers of the Windows API, which only files named *_win.cpp include: windows.h and the
# win*.h family, the *api.h headers it is split into (fileapi.h, synchapi.h, dwmapi.h...),
# the shell's, COM's and OLE's, and the rest by name. No C, C++ or POSIX header has such
# a name.
windows_api='^(windows|win[a-z0-9_]*|[a-z0-9]+api|[a-z]+api32|commdlg|commctrl|accctrl|sddl|shlobj|shellapi|shlwapi|shobjidl|shtypes|shlguid|knownfolders|obj[a-z]+|ole[a-z0-9]*|ocidl|propidl|unknwn|ws2[a-z0-9]*|mswsock|iphlpapi|lmcons|lmerr|userenv|psapi|tlhelp32|versionhelpers|uxtheme|ntdef|ntstatus|sspi|security)\.h$'
# Headers of Qt, which starts at gui/: <QString>, <qstring.h>, and any of them under a
# module's folder (<QtCore/QString>, <QtCore/qstring.h>) or Qt's qpa/ and private/ folders.
qt_header='^((Qt[A-Za-z]*/)?Q[A-Za-z0-9_]*|(Qt[A-Za-z]*/)?q[a-z0-9_]+\.h|(Qt[A-Za-z]*/)?(qpa|private)/.+)$'

failures=0
fail() {
    echo "$1" >&2
    failures=$((failures + 1))
}

files=$(git ls-files --cached --others --exclude-standard -- $folders 2>/dev/null)
[ -n "$files" ] || files=$(find $folders -type f 2>/dev/null)
while IFS= read -r file; do
    case $file in *.h | *.hpp | *.inl | *.cpp | *.cc | *.mm) ;; *) continue ;; esac
    [ -f "$file" ] || continue
    read -r rank unit <<<"$(layer_of "$file")"
    [ -n "${rank:-}" ] || continue
    if [ "$rank" = 0 ]; then
        fail "$file: in no layer; say in tests/source/check-layers.sh which it belongs to"
        continue
    fi
    while IFS= read -r line; do
        number=${line%%:*}
        text=${line#*:}
        [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\">]+)[\"\>] ]] || continue
        quote=${BASH_REMATCH[1]}
        header=${BASH_REMATCH[2]}
        if [ "$quote" = '"' ]; then shown="\"$header\""; else shown="<$header>"; fi
        # Where the compiler finds it: beside the file (quotes only), else from the root.
        target=
        if [ "$quote" = '"' ] && [ -f "$(dirname "$file")/$header" ]; then
            target=$(normalise "$(dirname "$file")/$header")
        elif [ -f "$header" ]; then
            target=$(normalise "$header")
        else
            # Not in the tree: the Windows API, Qt, or another header of the system.
            lower=${header##*/}
            lower=${lower,,}
            if [[ $lower =~ $windows_api ]]; then
                [[ $file == *_win.cpp ]] ||
                    fail "$file:$number: includes <$header>; only *_win.cpp files include the Windows API"
                continue
            fi
            if [[ $header =~ $qt_header ]]; then
                [ "$rank" -ge 6 ] && [ "$unit" != vorngen ] ||
                    fail "$file:$number: $unit includes Qt's <$header>; Qt starts at gui/"
                continue
            fi
            [ "$quote" = '"' ] || continue  # a header of the system or a library
            target=$(normalise "$header")
        fi
        read -r hrank hunit <<<"$(layer_of "$target")"
        if [ -z "${hrank:-}" ]; then
            case $target in
                tests/* | bench/* | fuzz/*) fail "$file:$number: includes $shown, a file of the tests" ;;
                *) [ -f "$target" ] || fail "$file:$number: includes $shown, which is not there" ;;
            esac
        elif [ "$hrank" = 0 ]; then
            fail "$file:$number: includes $shown, which is in no layer"
        elif [ "$hunit" != "$unit" ] && [ "$hrank" -ge "$rank" ]; then
            fail "$file:$number: $unit includes $shown of $hunit, which is not below it"
        fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file")
done <<<"$files"

if [ "$failures" -gt 0 ]; then
    echo "check-layers: $failures finding(s) against the layers" >&2
    exit 1
fi
echo "check-layers: every include runs downward"
