#!/bin/bash
# The music where the viewer hears it: the real music player MMI, and the
# show that starts it, on the sound servers a desktop has, each a server of
# the run's own playing into a null sink whose monitor is recorded. What was
# recorded is set against what intro-capture --wav renders for the same keys
# (tests/sound_recording.cpp): the same music at one lag, started on time,
# ended with the show. One run per call:
#
#   sound_servers.sh SERVER RUN STAGE_DIR SOUND_RECORDING
#
# SERVER
#   pulseaudio      PulseAudio, SDL choosing its driver as on a desktop
#   pipewire-pulse  PipeWire with WirePlumber, through its PulseAudio server
#   pipewire        the same servers, through SDL's own PipeWire driver
#   alsa            no server: ALSA's default device, a file plugin of this
#                   run's (there is no card); its null slave takes samples
#                   as fast as they come, so only they are checked
# RUN
#   show      intro in its window on a private X display (Xvfb): Enter in
#             the menu, Esc in the final scene, about 36 s; the recording
#             holds its music, which starts within a retrace period plus
#             the server's latency of the start command and ends within
#             100 ms of the stop; the show says nothing of the sound
#   mmi       MMI saturne.MOD alone for 32 s, then MMI -MD STOP ENDMD: the
#             same checks (alsa: the samples alone)
#   absent    no server and no ALSA card: the one line "MMI: no audio
#             device: playing silent", a silent show ending as ever
#   refused   a server that turns the client away (it lacks the server's
#             cookie): the same
#   killed    the server killed while the show plays: the show runs to its
#             end as ever, and then its player is gone
#
# After every run no process of it is left. Exit 77 (skipped), saying why,
# where the server's programs, Xvfb or xdotool are missing, or the server
# does not start.
set -u
. "$(dirname "$0")/../tools/xsession.sh"

server=$1
run=$2
stage=$3
recording=$4

run_name="$server $run"
[ "$run" = mmi ] || need_tools Xvfb xdotool
case "$server" in
    pulseaudio) need_tools pulseaudio pactl parec pacat ;;
    pipewire-pulse | pipewire) need_tools dbus-run-session pipewire wireplumber pipewire-pulse pw-cli pactl parec ;;
    alsa) ;;
    *) fail "unknown server $server" ;;
esac
need_files "$stage" intro intro-capture MMI fond.bmp saturne.MOD
new_work
# The servers live apart from the show's XDG_RUNTIME_DIR, so that the
# processes of the show are told from theirs; the clients are pointed at
# them. The show's home has no ALSA card, whatever the machine has.
server_xdg=$work/server-xdg
server_home=$work/server-home
mkdir -m 700 "$server_xdg"
mkdir -p "$server_home" "$work/home"
printf 'pcm.!default { type hw card 99 }\n' >"$work/home/.asoundrc"
server_group=
recorder_pid=
real_sound=yes
export real_sound

stop_servers() {
    [ -n "$recorder_pid" ] && kill "$recorder_pid" 2>/dev/null
    [ -n "$server_group" ] && kill -KILL -- "-$server_group" 2>/dev/null
    server_group=
    case "$server_xdg" in "$work"/*) ;; *) rm -rf "$server_xdg" ;; esac
}
trap 'stop_servers; cleanup' EXIT

skip() {
    echo "SKIPPED: $*"
    exit 77
}

# start_in_group LOG COMMAND...: COMMAND in a process group of its own, as
# the servers' user, sets server_group.
start_in_group() {
    local log=$1
    shift
    setsid env XDG_RUNTIME_DIR="$server_xdg" HOME="$server_home" "$@" >"$log" 2>&1 </dev/null &
    server_group=$!
}

# start_pulseaudio [refusing]: PulseAudio with the null sink "show" at the
# capture's rate. Refusing, it runs as another user (nobody), so that the
# show's client is let in only with the server's cookie, which it lacks.
# Its null sink renders as far ahead as the least latency a stream asks for,
# up to 2 s with none, and takes back what it rendered when a stream comes
# (a jump that the monitor's recording would keep): a silent stream asking
# for 10 ms keeps it as close as a sound card's sink.
start_pulseaudio() {
    local auth=auth-anonymous=1 as=()
    if [ "${1:-}" = refusing ]; then
        [ "$(id -u)" = 0 ] || skip "a server of another user needs root here"
        command -v setpriv >/dev/null || skip "setpriv is not installed"
        server_xdg=$(mktemp -d)
        server_home=$server_xdg/home
        mkdir "$server_home"
        head -c 256 /dev/urandom >"$server_xdg/cookie"
        chown -R nobody: "$server_xdg"
        chmod 700 "$server_xdg"
        auth="auth-anonymous=0 auth-cookie-enabled=1 auth-cookie=$server_xdg/cookie"
        as=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
    fi
    start_in_group "$work/server.log" "${as[@]}" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
        --load="module-null-sink sink_name=show rate=48000 channels=2" \
        --load="module-native-protocol-unix $auth"
    wait_until 10 test -S "$server_xdg/pulse/native" || skip "PulseAudio does not start here"
    export PULSE_SERVER=unix:$server_xdg/pulse/native
    [ "${1:-}" = refusing ] && return 0
    wait_until 10 pactl info >/dev/null 2>&1 || skip "PulseAudio does not answer here"
    env PULSE_SERVER="$PULSE_SERVER" pacat -p --raw --format=s16le --rate=48000 --channels=2 --latency-msec=10 \
        -d show /dev/zero >>"$work/server.log" 2>&1 &
}

# start_pipewire: PipeWire, WirePlumber and PipeWire's PulseAudio server on a
# session bus of their own, with the null sink "show" made through the
# latter. Clients find PipeWire by PIPEWIRE_RUNTIME_DIR.
start_pipewire() {
    cat >"$work/servers.sh" <<'EOF'
pipewire &
wait_for=0
while [ ! -S "$XDG_RUNTIME_DIR/pipewire-0" ] && [ $wait_for -lt 100 ]; do sleep 0.05; wait_for=$((wait_for + 1)); done
wireplumber &
pipewire-pulse &
wait
EOF
    start_in_group "$work/server.log" dbus-run-session -- bash "$work/servers.sh"
    export PULSE_SERVER=unix:$server_xdg/pulse/native PIPEWIRE_RUNTIME_DIR=$server_xdg
    wait_until 15 pactl info >/dev/null 2>&1 || skip "PipeWire's PulseAudio server does not start here"
    pactl load-module module-null-sink sink_name=show rate=48000 channels=2 >/dev/null ||
        fail "no null sink on PipeWire"
    pactl set-default-sink show
    # WirePlumber links a new stream to the default sink once it knows it.
    wait_until 10 sink_listed || fail "PipeWire does not list the null sink"
}
sink_listed() { pactl list short sinks 2>/dev/null | grep -q "	show	"; }

# start_recorder: the null sink's monitor, recorded into work/heard.raw with
# the times its blocks came (sound_recording record).
start_recorder() {
    {
        parec -d show.monitor --raw --format=s16le --rate=48000 --channels=2 --latency-msec=50 2>"$work/parec.err" &
        echo $! >"$work/parec.pid"
        wait
    } | "$recording" record "$work/heard.raw" &
    recorder_pid=$!
    wait_until 10 test -s "$work/heard.raw.times" || fail "the recorder records nothing"
}
stop_recorder() {
    kill "$(cat "$work/parec.pid")" 2>/dev/null
    wait "$recorder_pid" 2>/dev/null
    recorder_pid=
}

# player_latency_us: the latency the server reports for the player's
# stream, in µs: PulseAudio's, the stream's buffer and the sink's; PipeWire's,
# the period its graph runs the stream's node at (node.latency, which its
# PulseAudio server does not pass on: it says 0), twice: a stream's first
# buffer waits up to a period for the graph's next cycle, which takes one
# more to bring it to the sink (the player's is the shortest period here, so
# the graph's own).
player_latency_us() {
    if [ "$server" = pulseaudio ]; then
        pactl list sink-inputs 2>/dev/null | awk '
            /^Sink Input #/ { if (player) exit; buffer = 0; sink = 0 }
            /Buffer Latency:/ { buffer = $3 }
            /Sink Latency:/ { sink = $3 }
            /application.name = "MMI"/ { player = 1 }
            END { print player ? buffer + sink : 0 }'
        return
    fi
    local node
    node=$(pw-cli ls Node 2>/dev/null | awk '/^\tid / { id = $2 } /application.name = "MMI"/ { sub(",", "", id); print id; exit }')
    [ -n "$node" ] || { echo 0; return; }
    pw-cli info "$node" 2>/dev/null | awk -F'"' '
        /node.latency = / { split($2, period, "/"); if (period[2] > 0) { printf "%d\n", 2 * period[1] * 1e6 / period[2]; found = 1 } }
        END { if (!found) print 0 }'
}
player_stream() { pactl list sink-inputs 2>/dev/null | grep -q 'application.name = "MMI"'; }

case "$server" in
    pulseaudio) unset SDL_AUDIODRIVER ;;
    pipewire-pulse) export SDL_AUDIODRIVER=pulseaudio ;;
    pipewire) export SDL_AUDIODRIVER=pipewire ;;
    alsa) export SDL_AUDIODRIVER=alsa ;;
esac

# The show by keys: Enter in the menu, Esc well into the final scene (which
# begins after the title and both model phases, 1500 retraces), 36 s in:
# 20 s of music to match at one lag even if a busy machine made the player
# skip once.
# Sets trace to its trace; the status, "Bye !" and its end are checked.
whole_show() {
    start_display || fail "Xvfb did not start"
    clock_start
    start_show "$work/show.err" run_intro "$stage" show || fail "no window"
    "$@"
    press Return
    sleep_until 36
    press Escape
    end_show 10 || fail "the show still runs 10 s after Esc"
    [ "$show_status" = 0 ] || fail "the show ended with status $show_status"
    [ "$(cat "$work/show.out")" = "Bye !" ] || fail "the show said: $(cat "$work/show.out")"
    trace=$work/show.trace
}

# capture_wav KEYS: what the capture renders for KEYS, in work/capture.wav.
capture_wav() {
    (cd "$stage" && ./intro-capture --keys "$1" --wav "$work/capture.wav" --from 999999999 --out "$work/capture" \
        >"$work/capture.out" 2>"$work/capture.err") || fail "intro-capture failed"
}

# The show's music heard: set against the capture for the keys it read.
check_recording() {
    local status=0
    "$recording" check "$work/heard.raw" "$work/capture.wav" "$trace" "$@" >"$work/check.log" || status=$?
    cat "$work/check.log"
    [ "$status" = 0 ] || fail "the recording is not the show's music as it should be heard"
}

no_processes() { [ -z "$(run_processes)" ]; }
nothing_left() {
    wait_until 5 no_processes || fail "left running: $(describe_processes $(run_processes))"
    [ ! -e "$xdg/mmi/player.lock" ] || fail "the player's record is left: $(cat "$xdg/mmi/player.lock")"
}

heard_nothing_said() {
    [ ! -s "$work/show.err" ] || fail "the show said on standard error: $(cat "$work/show.err")"
}
said_silent() {
    [ "$(cat "$work/show.err")" = "MMI: no audio device: playing silent" ] ||
        fail "expected the one line on silence, the show said: $(cat "$work/show.err")"
}

latency=0
read_latency() {
    wait_until 5 player_stream || fail "no stream of the player reached the server"
    sleep 0.5
    latency=$(player_latency_us)
}

case "$server/$run" in
    alsa/mmi)
        # The file plugin's null slave takes samples as fast as they come:
        # a short play holds minutes of music.
        printf 'pcm.!default { type file slave.pcm "null" file "%s" format "raw" }\n' "$work/heard.raw" \
            >"$work/home/.asoundrc"
        printf '0 0x1C\n2600 0x01\n' >"$work/keys"
        capture_wav "$work/keys"
        (cd "$stage" && env HOME="$work/home" XDG_RUNTIME_DIR="$xdg" ./MMI saturne.MOD) 2>"$work/show.err" ||
            fail "MMI failed"
        heard_nothing_said
        sleep 0.3
        env XDG_RUNTIME_DIR="$xdg" "$stage/MMI" -MD STOP ENDMD || fail "the stop failed"
        trace=/dev/null
        check_recording --no-clock
        ;;
    */mmi)
        "start_${server%-pulse}"
        start_recorder
        printf '0 0x1C\n2600 0x01\n' >"$work/keys"
        capture_wav "$work/keys"
        (cd "$stage" && env HOME="$work/home" XDG_RUNTIME_DIR="$xdg" \
            "$recording" run "$work/start.trace" -- ./MMI saturne.MOD) 2>"$work/show.err" || fail "MMI failed"
        heard_nothing_said
        read_latency
        sleep 32
        env XDG_RUNTIME_DIR="$xdg" "$recording" run "$work/stop.trace" -- "$stage/MMI" -MD STOP ENDMD ||
            fail "the stop failed"
        sleep 0.5
        stop_recorder
        cat "$work/start.trace" "$work/stop.trace" >"$work/mmi.trace"
        trace=$work/mmi.trace
        check_recording --latency-us "$latency"
        ;;
    */show)
        [ "$server" = alsa ] && fail "the show on ALSA's file plugin would take all of a core"
        "start_${server%-pulse}"
        start_recorder
        whole_show read_latency
        sleep 0.5
        stop_recorder
        heard_nothing_said
        awk '/^K / { print $2, $3 }' "$trace" >"$work/keys"
        capture_wav "$work/keys"
        check_recording --latency-us "$latency"
        ;;
    pulseaudio/absent)
        unset PULSE_SERVER
        whole_show
        said_silent
        ;;
    pulseaudio/refused)
        start_pulseaudio refusing
        whole_show
        said_silent
        ;;
    pulseaudio/killed | pipewire/killed)
        "start_${server}"
        kill_server() {
            read_latency
            stop_servers
        }
        whole_show kill_server
        ;;
    *) fail "no run $run for $server" ;;
esac
nothing_left
echo "PASS ($server $run)"
