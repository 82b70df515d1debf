#!/usr/bin/env bash
# Validates AppStream metainfo with every check the validator has, pedantic ones included
# and those that need the network left out, and fails on any finding but the ones accepted
# below. appstreamcli's own status passes a file with info and pedantic findings; here each
# of them counts. Usage: check-metainfo.sh METAINFO
set -uo pipefail

# Accepted, each for its reason:
#   cid-contains-uppercase-letter (pedantic)  The ID org.mirtland.Vorn is also the name of
#       the desktop entry, which the program gives Qt as its desktop file name (the window's
#       app ID under Wayland), and of the icon. AppStream allows capitals and only prefers
#       lower case; renaming all of them would break the match for installed desktops.
accepted=(cid-contains-uppercase-letter)

output=$(appstreamcli validate --pedantic --no-net "$1" 2>&1)
status=$?
printf '%s\n' "$output"
if [ "$status" -ne 0 ]; then
    echo "FAIL: appstreamcli validate ended with status $status"
    exit 1
fi

# Finding lines read "<severity>: <component>[:<line>]: <tag> [<hint>]".
failed=0
while read -r severity location tag rest; do
    [ -n "$severity" ] || continue
    if [[ " ${accepted[*]} " == *" $tag "* ]]; then
        echo "accepted: $tag"
    else
        echo "FAIL: $severity $tag at $location $rest"
        failed=1
    fi
done < <(grep -E '^[EWIP]: ' <<<"$output" || true)
exit "$failed"
