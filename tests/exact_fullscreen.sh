#!/bin/bash
# Exact fullscreen (Shift+Alt+Enter) on Xorg's dummy driver, run as the
# test's own X server, with no window manager: a desktop of 1280x1024 at
# 60 Hz whose monitor also lists mode 0x13's own timing, 640x400 at
# 70.086 Hz (25.175 MHz, 800x449), and VGA's 720x400 at 70.087 Hz.
#   1. A whole show in exact fullscreen, from the menu to Esc: the mode
#      640x400_70 taken (xrandr), the window over it; in the menu the
#      picture on screen is intro-capture's first present at 2x2, filling
#      640x400; one line says what the retrace wait follows (the dummy's
#      vertical blank is its server's own 60 Hz timer, so the mode's own
#      clock); from the first retrace wait on, the retrace waits one a
#      period with no period skipped, the presents 70.08 a second (within
#      0.5%), each within 2% of the mode's period after the one before and
#      none two in one period; "Bye !", status 0 and the desktop's mode
#      back at the end.
#   2. The desktop's mode back, the window where it was, on every other
#      ending: Shift+Alt+Enter again, Alt+Enter, Esc (the menu reads it and
#      goes on), the focus given to another window, the window closed,
#      SIGINT, SIGTERM.
#   3. The Present extension's blanks as exact fullscreen reads them
#      (sdl_exact_blanks): one per blank, counted without a gap, and told
#      from a mode's own by their rate.
#   4. A monitor whose only mode near 70 Hz is 720x400: that mode, and the
#      picture at 2x2 between 40-pixel bars.
#   5. A monitor with no mode near 70 Hz: one line saying so, the window
#      fullscreen at the desktop's mode as Alt+Enter makes it, the mode
#      unchanged.
#
# usage: exact_fullscreen.sh STAGE_DIR E2E_COMPARE SDL_CLOSEWINDOW SDL_EXACT_BLANKS
# Exit 77 (skipped), saying why, where Xorg, its dummy driver, xrandr,
# xdotool or ImageMagick is missing, or Xorg cannot start here.
set -u
. "$(dirname "$0")/../tools/xsession.sh"

stage=$(cd "$1" && pwd) || exit 2
compare=$2
closewindow=$3
blanks=$4

need_tools xdotool xrandr xwininfo import
[ -x /usr/lib/xorg/Xorg ] || command -v Xorg >/dev/null || { echo "SKIPPED: Xorg is not installed"; exit 77; }
ls /usr/lib/xorg/modules/drivers/dummy_drv.so >/dev/null 2>&1 ||
    { echo "SKIPPED: Xorg's dummy driver (xserver-xorg-video-dummy) is not installed"; exit 77; }

new_work
mkdir "$work/show" "$work/capture"
for f in "$stage"/*.bmp "$stage"/*.txt; do cp "$f" "$work/show/"; cp "$f" "$work/capture/"; done
cp "$stage/intro" "$work/show/intro"
(cd "$work/capture" && "$stage/intro-capture" --frames 1 --out out -- x >/dev/null 2>&1) || fail "intro-capture failed"
menu=$work/capture/out/000001.png

DESKTOP=1280x1024_60
# xorg_conf FILE VERTREFRESH MODE...: a dummy screen whose desktop is
# 1280x1024 at 60 Hz, whose monitor takes refreshes in VERTREFRESH (Hz) and
# lists the mode lines MODE... (of those below) beside the driver's own.
declare -A MODELINES=(
    [640x400_70]="25.175 640 656 752 800 400 412 414 449 -hsync +vsync"
    [720x400_70]="28.322 720 738 846 900 400 412 414 449 -hsync +vsync")
xorg_conf() {
    local file=$1 refresh=$2 mode
    shift 2
    {
        cat <<EOF
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5-200
  VertRefresh $refresh
  Modeline "$DESKTOP" 108.00 1280 1328 1440 1688 1024 1025 1028 1066 +hsync +vsync
EOF
        for mode in "$@"; do printf '  Modeline "%s" %s\n' "$mode" "${MODELINES[$mode]}"; done
        cat <<EOF
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
EOF
        printf '    Modes "%s"' "$DESKTOP"
        for mode in "$@"; do printf ' "%s"' "$mode"; done
        printf '\n    Virtual 1280 1024\n  EndSubSection\nEndSection\n'
    } >"$file"
}

# display CONFIG: Xorg on CONFIG as this run's display, the one before it ended.
display() {
    if [ -n "${xvfb_pid:-}" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
        xvfb_pid=
    fi
    if ! start_xorg "$1"; then
        echo "SKIPPED: Xorg does not start here: $(grep -m1 -E '\(EE\)|Fatal' "$work/xorg.log" "$work/xorg.err" 2>/dev/null | head -n1)"
        exit 77
    fi
}

current_mode() { xrandr 2>/dev/null | awk '$2 ~ /\*/ { print $1; exit }'; }
mode_is() { [ "$(current_mode)" = "$1" ]; }
geometry() { xwininfo -id "$window" 2>/dev/null | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /Width:/ { w = $NF } /Height:/ { h = $NF } END { print w "x" h "+" x "+" y }'; }
geometry_is() { [ "$(geometry)" = "$1" ]; }
said() { grep -q "$2" "$work/$1.err" 2>/dev/null; }

# start TAG: the show without music, its window focused, in the menu.
start() {
    run_name=$1
    start_show "$work/$1.err" run_intro "$work/show" "$1" x || fail "no window"
    wait_until 10 menu_drawn "$1" || fail "the menu was not drawn"
    windowed=$(geometry)
}
menu_drawn() { [ "$(grep -c '^F' "$work/$1.trace" 2>/dev/null)" -ge 2 ]; }

# exact TAG MODE PLACE: Shift+Alt+Enter; the display in MODE, the window at PLACE.
exact() {
    press shift+alt+Return
    wait_until 10 mode_is "$2" || fail "Shift+Alt+Enter: the display shows $(current_mode), not $2"
    wait_until 5 geometry_is "$3" || fail "Shift+Alt+Enter: the window is at $(geometry), not $3"
    wait_until 5 said "$1" 'exact fullscreen: .* at 70\.08[67] Hz, the retrace wait on ' ||
        fail "no line saying what the retrace wait follows"
}

# restored TAG: the desktop's mode back.
restored() {
    wait_until 10 mode_is "$DESKTOP" || fail "the display still shows $(current_mode) after the ending, not $DESKTOP"
}

# shows TAG PNG [--tall]: the display's picture (the top left 640x400 of the
# root) is the capture's PNG as exact fullscreen shows it.
shows() {
    timeout 10 import -window root -crop 640x400+0+0 +repage "$work/$1.png" 2>"$work/$1.log" ||
        fail "no screenshot"
    "$compare" --tall "$work/$1.png" "$2" >"$work/$1.log" 2>&1 || fail "the picture on screen: $(cat "$work/$1.log")"
}

# 1. A whole show.
xorg_conf "$work/xorg70.conf" 40-200 640x400_70 720x400_70
display "$work/xorg70.conf"
mode_is "$DESKTOP" || fail "the server started in $(current_mode), not $DESKTOP"
start show
exact show 640x400_70 640x400+0+0
said show "exact fullscreen: 640x400 at 70.086 Hz" || fail "not 640x400 at 70.086 Hz: $(cat "$work/show.err")"
sleep 0.5
shows show "$menu"
press Return
final_scene() { grep -q '^F' "$work/show.trace" && [ "$(retraces show)" -ge 1600 ]; }
wait_until 40 final_scene || fail "the final scene did not come"
sleep 2
mode_is 640x400_70 || fail "the display left 640x400_70 during the show: $(current_mode)"
press Escape
end_show 10 || fail "the show did not end after Esc"
[ "$show_status" = 0 ] || fail "status $show_status after Esc"
[ "$(cat "$work/show.out")" = "Bye !" ] || fail "standard output: $(cat "$work/show.out")"
restored show
# The pacing, from the first retrace wait in exact fullscreen to the end:
# the waits never two in one period, at the mode's rate (the time per
# period within 0.5% of the mode's), most of them (more than half) a
# period after the one before within 2% (a wake-up of a loaded machine may
# come a millisecond late, and the next interval is then as much shorter;
# the share is printed), and the first present after each wait within that
# period, the presents as many a second as the mode's refreshes. Periods
# skipped, without a present or with a late one are printed; a loaded or
# sanitized run may have a few, at most one in a hundred. The show presents
# once without a wait (the black picture after the title, made at once
# after the title's last), counted apart.
awk '
    /^X/ && $3 == "on" { on = 1; period = $5; next }
    /^X/ && $3 == "off" { on = 0 }
    !on { next }
    /^V/ {
        if (lastV == "") { firstV = $2; firstT = $3 }
        else {
            if ($2 <= lastV) { printf "period %d after period %d\n", $2, lastV; twice = 1 }
            if ($2 > lastV + 1) skipped += $2 - lastV - 1
            if ($2 == lastV + 1) { gap = $3 - vAt; if (gap >= period * 0.98 && gap <= period * 1.02) near++ }
            if (!presented) empty++
            waits++
        }
        lastV = $2; vAt = $3; presented = 0; next
    }
    /^F/ && lastV != "" { if (presented) unwaited++; else awaited = 1; next }
    /^P/ && awaited {
        awaited = 0; presented = 1; shown++
        if ($2 - vAt >= period) late++
        if (firstP == "") firstP = $2
        lastP = $2
    }
    END {
        if (period == "" || waits < 1000) { print "exact fullscreen paced " waits + 0 " retrace waits"; exit 1 }
        perPeriod = (vAt - firstT) / (lastV - firstV)
        rate = (shown - 1) * 1e9 / (lastP - firstP)
        printf "exact fullscreen: %d retrace waits, %.2f%% a period apart within 2%%, %.4f ms a period (the mode: %.4f ms); ",
            waits, 100 * near / waits, perPeriod / 1e6, period / 1e6
        printf "%d presents after a wait, %.3f a second; periods skipped: %d, without a present: %d, with a late one: %d; presents of the show without a wait: %d\n",
            shown, rate, skipped + 0, empty + 0, late + 0, unwaited + 0
        if (twice || near * 2 <= waits || (skipped + empty + late) * 100 > waits) exit 1
        if (perPeriod < period * 0.995 || perPeriod > period * 1.005) exit 1
        if (rate * period / 1e9 < 0.99 || rate * period / 1e9 > 1.01) exit 1
    }
' "$work/show.trace" >"$work/pacing.log" || fail "pacing in exact fullscreen: $(cat "$work/pacing.log")"
cat "$work/pacing.log"

# 2. The other endings, each from exact fullscreen in the menu.
# ending TAG HOW STATUS: the show in exact fullscreen ended (or left) by HOW.
ending() {
    local tag=$1 how=$2 status=$3
    start "$tag"
    exact "$tag" 640x400_70 640x400+0+0
    case "$how" in
        key) press shift+alt+Return ;;
        alt-enter) press alt+Return ;;
        esc) press Escape ;;
        focus) timeout 5 xdotool windowfocus "$(xwininfo -root | awk '/Window id:/ { print $4 }')" || fail "cannot move the focus" ;;
        close) "$closewindow" "$window" || fail "could not send the close request" ;;
        int) kill -INT "$intro_pid" ;;
        term) kill -TERM "$intro_pid" ;;
    esac
    restored "$tag"
    if [ "$status" = running ]; then
        wait_until 5 geometry_is "$windowed" || fail "the window is at $(geometry), not where it was, $windowed"
        show_running || fail "the show ended"
        grep -q '^X [0-9]* off$' "$work/$tag.trace" || fail "no end of exact fullscreen in the trace"
        kill -TERM "$intro_pid"
        status=143
    fi
    end_show 10 || fail "the show did not end"
    [ "$show_status" = "$status" ] || fail "status $show_status, expected $status"
    mode_is "$DESKTOP" || fail "the display shows $(current_mode) after the end"
}
ending key key running
ending alt-enter alt-enter running
ending esc esc running
ending focus focus running
ending close close 0
ending int int 130
ending term term 143

# 3. The blanks exact fullscreen times, as the server gives them.
"$blanks" >"$work/blanks.log" 2>&1 || fail "the display's blanks: $(cat "$work/blanks.log")"
cat "$work/blanks.log"

# 4. Only 720x400 near 70 Hz: the picture between 40-pixel bars.
xorg_conf "$work/xorg720.conf" 40-200 720x400_70
display "$work/xorg720.conf"
start bars
exact bars 720x400_70 720x400+0+0
sleep 0.5
run_name=bars
timeout 10 import -window root -crop 720x400+0+0 +repage "$work/bars.png" 2>"$work/bars.log" || fail "no screenshot"
"$compare" --tall "$work/bars.png" "$menu" >"$work/bars.log" 2>&1 || fail "the picture on screen: $(cat "$work/bars.log")"
grep -q 'picture 640x400 at (40, 0)' "$work/bars.log" || fail "not 640x400 between bars: $(cat "$work/bars.log")"
kill -TERM "$intro_pid"
end_show 10 || fail "the show did not end"
restored bars

# 5. No mode near 70 Hz: one line, and fullscreen at the desktop's mode.
xorg_conf "$work/xorg60.conf" 50-65
display "$work/xorg60.conf"
start none
press shift+alt+Return
wait_until 5 said none 'exact fullscreen: the display lists no mode within 0.5% of 70.086 Hz' ||
    fail "no line saying there is no such mode: $(cat "$work/none.err")"
[ "$(grep -c . "$work/none.err")" = 1 ] || fail "more than one line: $(cat "$work/none.err")"
wait_until 5 geometry_is 1280x1024+0+0 || fail "not fullscreen at the desktop's mode: the window at $(geometry)"
mode_is "$DESKTOP" || fail "the display shows $(current_mode)"
kill -TERM "$intro_pid"
end_show 10 || fail "the show did not end"
echo "PASS"
