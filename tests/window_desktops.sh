#!/bin/bash
# The window on the desktops a user has: a bare X server (Xvfb), X with a
# window manager (openbox on Xvfb), and native Wayland (sway's headless
# compositor, found by SDL itself: no DISPLAY, no SDL_VIDEODRIVER). One run
# per call:
#
#   window_desktops.sh DESKTOP RUN STAGE_DIR E2E_COMPARE
#
# DESKTOP  x, x-openbox or sway
# RUN
#   show    the show as a user runs it, without music: the menu as opened is
#           intro-capture's first present; F12 there writes a picture into
#           XDG_PICTURES_DIR byte for byte the capture's, and names it; Enter,
#           Up held until the final scene, Esc: "Bye !", status 0, the window
#           gone, nothing of the show left running
#   states  the menu whole and at 4:3, black bars around it, in each state of
#           the window: as opened, resized to 1100x560, fullscreen by
#           Alt+Enter (the window's inside the 1280x1024 screen), and after
#           Alt+Enter again (1100x560 as before); then SIGTERM ends it (143)
#
# sway runs as a plain user (tests/as_plain_user.sh when this runs as root).
# Exit 77 (skipped), saying why, where the desktop's programs are missing or
# cannot run here, or that user cannot read the files named.
set -u
here=$(dirname "$0")
desktop=$1
run=$2
stage=$3
compare=$4

if [ "$desktop" = sway ] && [ "$(id -u)" = 0 ]; then
    exec bash "$here/as_plain_user.sh" bash "$0" "$@"
fi

. "$here/../tools/xsession.sh"
run_name="$desktop $run"
case "$desktop" in
    x) need_tools Xvfb xdotool import ;;
    x-openbox) need_tools Xvfb xdotool import xprop openbox ;;
    sway) . "$here/../tools/swaysession.sh" ;;
    *) fail "unknown desktop $desktop" ;;
esac
need_files "$stage" intro intro-capture fond.bmp
new_work

case "$desktop" in
    x) start_display || fail "Xvfb did not start" ;;
    x-openbox)
        start_display || fail "Xvfb did not start"
        start_window_manager || fail "openbox did not start: $(cat "$work/wm.log")"
        ;;
    sway)
        if ! start_display; then
            echo "SKIPPED: sway does not start here: $(tail -n 3 "$work/sway.log")"
            exit 77
        fi
        ;;
esac

# What intro-capture shows first: the menu as opened (no music: one argument).
(cd "$stage" && ./intro-capture --frames 1 --out "$work/capture" -- x >/dev/null) || fail "intro-capture failed"
menu=$work/capture/000001.png

final_scene_started() { [ "$(retraces show)" -ge 310 ]; }
screenshot_said() { grep -q '^intro: screenshot written to ' "$work/show.err" 2>/dev/null; }

# state NAME SIZE: waits for the window's inside to be SIZE (any, if empty)
# and to show the menu whole at 4:3.
in_state() { { [ -z "$2" ] || [ "$(window_size)" = "$2" ]; } && window_shows "$1" "$menu"; }
state() {
    wait_until 15 in_state "$1" "$2" ||
        fail "$1: a window of $(window_size)${2:+ (expected $2)} that does not show the menu whole at 4:3: $(cat "$work/$1.log")"
    sizes="$sizes $1 $(window_size)"
}

mkdir "$work/pictures"
XDG_PICTURES_DIR=$work/pictures start_show "$work/show.err" run_intro "$stage" show x || fail "no window"
sizes=
state opened ""
case "$run" in
    show)
        press F12
        wait_until 5 screenshot_said || fail "F12: the show did not say it wrote a screenshot"
        shot=$(sed -n 's/^intro: screenshot written to //p' "$work/show.err")
        [ "${shot%/*}" = "$work/pictures" ] || fail "F12: the screenshot went to $shot"
        cmp -s "$shot" "$menu" || fail "F12: $shot is not intro-capture's picture of the menu"
        press Return
        key_down Up
        wait_until 20 final_scene_started || fail "the final scene did not start"
        key_up Up
        press Escape
        end_show 10 || fail "still running 10 s after Esc"
        [ "$show_status" = 0 ] || fail "exit status $show_status after Esc"
        [ "$(cat "$work/show.out")" = "Bye !" ] || fail "standard output: $(cat "$work/show.out")"
        ;;
    states)
        resize_window 1100 560 || fail "cannot resize the window"
        state resized 1100x560
        press alt+Return
        state fullscreen 1280x1024
        press alt+Return
        state windowed 1100x560
        kill -TERM "$intro_pid"
        end_show 5 || fail "still running 5 s after SIGTERM"
        [ "$show_status" = 143 ] || fail "exit status $show_status after SIGTERM"
        ;;
    *) fail "unknown run $run" ;;
esac
wait_until 5 window_gone || fail "the window is still there"
left=$(run_processes)
[ -z "$left" ] || fail "left running: $(describe_processes $left)"
echo "PASS ($desktop $run):$sizes"
