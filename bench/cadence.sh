#!/bin/bash
# cadence.sh [STAGE_DIR [SECONDS]]: the cadence table (bench/cadence.cpp)
# from a window's present trace: runs the show without music in its window
# on a private virtual X display (Xvfb), Enter in the menu, then SECONDS
# (default 25: the title and most of both models) of the show paced by its
# own clock, and prints for each display rate how long each picture would
# stay on screen. STAGE_DIR defaults to build/stage beside this script's
# repository; the program is build/bench/cadence beside it. Needs Xvfb and
# xdotool.
set -u
. "$(dirname "$0")/../tools/xsession.sh"

here=$(cd "$(dirname "$0")" && pwd)
stage=$(cd "${1:-$here/../build/stage}" && pwd) || exit 2
seconds=${2:-25}
harness=$stage/../bench/cadence
[ -x "$harness" ] || { echo "cadence: no $harness" >&2; exit 2; }
[ -x "$stage/intro" ] || { echo "cadence: no $stage/intro" >&2; exit 2; }
need_tools Xvfb xdotool
new_work
start_display || fail "Xvfb did not start"
start_show "$work/cadence.err" run_intro "$stage" cadence x || fail "no window"
sleep 1
press Return
sleep "$seconds"
kill -TERM "$intro_pid"
end_show 10 || fail "the show did not end"
"$harness" "$work/cadence.trace"
