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

run_name=$run
need_tools Xvfb xdotool
need_files "$stage" intro MMI fond.bmp saturne.MOD
new_work
record=$xdg/mmi/player.lock

gone_within_5s() { wait_until 5 gone "$1"; }
in_the_title() { [ "$(retraces "$1")" -ge 20 ]; }

# into_the_title TAG: Enter until the show waits for retraces, which after
# the menu only the title animation does; fails after 15 s.
into_the_title() {
    local round
    for round in $(seq 30); do
        in_the_title "$1" && return 0
        press Return
        sleep 0.25
    done
    fail "$1: the title animation did not start"
}

# in_the_title_with_music: the show started as "show", its player in played,
# and the show taken into the title.
in_the_title_with_music() {
    start_show "$work/show.err" run_intro "$stage" show || fail "no window"
    find_player || fail "the music player is not playing"
    played=$player
    into_the_title show
}

start_display || fail "Xvfb did not start"

case "$run" in
    sigkill)
        in_the_title_with_music
        kill -KILL "$intro_pid"
        end_show 5 || fail "still running 5 s after SIGKILL"
        [ "$(retraces show)" -lt 300 ] || fail "killed after the title, at retrace $(retraces show)"
        gone_within_5s "$played" || fail "the player $played plays on 5 s after the show was killed"
        [ ! -e "$record" ] || fail "the player's record is still there: $(cat "$record")"
        ;;
    xserver)
        in_the_title_with_music
        kill -KILL "$xvfb_pid"
        wait "$xvfb_pid" 2>/dev/null
        xvfb_pid=
        end_show 5 || fail "still running 5 s after its X server was killed"
        gone_within_5s "$played" || fail "the player $played plays on 5 s after the show lost its X server"
        [ ! -e "$record" ] || fail "the player's record is still there: $(cat "$record")"
        ;;
    two-shows)
        start_show "$work/first.err" run_intro "$stage" first || fail "no window"
        find_player || fail "the first show's player is not playing"
        firsts=$player
        run_intro "$stage" second &
        second_pid=$!
        find_player "$firsts" || fail "the second show did not take the music over"
        seconds=$player
        gone_within_5s "$firsts" || fail "the first show's player $firsts plays on beside the second's"
        kill -TERM "$intro_pid"
        end_show 5 || fail "the first show still runs 5 s after SIGTERM"
        [ "$show_status" = 143 ] || fail "the first show ended with status $show_status, expected 143"
        sleep 0.5
        alive "$seconds" || fail "the first show's end silenced the second show's player"
        [ "$(head -n1 "$record" 2>/dev/null)" = "$seconds" ] || fail "the record no longer names the second player"
        kill -KILL "$second_pid"
        intro_pid=$second_pid
        end_show 5 || fail "the second show still runs 5 s after SIGKILL"
        gone_within_5s "$seconds" || fail "the player $seconds plays on 5 s after the second show was killed"
        ;;
    *) fail "unknown run $run" ;;
esac

no_processes() { [ -z "$(run_processes)" ]; }
wait_until 2 no_processes || fail "left running: $(describe_processes $(run_processes))"
echo "PASS ($run)"
