#!/usr/bin/env bash
# Checks that vorngen(1) documents what `vorngen --help` offers: every option, in each of
# its forms (--check=, --import=, --set=), "--", and every settings value.
# Usage: check-manual.sh VORNGEN MANUAL_PAGE
set -euo pipefail

vorngen=$1
page=$2
# The page as a reader sees it, as plain text without hyphenation.
text=$(groff -k -Tutf8 -man -rLL=200n -rHY=0 -P-cbou "$page")
help=$("$vorngen" --help)

missing=0
words=$(grep -oE -- '--[a-z]+=?|(ReadFile|FileName_[A-Za-z0-9]+|WriteFile_[A-Za-z0-9]+)' \
    <<<"$help" | sort -u)
[ -n "$words" ] || { echo "FAIL: no options found in --help"; exit 1; }
for word in $words; do
    if ! grep -qF -- "$word" <<<"$text"; then
        echo "FAIL: $word is in vorngen --help but not in $(basename "$page")"
        missing=1
    fi
done
# "--" alone, where the options end: a line of its own in both.
if grep -qE '^ +-- ' <<<"$help" && ! grep -qE '^ +--( |$)' <<<"$text"; then
    echo "FAIL: -- is in vorngen --help but not in $(basename "$page")"
    missing=1
fi
version=$("$vorngen" --version | awk '{ print $2 }')
grep -qF "Vorn $version" <<<"$text" || { echo "FAIL: the page is not of Vorn $version"; missing=1; }
exit $missing
