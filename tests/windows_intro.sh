#!/bin/bash
# intro.exe under Wine, in its window on a private virtual X display driven
# by simulated keys, from a copy of the Windows zip's folder:
#   1. the whole show: F12 in the menu writes the capture's first frame, byte
#      for byte, into the Pictures folder; Down and Enter (English), Up held
#      through both model phases, Esc in the final scene: "Bye !", status 0,
#      the music started and stopped, the window gone; every retrace wait in
#      a later period than the one before, never early, and the title
#      animation at least 300 periods long;
#   2. the window closed during the menu, with the real music player: status
#      0, no "Bye !", and the player ends too;
#   3. a data file missing: "Erreur fichier.", status 1, the music stopped;
#   4. started from another folder, it finds its own data files: the menu
#      on screen, and closing ends it.
# Runs 1 and 3 put a stand-in music player beside the show (MMI.bat, which
# the command interpreter finds when there is no MMI.exe), which only writes
# down its arguments.
# In run 1 the window also carries intro.exe's own icon: its 32 x 32 picture,
# as the window manager is given it, is the icon tool's.
#
# usage: windows_intro.sh WINDOWS_DIR INTRO_CAPTURE STAGE_DIR SDL_CLOSEWINDOW WINE_PREFIX ICON_32_PNG
# Exit 77 (skipped) without Wine, Xvfb, xdotool, xprop or ImageMagick.
set -u
. "$(dirname "$0")/../tools/xsession.sh"
. "$(dirname "$0")/../tools/winesession.sh"

windows=$1 capture=$2 stage=$3 closewindow=$4 prefix=$5 icon=$6

need_wine
need_tools Xvfb xdotool xprop convert
need_files "$windows" intro.exe MMI.exe SDL2.dll fond.bmp
new_work
start_display || fail "Xvfb did not start"
wine_prefix "$prefix"

# The menu as the capture draws it, from the same data files.
(cd "$stage" && "$capture" --frames 1 --out "$work/capture" -- x >/dev/null) || fail "no frame captured"

cp -r "$windows" "$work/show"
cp -r "$windows" "$work/stand-in"
rm "$work/stand-in/MMI.exe"
printf '@echo %%*>>"%%~dp0mmi.log"\r\n' >"$work/stand-in/MMI.bat"

start() {   # start TAG DIR [ARG...]: the show from DIR
    local tag=$1 dir=$2
    shift 2
    rm -f "$work/stand-in/mmi.log"
    start_show "$work/$tag.err" run_wine "$dir" "$tag" intro.exe "$@" || fail "$tag: no window"
}
# start_from TAG FOLDER PROGRAM [ARG...]: the show PROGRAM, from FOLDER
start_from() {
    local tag=$1 dir=$2
    shift 2
    start_show "$work/$tag.err" run_wine "$dir" "$tag" "$@" || fail "$tag: no window"
}

finish() {   # finish TAG STATUS: waits (at most 15 s) for the end, checks it
    local tag=$1 expected=$2
    end_show 15 || fail "$tag: still running"
    [ "$show_status" = "$expected" ] || fail "$tag: exit status $show_status, expected $expected"
    window_gone || fail "$tag: the window is still there"
}

expect_music() {   # the start command, then the stop command, once each
    [ "$(tr -d '\r' <"$work/stand-in/mmi.log" 2>/dev/null)" = "$(printf 'saturne.MOD\n-MD STOP ENDMD')" ] ||
        fail "$1: music commands: $(cat "$work/stand-in/mmi.log" 2>/dev/null)"
}

# F12's file: a saturne-*.png in the Pictures folder newer than the press,
# wherever Wine keeps it (in the prefix, or its user folder linked into HOME).
screenshot() {
    shot=$(find -L "$WINEPREFIX/drive_c/users" "$HOME" -name 'saturne-*.png' -newer "$work/$1.f12" 2>/dev/null | head -n1)
    [ -n "$shot" ]
}
# The menu's first present is on screen once the second has begun; a
# picture is whole once the show has said where it wrote it.
menu_drawn() { [ "$(grep -c '^F' "$work/$1.trace" 2>/dev/null)" -ge 2 ]; }
shots_said() { grep -c 'screenshot written to' "$work/$1.err" 2>/dev/null; }
shot_said() { [ "$(shots_said "$1")" -gt "$2" ]; }
expect_menu_shot() {
    local said
    wait_until 10 menu_drawn "$1" || fail "$1: the menu was not drawn"
    said=$(shots_said "$1")
    touch "$work/$1.f12"
    press F12
    wait_until 5 shot_said "$1" "$said" || fail "$1: F12 wrote no picture: $(cat "$work/$1.err")"
    screenshot "$1" || fail "$1: F12's picture is not in the Pictures folder"
    cmp "$shot" "$work/capture/000001.png" >/dev/null || fail "$1: F12's picture is not the capture's first frame"
    rm -f "$shot"
}

# The window's 32 x 32 icon (_NET_WM_ICON: width, height, then one ARGB
# number a pixel, for each size) against the PNG's pixels.
window_icon_is() {
    timeout 5 xprop -id "$window" -notype 32c _NET_WM_ICON 2>/dev/null |
        sed 's/^[^=]*=//' | tr ',' '\n' | tr -d ' ' |
        awk 'NF { v[++n] = $1 }
             END { for (i = 1; i + 1 <= n; i += 2 + v[i] * v[i + 1])
                       if (v[i] == 32 && v[i + 1] == 32) for (k = 1; k <= 1024; k++) print v[i + 1 + k] }' \
        >"$work/icon-window.txt"
    convert "$1" -depth 8 rgba:- | od -An -v -tu1 -w4 |
        awk '{ printf "%.0f\n", $4 * 16777216 + $1 * 65536 + $2 * 256 + $3 }' >"$work/icon-file.txt"
    [ -s "$work/icon-window.txt" ] && cmp -s "$work/icon-window.txt" "$work/icon-file.txt"
}

final_scene_started() { [ "$(retraces show)" -ge 310 ]; }
player_running() { [ -n "$(wine_processes MMI.exe)" ]; }
player_ended() { ! player_running; }

# 1. The whole show.
start show "$work/stand-in"
sleep 0.5
expect_menu_shot show
window_icon_is "$icon" || fail "show: the window's icon is not intro.exe's"
press Down
press Return
key_down Up
# The title is 300 retrace periods, 4.3 s; under Wine on a loaded machine its
# pictures come late and it has been seen to take 11.4 s.
wait_until 60 final_scene_started || fail "show: the final scene did not start: $(retraces show) retraces"
key_up Up
press Escape
finish show 0
[ "$(tr -d '\r' <"$work/show.out")" = "Bye !" ] || fail "show: standard output: $(cat "$work/show.out")"
expect_music show
retrace_waits_sound show title >"$work/pacing.log" || fail "show: retrace waits: $(cat "$work/pacing.log")"
cat "$work/pacing.log"

# 2. The window closed in the menu, the real player playing.
start closed "$work/show"
wait_until 10 player_running || fail "closed: no music player started"
"$closewindow" "$window" || fail "closed: could not send the close request"
finish closed 0
[ ! -s "$work/closed.out" ] || fail "closed: standard output: $(cat "$work/closed.out")"
wait_until 5 player_ended || fail "closed: the music player still runs"

# 3. A data file missing.
mv "$work/stand-in/fond.bmp" "$work/fond.bmp"
rm -f "$work/stand-in/mmi.log"
(run_wine "$work/stand-in" missing intro.exe) &
intro_pid=$!
finish missing 1
[ "$(tr -d '\r' <"$work/missing.out")" = "Erreur fichier." ] || fail "missing: standard output: $(cat "$work/missing.out")"
grep -q 'fond.bmp' "$work/missing.err" || fail "missing: standard error does not name fond.bmp"
expect_music missing
mv "$work/fond.bmp" "$work/stand-in/fond.bmp"

# 4. From another folder, which holds no data file.
mkdir "$work/elsewhere"
start_from elsewhere "$work/elsewhere" "$work/show/intro.exe" x
sleep 0.5
expect_menu_shot elsewhere
"$closewindow" "$window" || fail "elsewhere: could not send the close request"
finish elsewhere 0

echo "PASS"
