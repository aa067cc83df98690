#!/bin/bash
# The show as a user runs it: `intro` from the stage folder, with the data
# files the build generated and the real music player MMI beside it, on a
# private virtual X display, driven by simulated keys. One run per call:
#
#   e2e_show.sh PHASE-ENDING STAGE_DIR E2E_COMPARE CLOSEWINDOW
#
# PHASE is where the run is ended: menu, title, phaseA, phaseB (French; no
# key, so each model phase runs its full length) or final (English, and Up
# held from the title on, so both model phases make no call and the final
# scene starts at the 300th retrace). ENDING is how: close (the window manager's close request),
# sigint, sigterm, or cut: in phaseA, Esc first (which must change nothing
# there), then Up, then Esc; in phaseB, Up, then Esc. A cut run can only end
# if Up took the show on to the final scene, where Esc ends it.
#
# Checked after every run: the exit status (0 closed, 130 SIGINT, 143
# SIGTERM, 0 and "Bye !" after Esc), the end within 5 s, the music player
# started and gone, no process of the run left, and from the retrace log the
# phase the run really ended in (title: retrace waits 1..299; phaseA:
# 301..899; phaseB: 901..1499). Just before a close or a signal the window
# must show one of the frames that intro-capture draws for that phase (the
# screenshot is compared with each). menu-close also compares screenshots of the
# window with intro-capture's frames of the same menu states: as opened, after
# Down, and after Up in a window resized to 1100x560 (black bars at the sides).
#
# The music player keeps its record in a private XDG_RUNTIME_DIR and plays
# through SDL's disk audio driver into /dev/null. Exit 77 (skipped) without
# Xvfb, xdotool or ImageMagick's import.
set -u
. "$(dirname "$0")/../tools/xsession.sh"

scenario=$1
stage=$2
compare=$3
closewindow=$4
phase=${scenario%-*}
ending=${scenario##*-}

run_name=$scenario
need_tools Xvfb xdotool import
need_files "$stage" intro intro-capture MMI fond.bmp debut.bmp saturne.MOD
new_work

# shot NAME FRAME: the window's picture against intro-capture's FRAME.
shot() {
    sleep 0.4
    timeout 10 import -window "$window" "$work/$1.png" || fail "no screenshot $1"
    "$compare" "$work/$1.png" "$work/capture/$2" || fail "screenshot $1 differs from capture frame $2"
}

# Every frame that the window may show when the run is ended, as
# intro-capture presents them: Enter at once, then the title (presents
# 3..302), phase A (304..903), phase B (904..1503); for the final scene,
# English (Down, then Enter: one present more) and Up from the title on,
# so the final scene starts at present 305.
scene_frames() {
    local keys="0 0x1C" from=$1 to=$2
    [ "$phase" = final ] && keys="0 0x50
2 0x1C
10 0x48"
    printf '%s\n' "$keys" >"$work/scene-keys"
    (cd "$stage" && ./intro-capture --keys "$work/scene-keys" --from "$from" --frames "$to" \
        --out "$work/scene" -- x >/dev/null) || fail "intro-capture failed"
}
if [ "$ending" != cut ]; then
    case "$phase" in
        title) scene_frames 3 302 ;;
        phaseA) scene_frames 304 903 ;;
        phaseB) scene_frames 904 1503 ;;
        final) scene_frames 305 1004 ;;
    esac
fi

start_display || fail "Xvfb did not start"
start_show "$work/show.err" run_intro "$stage" show || fail "no window"

# The player the show started: the live process named in its record.
find_player || fail "the music player is not playing"

# The menu as intro-capture shows it: present 1 as opened, present 2 after Down.
printf '0 0x50\n' >"$work/keys"
(cd "$stage" && ./intro-capture --keys "$work/keys" --frames 2 --out "$work/capture" -- x >/dev/null) ||
    fail "intro-capture failed"

# Keys count only once the menu reads them: wait until it is on screen.
# Bounded in time as a whole, so that a slow or stuck X server fails the run
# with a message well inside the test's own time limit.
wait_until 30 window_shows menu "$work/capture/000001.png" ||
    fail "the menu did not come on screen: $(cat "$work/menu.log")"

if [ "$phase" = menu ] && [ "$ending" = close ]; then
    shot opened 000001.png
    press Down
    shot down 000002.png
    timeout 10 xdotool windowsize --sync "$window" 1100 560 || fail "cannot resize the window"
    press Up
    shot up-resized 000001.png
fi

if [ "$phase" != menu ]; then
    [ "$phase" = final ] && press Down
    press Return
    clock_start
fi
case "$phase" in
    title) sleep_until 1.5 ;;
    phaseA) sleep_until 6.5 ;;
    phaseB) sleep_until 15 ;;
    final)
        sleep_until 2
        key_down Up
        sleep_until 6.5
        ;;
esac

# What the window shows just before the end, judged once the run is over.
# Three grabs in a row: a grab that falls while the window is being redrawn
# (on a loaded machine, now and then) holds parts of two pictures.
if [ -d "$work/scene" ]; then
    for grab in 1 2 3; do
        timeout 10 import -window "$window" "$work/before-end-$grab.png" || fail "no screenshot"
    done
fi

expected_output=
case "$ending" in
    close)
        status=0
        "$closewindow" "$window" || fail "could not send the close request"
        ;;
    sigint)
        status=130
        kill -INT "$intro_pid"
        ;;
    sigterm)
        status=143
        kill -TERM "$intro_pid"
        ;;
    cut)
        status=0
        expected_output="Bye !"
        if [ "$phase" = phaseA ]; then
            press Escape
            sleep 1
            show_running || fail "Esc ended the show in the first model phase"
        fi
        press Up
        sleep 0.5
        press Escape
        ;;
    *) fail "unknown ending $ending" ;;
esac

end_show 5 || fail "still running 5 s after the $ending"
[ "$phase" = final ] && key_up Up

[ "$show_status" = "$status" ] || fail "exit status $show_status, expected $status"
[ "$(cat "$work/show.out")" = "$expected_output" ] ||
    fail "standard output: '$(cat "$work/show.out")', expected '$expected_output'"
window_gone || fail "the window is still there"
alive "$player" && fail "the music player $player is still playing"
left=$(run_processes)
[ -z "$left" ] || fail "left running: $(describe_processes $left)"

waits=$(retraces show)
case "$phase" in
    menu) low=0 high=0 ;;
    title) low=1 high=299 ;;
    phaseA) low=301 high=899 ;;
    phaseB) low=901 high=1499 ;;
    final) low=301 high=1000000 ;;
esac
[ "$waits" -ge "$low" ] && [ "$waits" -le "$high" ] ||
    fail "ended after $waits retrace waits, not in the $phase ($low..$high)"

if [ -d "$work/scene" ]; then
    shown=no
    for grab in 1 2 3; do
        "$compare" "$work/before-end-$grab.png" "$work/scene"/*.png && { shown=yes; break; }
    done
    [ "$shown" = yes ] || fail "the window did not show a frame of the $phase as intro-capture draws it"
fi

echo "PASS ($scenario): status $show_status after $waits retrace waits"
