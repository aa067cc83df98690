#!/bin/bash
# End-to-end runs of `intro` on its real window, on a private virtual X display
# driven by simulated keys:
#   1. the whole show: Down and Enter in the menu (English), Up held through
#      both model phases, Esc in the final scene: "Bye !", status 0, the music
#      started and stopped, the window gone, nothing left running, and every
#      retrace wait in a later period than the one before, never early;
#   2. the window closed during the menu (which never waits): status 0, music
#      stopped, no "Bye !";
#   3. SIGTERM during the title animation: status 143; SIGINT in the menu: 130.
# The program runs from a copy in a scratch folder, beside a stand-in MMI
# that only writes down its arguments, with data files from sdl_testdata.
#
# usage: e2e_window.sh INTRO SDL_TESTDATA SDL_CLOSEWINDOW
# Exit 77 (skipped) without Xvfb or xdotool.
set -u
. "$(dirname "$0")/../tools/xsession.sh"

intro=$1
testdata=$2
closewindow=$3

for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed"
        exit 77
    fi
done

work=$(mktemp -d)
xvfb_pid=
intro_pid=
cleanup() {
    [ -n "$intro_pid" ] && kill -KILL "$intro_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    for f in "$work"/*.out "$work"/*.err "$work"/mmi.log; do
        [ -s "$f" ] && { echo "--- $f"; cat "$f"; }
    done
    exit 1
}

start_display "$work" || fail "Xvfb did not start"

mkdir "$work/show"
cp "$intro" "$work/show/intro"
"$testdata" "$work/show" || fail "cannot write the test data"
cat >"$work/show/MMI" <<EOF
#!/bin/sh
echo "\$*" >>"$work/mmi.log"
EOF
chmod +x "$work/show/MMI"

# start TAG [ARG...]: runs the show in the background, from its folder.
start() {
    local tag=$1
    shift
    run_show() {
        rm -f "$work/mmi.log"
        cd "$work/show" && INTRO_TRACE_VBL="$work/$tag.trace" exec ./intro "$@" >"$work/$tag.out" 2>"$work/$tag.err"
    }
    start_show "$work/$tag.err" run_show "$@" || fail "$tag: no window"
}

# finish TAG STATUS: waits (at most 10 s) for the end and checks its status.
finish() {
    local tag=$1 expected=$2 status
    for _ in $(seq 200); do
        kill -0 "$intro_pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -0 "$intro_pid" 2>/dev/null && fail "$tag: still running"
    wait "$intro_pid"
    status=$?
    intro_pid=
    [ "$status" = "$expected" ] || fail "$tag: exit status $status, expected $expected"
    [ -z "$(timeout 5 xdotool search --name '^Saturne$' 2>/dev/null)" ] || fail "$tag: the window is still there"
    local left
    left=$(leftovers)
    [ -z "$left" ] || fail "$tag: left running: $left"
}

# Processes started from the show's folder or running in it.
leftovers() {
    local p
    for p in /proc/[0-9]*; do
        if [ "$(readlink "$p/cwd" 2>/dev/null)" = "$work/show" ] ||
            tr '\0' ' ' 2>/dev/null <"$p/cmdline" | grep -qF "$work/show"; then
            echo "${p#/proc/}: $(tr '\0' ' ' 2>/dev/null <"$p/cmdline")"
        fi
    done
}

press() {   # a key held long enough for the show's next read to see it
    timeout 5 xdotool keydown "$1"
    sleep 0.15
    timeout 5 xdotool keyup "$1"
    sleep 0.1
}

retraces() { grep -c '^V' "$work/$1.trace" 2>/dev/null; }

expect_music() {   # the start command, then the stop command, once each
    [ "$(cat "$work/mmi.log" 2>/dev/null)" = "$(printf 'saturne.MOD\n-MD STOP ENDMD')" ] ||
        fail "$1: music commands: $(cat "$work/mmi.log" 2>/dev/null)"
}

# 1. The whole show.
start show
geometry=$(timeout 5 xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')
[ "$geometry" = "960x720" ] || fail "show: window of $geometry on a 1280x1024 screen, expected 960x720"
press Down
press Return
timeout 5 xdotool keydown Up
for _ in $(seq 300); do
    [ "$(retraces show)" -ge 310 ] && break
    sleep 0.05
done
[ "$(retraces show)" -ge 310 ] || fail "show: the final scene did not start"
timeout 5 xdotool keyup Up
press Escape
finish show 0
[ "$(cat "$work/show.out")" = "Bye !" ] || fail "show: standard output: $(cat "$work/show.out")"
expect_music show
awk -v period=$((1796000000000))/125875 '
    BEGIN { split(period, p, "/"); ns = p[1] / p[2] }
    /^V/ {
        if (NR > 1 && $2 <= last) { print "period " $2 " after period " last; bad = 1 }
        if ($3 < $2 * ns - 1) { print "period " $2 " returned " ($2 * ns - $3) " ns early"; bad = 1 }
        last = $2
    }
    END { exit bad }' "$work/show.trace" || fail "show: retrace waits out of order"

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
