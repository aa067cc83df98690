#!/bin/bash
# MMI.exe under Wine, from the Windows build's folder as a user unpacks it:
# the cases of tests/mmi_windows_tests.cpp (a start returns at once and its
# player plays, a second start replaces it, a stop ends it, the player of a
# killed show ends within a second, a stop from one show leaves the music of
# another, a stranger's pid in MMI_SHOW_PID is ignored, files it cannot play
# are refused). The module lies in a folder named "Café Документы", so that
# the path goes through the program as UTF-8 and reaches Windows wide.
#
# usage: windows_mmi.sh WINDOWS_DIR TESTS_EXE STAGE_DIR WINE_PREFIX
# Exit 77 (skipped) without Wine, or without the test program (which the
# Linux build makes only where mingw-w64's compiler is installed).
set -u
. "$(dirname "$0")/../tools/xsession.sh"
. "$(dirname "$0")/../tools/winesession.sh"

windows=$1 tests=$2 stage=$3 prefix=$4

need_wine
if [ ! -x "$tests" ]; then
    echo "SKIP: $tests was not built (x86_64-w64-mingw32-g++-posix is missing)"
    exit 77
fi
need_files "$windows" MMI.exe
need_files "$stage" saturne.MOD
new_work
wine_prefix "$prefix"

folder="$work/Café Документы"
mkdir -p "$folder" "$work/scratch"
cp "$stage/saturne.MOD" "$folder/tune.mod"
# Wine's own messages (a missing sound card, say) go to the Unix standard
# error of every process it starts, the detached player's too: into a file,
# so that nothing waits for that stream to close.
timeout 120 wine "$tests" "$(winepath -w "$windows/MMI.exe")" "$(winepath -w "$folder/tune.mod")" \
    "$(winepath -w "$work/scratch")" >"$work/cases.out" 2>"$work/wine.err"
status=$?
cat "$work/cases.out"
[ "$status" -eq 0 ] || fail "MMI.exe: $(grep -c '^FAIL' "$work/cases.out") case(s) failed (status $status)"
exit 0
