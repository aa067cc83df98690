#!/bin/bash
# The tables the show derives from sin, cos, atan and sqrt come out the same
# on Windows: show_maths (this build) and show_maths_windows.exe (the same sources
# for Windows, run under Wine) print the same checksums. How many of the
# functions' own results differ between the two C libraries is said too:
# those differences are allowed as long as no table changes.
#
# usage: windows_maths.sh SHOW_MATHS SHOW_MATHS_WINDOWS WINE_PREFIX
# Exit 77 (skipped) without mingw-w64 (SHOW_MATHS_WINDOWS empty) or Wine.
set -u
. "$(dirname "$0")/../tools/xsession.sh"
. "$(dirname "$0")/../tools/winesession.sh"

native=$1 exe=$2 prefix=$3

[ -n "$exe" ] || { echo "SKIP: x86_64-w64-mingw32-g++-posix (mingw-w64) is not installed"; exit 77; }
need_wine
new_work
wine_prefix "$prefix"

"$native" >"$work/linux.txt" || fail "show_maths failed"
timeout 120 wine "$exe" >"$work/windows.raw" 2>"$work/windows.err" || fail "show_maths_windows.exe failed"
tr -d '\r' <"$work/windows.raw" >"$work/windows.txt"
"$native" --values >"$work/linux-values.txt" || fail "show_maths --values failed"
timeout 120 wine "$exe" --values 2>>"$work/windows.err" | tr -d '\r' >"$work/windows-values.txt"
[ "$(wc -l <"$work/linux-values.txt")" -eq "$(wc -l <"$work/windows-values.txt")" ] ||
    fail "the two programs list different arguments"
for function in sin cos atan sqrt; do
    differ=$(paste -d ' ' "$work/linux-values.txt" "$work/windows-values.txt" |
        awk -v f="$function" '$1 == f { n++; if ($3 != $6) d++ } END { printf "%d of %d", d, n }')
    echo "$function: results that differ between the two C libraries: $differ"
done
diff "$work/linux.txt" "$work/windows.txt" >"$work/tables.log" 2>&1 || fail "a table the show derives differs"
cat "$work/linux.txt"
echo "every table the same on both"
exit 0
