#!/bin/bash
# MMI's player process is in MMI alone: MMI holds its functions, and each
# other program given holds none of them (checked by their symbols with nm).
#   player_symbols.sh MMI PROGRAM...
set -u
if ! command -v nm >/dev/null; then
    echo "SKIPPED: nm (binutils) is not installed"
    exit 77
fi
mmi=$1
shift
# The player process's entry points and everything in its namespace.
pattern='mmi::|StartPlayer|StopPlayer|ShowOfThisCommand|RunPlayerIfAsked|PlayerRecordPlace'
if ! nm -C "$mmi" | grep -qE 'mmi::StartPlayer'; then
    echo "FAIL: $mmi does not hold the player process (mmi::StartPlayer): the check would prove nothing"
    exit 1
fi
status=0
for program in "$@"; do
    found=$(nm -C "$program" | grep -E "$pattern")
    if [ -n "$found" ]; then
        echo "FAIL: $program holds the player process's code:"
        echo "$found" | head -5
        status=1
    else
        echo "ok: $program holds none of the player process's code"
    fi
done
exit $status
