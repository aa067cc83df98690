#!/usr/bin/env bash
# Runs a browser test with a sound server of its own that plays into nothing
# (PulseAudio's null sink), so that a page's AudioContext runs on a machine
# without a sound card, and with --x also a private X display (Xvfb), for a
# browser that has no headless mode. Everything the run starts shares a
# private XDG_RUNTIME_DIR and HOME, and is ended with them.
#
#   web_display.sh [--x] COMMAND...
#
# The command's exit status is the script's; 77 (skipped), saying why, when
# PulseAudio, or with --x Xvfb or xdotool, is not installed. The command is
# told the ids of the servers: SOUND_SERVER_PID and with --x XVFB_PID.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../tools/xsession.sh
. "$here/../tools/xsession.sh"

display=no
if [ "${1:-}" = --x ]; then
    display=yes
    shift
fi
need_tools pulseaudio
[ "$display" = yes ] && need_tools Xvfb xdotool
new_work
export XDG_RUNTIME_DIR=$xdg HOME=$work/home
mkdir -p "$HOME"

pulseaudio -n --load=module-null-sink --load=module-native-protocol-unix \
    --exit-idle-time=-1 --daemonize=no >"$work/pulseaudio.log" 2>&1 &
export SOUND_SERVER_PID=$!
wait_until 10 test -S "$xdg/pulse/native" || fail "PulseAudio did not start"
if [ "$display" = yes ]; then
    start_display || fail "no X display could be started"
    export XVFB_PID=$xvfb_pid
fi

status=0
"$@" || status=$?
kill "$SOUND_SERVER_PID" 2>/dev/null && wait "$SOUND_SERVER_PID" 2>/dev/null
exit "$status"
