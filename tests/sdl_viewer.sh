#!/bin/bash
# The window watched with the mouse and a game controller alone, on a private
# virtual X display: clicks (xdotool) on the menu's rows and on the picture,
# and SDL's virtual controller (hw/window/sdl_virtual_pad.h) plugged in, out and in
# again. Each run is traced by the window and replayed through
# `intro-capture --keys`: every present must be the capture's, frame for frame.
#
#   1. a click on "English"; the controller plugged out and in again in the
#      title; its d-pad's Up in the first model phase (which, as the key,
#      cuts both); in the final scene a click on the picture and the stick
#      up and back (neither ends it), then B: "Bye !", status 0;
#   2. a window resized to 1100x560 (bars at the sides): a click in a bar
#      does nothing, a click where "English" is seen chooses it, a click on
#      the picture in the title cuts the model phases, Back ends the show.
# Prints, for the note, the time from the click on a row to the present that
# shows the arrow moved.
#
# usage: sdl_viewer.sh STAGE_DIR HASHES
#   HASHES: the program that lists a capture's frames as the trace's hashes
# Exit 77 (skipped) without Xvfb or xdotool.
set -u
. "$(dirname "$0")/../tools/xsession.sh"

stage=$1
hashes=$2

need_tools Xvfb xdotool
need_files "$stage" intro intro-capture fond.bmp debut.bmp
new_work
start_display || fail "Xvfb did not start"

export INTRO_VIRTUAL_PAD=$work/pad
pad() { printf '%s\n' "$@" >>"$INTRO_VIRTUAL_PAD"; }

start() {   # start TAG: the silent show, with an empty file for the controller
    run_name=$1
    : >"$INTRO_VIRTUAL_PAD"
    start_show "$work/$1.err" run_intro "$stage" "$1" x || fail "no window"
}

# What the show read, and where: the trace's K lines as bytes.
reads() { awk '$1 == "K" { print $3 }' "$work/$1.trace" | tr '\n' ' '; }
has_read() { awk -v b="$2" '$1 == "K" && $3 == b { found = 1 } END { exit !found }' "$work/$1.trace"; }
read_count() { awk -v b="$2" '$1 == "K" && $3 == b { n++ } END { print n + 0 }' "$work/$1.trace"; }

# click X Y: the left button at window coordinates X, Y.
click() { timeout 5 xdotool mousemove --window "$window" "$1" "$2" click 1 || fail "cannot click at $1,$2"; }

# replay TAG: the trace's keys through intro-capture, and its presents
# against the capture's, one by one.
replay() {
    local tag=$1 last
    awk '$1 == "K" { print $2, $3 }' "$work/$tag.trace" >"$work/$tag.keys"
    awk '$1 == "F" { print $2, $3 }' "$work/$tag.trace" >"$work/$tag.window-frames"
    last=$(tail -n1 "$work/$tag.window-frames" | cut -d' ' -f1)
    [ -n "$last" ] || fail "$tag: no present traced"
    (cd "$stage" && ./intro-capture --keys "$work/$tag.keys" --frames "$last" --out "$work/$tag-capture" -- x \
        >/dev/null) || fail "$tag: intro-capture failed"
    "$hashes" "$work/$tag-capture" >"$work/$tag.capture-frames" || fail "$tag: cannot read the capture"
    cmp -s "$work/$tag.window-frames" "$work/$tag.capture-frames" ||
        fail "$tag: the window's presents differ from the capture's from $(diff "$work/$tag.window-frames" \
            "$work/$tag.capture-frames" | head -n1)"
    echo "$tag: $last presents, each the capture's"
}

# latency TAG: from the first traced click that the show read (the one on
# the row; a click in a bar is not read) to the first render after that
# read, which shows the arrow moved, in ms.
latency() {
    awk '$1 == "C" { c = $2; armed = 1 }
         $1 == "K" && armed == 1 { armed = 2 }
         $1 == "P" && armed == 2 { printf "%.2f ms", ($2 - c) / 1e6; exit }' "$work/$1.trace"
}

menu_on_screen() { has_read "$1" 0; }
retraces_past() { [ "$(retraces "$1")" -ge "$2" ]; }
reads_of_at_least() { [ "$(read_count "$1" "$2")" -ge "$3" ]; }

# 1. Clicks on the window as it opens, and the controller.
start whole
pad attach
wait_until 10 menu_on_screen whole || fail "the menu does not read"
sleep 0.3
click 331 678   # "English": Frame pixel 110, 188 in the 960x720 picture
wait_until 5 has_read whole 28 || fail "the click on English chose nothing: $(reads whole)"
[ "$(reads whole)" = "0 80 208 28 " ] || fail "the menu read $(reads whole), not Down, its release, Enter"
pad detach attach   # plugged out and in again during the title
wait_until 15 retraces_past whole 400 || fail "phase A did not come"
pad "dpup 1"
sleep 0.3
pad "dpup 0"
wait_until 5 has_read whole 200 || fail "the d-pad did not cut the model phases: $(reads whole)"
click 480 360
pad "lefty -32768"
sleep 0.3
pad "lefty 0"
sleep 0.5
show_running || fail "a click or the stick ended the final scene"
pad "b 1"
sleep 0.3
pad "b 0"
end_show 10 || fail "the controller's B did not end the final scene: $(reads whole)"
[ "$show_status" = 0 ] || fail "exit status $show_status"
[ "$(cat "$work/whole.out")" = "Bye !" ] || fail "standard output: $(cat "$work/whole.out")"
[ "$(reads whole)" = "0 80 208 28 156 72 200 72 200 1 " ] ||
    fail "the show read $(reads whole)"
replay whole
echo "whole: from the click on the row to the present of the arrow moved: $(latency whole)"

# 2. Bars at the sides: only the picture counts, where it is seen.
start resized
pad attach
wait_until 10 menu_on_screen resized || fail "the menu does not read"
timeout 10 xdotool windowsize --sync "$window" 1100 560 || fail "cannot resize the window"
sleep 0.5
click 60 280    # the bar left of the picture, level with the rows
sleep 0.5
[ "$(reads resized)" = "0 " ] || fail "a click in the bar was read: $(reads resized)"
# The picture: 746x560 at x 177; "English" at Frame pixel 110, 188.
click 434 528
wait_until 5 has_read resized 28 || fail "the click on English chose nothing: $(reads resized)"
wait_until 10 retraces_past resized 30 || fail "the title did not come: $(retraces resized) retraces, read $(reads resized)"
click 550 300
wait_until 10 has_read resized 72 || fail "the click in the title did not cut the model phases: $(reads resized)"
sleep 0.5
pad "back 1"
sleep 0.3
pad "back 0"
end_show 10 || fail "Back did not end the final scene: $(reads resized)"
[ "$show_status" = 0 ] || fail "exit status $show_status"
[ "$(reads resized)" = "0 80 208 28 156 72 200 1 " ] || fail "the show read $(reads resized)"
replay resized
echo "resized: from the click on the row to the present of the arrow moved: $(latency resized)"

echo "PASS"
