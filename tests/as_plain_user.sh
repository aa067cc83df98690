#!/bin/bash
# as_plain_user.sh COMMAND...: runs COMMAND as the user nobody, for a test
# whose faults differ for a user who is not root. Exit 77 (skipped) when not
# run by root, without setpriv, or where nobody cannot reach the files the
# command names (a build under a private home folder).
set -u
[ "$(id -u)" = 0 ] || { echo "SKIPPED: run by a plain user already"; exit 77; }
command -v setpriv >/dev/null || { echo "SKIPPED: setpriv is not installed"; exit 77; }
as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp TMPDIR=/tmp)
for arg in "$@"; do
    if [ -e "$arg" ] && ! "${as_nobody[@]}" test -r "$arg"; then
        echo "SKIPPED: nobody cannot read $arg"
        exit 77
    fi
done
exec "${as_nobody[@]}" "$@"
