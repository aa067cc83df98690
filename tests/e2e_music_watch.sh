#!/bin/bash
# The music ends with the show that started it, however the show ends: `intro`
# from the stage folder with the real music player MMI, on a private virtual X
# display. One run per call:
#
#   e2e_music_watch.sh RUN STAGE_DIR
#
#   sigkill     intro killed with SIGKILL in the title animation, so it never
#               sends the stop: its player is gone within 5 s, its record too.
#   xserver     the X server killed under intro in the title: intro ends (its
#               X connection is broken) and its player is gone within 5 s.
#   two-shows   a second intro started while the first plays takes the music
#               over; the first ended by SIGTERM (which sends the stop) leaves
#               the second one's player playing; the second killed with
#               SIGKILL, its player is gone within 5 s.
#
# After every run no process of it is left. The player keeps its record in a
# private XDG_RUNTIME_DIR and plays through SDL's disk audio driver into
# /dev/null. Exit 77 (skipped) without Xvfb or xdotool.
set -u
. "$(dirname "$0")/../tools/xsession.sh"

run=$1
stage=$2

for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
for file in intro MMI fond.bmp saturne.MOD; do
    [ -e "$stage/$file" ] || { echo "FAIL: $stage/$file is missing"; exit 1; }
done

work=$(mktemp -d)
xdg=$work/xdg
mkdir -m 700 "$xdg"
record=$xdg/mmi/player.lock
xvfb_pid=
intro_pid=
cleanup() {
    local p
    for p in $(run_processes); do kill -KILL "$p" 2>/dev/null; done
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    [ -n "${KEEP_E2E:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL ($run): $*"
    local f
    for f in "$work"/*.out "$work"/*.err; do
        [ -s "$f" ] && { echo "--- $(basename "$f")"; cat "$f"; }
    done
    exit 1
}

# Processes of this run: everything that inherited its private XDG_RUNTIME_DIR.
run_processes() {
    local p
    for p in /proc/[0-9]*; do
        [ "${p#/proc/}" = "$$" ] && continue
        tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -qxF "XDG_RUNTIME_DIR=$xdg" && echo "${p#/proc/}"
    done
}

# alive PID: the process exists and has not ended (an ended process may wait
# a moment for whoever reaps it).
alive() {
    local state
    state=$(awk '{ sub(/^.*\) /, ""); print $1 }' "/proc/$1/stat" 2>/dev/null)
    [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

# player [NOT]: waits (at most 5 s) for the record to name a live player
# other than NOT, and prints its pid.
player() {
    local pid
    for _ in $(seq 100); do
        pid=$(head -n1 "$record" 2>/dev/null)
        [ -n "$pid" ] && [ "$pid" != "${1:-}" ] && alive "$pid" && { echo "$pid"; return 0; }
        sleep 0.05
    done
    return 1
}

# gone_within_5s PID: polls, for at most 5 s, until PID has ended.
gone_within_5s() {
    for _ in $(seq 100); do
        alive "$1" || return 0
        sleep 0.05
    done
    return 1
}

retraces() { grep -c '^V' "$work/$1.trace" 2>/dev/null; }

# show TAG: runs intro from the stage folder; it must end by exec'ing it.
show() {
    cd "$stage" && exec env XDG_RUNTIME_DIR="$xdg" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        INTRO_TRACE_VBL="$work/$1.trace" ./intro >"$work/$1.out" 2>"$work/$1.err"
}

# into_the_title TAG: Enter until the show waits for retraces, which only the
# title animation does after the menu; fails after 15 s.
into_the_title() {
    for _ in $(seq 30); do
        [ "$(retraces "$1")" -ge 20 ] && return 0
        timeout 5 xdotool keydown Return
        sleep 0.15
        timeout 5 xdotool keyup Return
        sleep 0.35
    done
    fail "$1: the title animation did not start"
}

# ended_within_5s PID TAG: the show has ended, and is reaped.
ended_within_5s() {
    gone_within_5s "$1" || fail "$2: still running 5 s after its end was caused"
    wait "$1" 2>/dev/null
}

start_display "$work" || fail "Xvfb did not start"

case "$run" in
    sigkill)
        start_show "$work/show.err" show show || fail "no window"
        played=$(player) || fail "the music player is not playing"
        into_the_title show
        kill -KILL "$intro_pid"
        ended_within_5s "$intro_pid" show
        [ "$(retraces show)" -lt 300 ] || fail "killed after the title, at retrace $(retraces show)"
        intro_pid=
        gone_within_5s "$played" || fail "the player $played plays on 5 s after the show was killed"
        [ ! -e "$record" ] || fail "the player's record is still there: $(cat "$record")"
        ;;
    xserver)
        start_show "$work/show.err" show show || fail "no window"
        played=$(player) || fail "the music player is not playing"
        into_the_title show
        kill -KILL "$xvfb_pid"
        wait "$xvfb_pid" 2>/dev/null
        xvfb_pid=
        ended_within_5s "$intro_pid" show
        intro_pid=
        gone_within_5s "$played" || fail "the player $played plays on 5 s after the show lost its X server"
        [ ! -e "$record" ] || fail "the player's record is still there: $(cat "$record")"
        ;;
    two-shows)
        start_show "$work/first.err" show first || fail "no window"
        firsts=$(player) || fail "the first show's player is not playing"
        show second &
        second_pid=$!
        seconds=$(player "$firsts") || fail "the second show did not take the music over"
        gone_within_5s "$firsts" || fail "the first show's player $firsts plays on beside the second's"
        kill -TERM "$intro_pid"
        ended_within_5s "$intro_pid" first
        intro_pid=
        sleep 0.5
        alive "$seconds" || fail "the first show's end silenced the second show's player"
        [ "$(head -n1 "$record" 2>/dev/null)" = "$seconds" ] || fail "the record no longer names the second player"
        kill -KILL "$second_pid"
        ended_within_5s "$second_pid" second
        gone_within_5s "$seconds" || fail "the player $seconds plays on 5 s after the second show was killed"
        ;;
    *) fail "unknown run $run" ;;
esac

sleep 0.2
left=$(run_processes)
[ -z "$left" ] || fail "left running: $(for p in $left; do tr '\0' ' ' <"/proc/$p/cmdline"; echo; done)"
echo "PASS ($run)"
