#!/usr/bin/env bash
# vorngen.exe's messages on a console of Windows, and in a pipe, under Wine.
#
# Wine gives a program a real console when it starts on a terminal: script(1) makes one, a
# pseudo-terminal, and vorn_console_capture.exe runs vorngen.exe on a fresh screen buffer of
# that console, with the console's output code page as "chcp" sets it, and reads back the
# characters the buffer holds. They must be the message's own, whatever the code page: the
# program's Japanese text (UTF-8) and a file name in the ANSI code page both. Piped, the
# same output must stay the bytes it is: UTF-8 for the program's text, the ANSI code page's
# bytes for the name.
#
#   console-output.sh WINE_RUN CAPTURE_EXE VORNGEN_EXE WORK_DIR ANSI_CODE_PAGE
#
# ANSI_CODE_PAGE is the prefix's (1252, or 932 in a Japanese locale): it chooses the file
# name, one that code page has.
set -euo pipefail

wine_run=$1
capture=$2
vorngen=$3
work=$4
acp=$5

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# The runs on a terminal, each in a session of its own; whatever is left of one when this
# script ends (a run stuck past its timeout) is ended with it. script(1) dies with this
# script, and the hang-up of its terminal ends what runs on it.
sessions=()
cleanup() {
    local s
    for s in "${sessions[@]}"; do kill -KILL -- "-$s" 2>/dev/null || true; done
}
trap cleanup EXIT

rm -rf "$work"
mkdir -p "$work"
cd "$work"

case $acp in
    1252) name=café.txt ;;                  # é is 0xE9 in code page 1252
    932) name=日本.txt ;;                   # 0x93 0xFA 0x96 0x7B in Shift-JIS
    *) echo "console-output.sh: no file name for code page $acp" >&2; exit 2 ;;
esac
ansi_name=$(printf '%s' "$name" | iconv -f UTF-8 -t "CP$acp")
printf '192.168.1.255\r\nx\r\n' >"$name"

# The output of each case: its arguments, and what it prints (on standard error for the
# first, standard output for the second) as text.
# (An empty name: its reason, on the second line, holds no text of the system's, which
# differs between locales.)
missing_args=(--import '')
missing_text=$'vorngen: ﾌｧｲﾙ  は開けません\nvorngen: ファイル名が設定されていません'
check_args=(--check "$name")
check_text="$name:2: \"x\": a letter 'x' in the first number"

# vorngen.exe as the Windows program that starts it names it.
vorngen_windows=Z:${vorngen//\//\\}

# ARGS... on the console, its output code page CODE_PAGE (0: the console's own); the
# characters the console shows are in the file shown.txt, the exit status in
# console_status.
on_console() {
    local code_page=$1 command
    shift
    command=$(printf '%q ' timeout 120 "$wine_run" "$capture" "$code_page" shown.txt \
        "$vorngen_windows" "$@")
    rm -f shown.txt
    setsid setpriv --pdeathsig KILL script -q -e -c "$command" /dev/null </dev/null >/dev/null &
    sessions+=($!)
    console_status=0
    wait $! || console_status=$?
}

expect_shown() {
    local what=$1 status=$2 expected=$3
    [ "$console_status" = "$status" ] ||
        fail "$what: exit status $console_status on the console, not $status"
    if [ ! -f shown.txt ]; then
        fail "$what: nothing read back from the console"
    elif [ "$(cat shown.txt)" != "$expected" ]; then
        fail "$what: the console shows"
        sed 's/^/    /' shown.txt >&2
        echo "  instead of" >&2
        echo "    $expected" >&2
    fi
}

# The console: the default code page (437 in the default locale, 932 in a Japanese one),
# Shift-JIS as "chcp 932" sets it, and UTF-8 ("chcp 65001").
for code_page in 0 932 65001; do
    on_console "$code_page" "${missing_args[@]}"
    expect_shown "vorngen ${missing_args[*]}, code page $code_page" 2 "$missing_text"
    on_console "$code_page" "${check_args[@]}"
    expect_shown "vorngen ${check_args[*]}, code page $code_page" 1 "$check_text"
done

# A pipe: the bytes as they are, the ANSI code page's in the name; the C library's text
# mode ends each line with CR LF.
expect_bytes() {
    local what=$1 file=$2 expected=$3
    if ! cmp -s "$file" <(printf '%s\n' "$expected" | sed 's/$/\r/'); then
        fail "$what: piped, the output is not the bytes it was"
        od -c "$file" | sed 's/^/    /' >&2
    fi
}
status=0
"$wine_run" "$vorngen" "${missing_args[@]}" </dev/null >piped.out 2>piped.err || status=$?
[ "$status" = 2 ] || fail "vorngen ${missing_args[*]}: exit status $status, not 2"
expect_bytes "vorngen ${missing_args[*]}" piped.err "$missing_text"
status=0
"$wine_run" "$vorngen" "${check_args[@]}" </dev/null >piped.out 2>piped.err || status=$?
[ "$status" = 1 ] || fail "vorngen ${check_args[*]}: exit status $status, not 1"
expect_bytes "vorngen ${check_args[*]}" piped.out \
    "$ansi_name:2: \"x\": a letter 'x' in the first number"

if [ "$failures" -gt 0 ]; then
    echo "console-output.sh: $failures failure(s)" >&2
    exit 1
fi
echo "console-output.sh: the console shows the characters, a pipe takes the bytes"
