#!/bin/bash
# End-to-end runs of `intro` on its real window, on a private virtual X display
# driven by simulated keys:
#   1. the whole show, in a window whose class is the desktop entry's
#      StartupWMClass and whose icon is the build's 64-pixel icon (where
#      xprop and ImageMagick's convert can be had): Down and Enter in the
#      menu (English), Up held through
#      both model phases, Esc in the final scene: "Bye !", status 0, the music
#      started and stopped, the window gone, nothing left running, and every
#      retrace wait in a later period than the one before, never early;
#   2. the window closed during the menu (which never waits): status 0, music
#      stopped, no "Bye !";
#   3. SIGTERM during the title animation: status 143; SIGINT in the menu: 130.
# The program runs from a copy in a scratch folder, beside a stand-in MMI
# that only writes down its arguments, with data files from sdl_testdata.
#
# usage: e2e_window.sh INTRO SDL_TESTDATA SDL_CLOSEWINDOW DESKTOP_ENTRY ICON_64
# Exit 77 (skipped) without Xvfb or xdotool.
set -u
. "$(dirname "$0")/../tools/xsession.sh"

intro=$1
testdata=$2
closewindow=$3
desktop_entry=$4
icon=$5

need_tools Xvfb xdotool
new_work
start_display || fail "Xvfb did not start"

mkdir "$work/show"
cp "$intro" "$work/show/intro"
"$testdata" "$work/show" || fail "cannot write the test data"
cat >"$work/show/MMI" <<EOF
#!/bin/sh
echo "\$*" >>"$work/mmi.log"
EOF
chmod +x "$work/show/MMI"

# start TAG [ARG...]: runs the show in the background, from its folder, with
# an empty log of music commands.
fresh_run() {
    rm -f "$work/mmi.log"
    run_intro "$@"
}
start() {
    local tag=$1
    shift
    start_show "$work/$tag.err" fresh_run "$work/show" "$tag" "$@" || fail "$tag: no window"
}

# finish TAG STATUS: waits (at most 10 s) for the end and checks its status.
finish() {
    local tag=$1 expected=$2 left
    end_show 10 || fail "$tag: still running"
    [ "$show_status" = "$expected" ] || fail "$tag: exit status $show_status, expected $expected"
    window_gone || fail "$tag: the window is still there"
    left=$(run_processes)
    [ -z "$left" ] || fail "$tag: left running: $(describe_processes $left)"
}

final_scene_started() { [ "$(retraces show)" -ge 310 ]; }

expect_music() {   # the start command, then the stop command, once each
    [ "$(cat "$work/mmi.log" 2>/dev/null)" = "$(printf 'saturne.MOD\n-MD STOP ENDMD')" ] ||
        fail "$1: music commands: $(cat "$work/mmi.log" 2>/dev/null)"
}

# 1. The whole show.
start show
geometry=$(timeout 5 xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')
[ "$geometry" = "960x720" ] || fail "show: window of $geometry on a 1280x1024 screen, expected 960x720"
if command -v xprop >/dev/null && command -v convert >/dev/null; then
    wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop_entry")
    [ -n "$wm_class" ] || fail "no StartupWMClass in $desktop_entry"
    class=$(timeout 5 xprop -id "$window" WM_CLASS)
    [ "$class" = "WM_CLASS(STRING) = \"$wm_class\", \"$wm_class\"" ] ||
        fail "show: the window's class is not the desktop entry's $wm_class: $class"
    # _NET_WM_ICON: width, height, then a pixel a number, 0xAARRGGBB.
    want_icon=$(convert "$icon" -depth 8 rgb:- | od -An -v -tu1 | awk '
        { for (i = 1; i <= NF; i++) v[n++] = $i }
        END { printf "64, 64"; for (i = 0; i < n; i += 3) printf ", %.0f", 4278190080 + v[i] * 65536 + v[i + 1] * 256 + v[i + 2]; print "" }')
    got_icon=$(timeout 5 xprop -id "$window" -notype 32c _NET_WM_ICON | sed 's/^_NET_WM_ICON = //')
    [ "$got_icon" = "$want_icon" ] || fail "show: the window's icon is not $icon: $(echo "$got_icon" | cut -c1-80)"
else
    echo "The window's class and icon are not checked: xprop or ImageMagick's convert is missing."
fi
press Down
press Return
key_down Up
wait_until 15 final_scene_started || fail "show: the final scene did not start"
key_up Up
press Escape
finish show 0
[ "$(cat "$work/show.out")" = "Bye !" ] || fail "show: standard output: $(cat "$work/show.out")"
expect_music show
retrace_waits_sound show >"$work/pacing.log" || fail "show: retrace waits: $(cat "$work/pacing.log")"

# 2. The window closed in the menu, as a window manager closes it.
start closed
sleep 0.5
"$closewindow" "$window" || fail "closed: could not send the close request"
finish closed 0
[ ! -s "$work/closed.out" ] || fail "closed: standard output: $(cat "$work/closed.out")"
expect_music closed

# 3. Signals: SIGTERM in the title animation, SIGINT in the menu.
start term
press Return
sleep 1
kill -TERM "$intro_pid"
finish term 143
expect_music term

start int
sleep 0.5
kill -INT "$intro_pid"
finish int 130
expect_music int

echo "PASS"
