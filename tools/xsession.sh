# Shell functions, to be sourced, for runs of the show in its window on a
# private virtual X display (Xvfb): the run's scratch folder and its cleanup,
# the display, the show's start and end, keys, time, and the processes a run
# leaves. Every wait is bounded in time, every X client call too.
#
# What the functions share: work (the scratch folder), xdg (the run's private
# XDG_RUNTIME_DIR in it, where the music player keeps its record), xvfb_pid
# (the display server's, Xvfb's or Xorg's), helper_pids (the window manager
# and other servers of the run that are not the show's: ended by cleanup),
# intro_pid, window (the show's window), show_status, t0 (see clock_start);
# and compare, set by a script that compares pictures: the program that tells
# whether two PNG files show the same picture (tests/e2e_compare.cpp).
#
# tools/swaysession.sh, sourced after this file, gives the functions of the
# display, the window and the keys the same names and duties on a private
# Wayland compositor.
#
# The run
#   need_tools TOOL...   ends the script with status 77 (skipped), saying so,
#                        if one of the programs is not installed.
#   need_files DIR FILE...
#                        fails if one of the files is not in DIR.
#   new_work             makes the scratch folder work and xdg in it, and has
#                        cleanup run at exit.
#   cleanup              ends the show (SIGTERM, SIGKILL if it is still there
#                        after 2 s), kills every other process of the run,
#                        ends helper_pids, stops Xvfb and removes work (kept
#                        with KEEP_E2E=1).
#   fail MESSAGE         "FAIL: MESSAGE" ("FAIL (NAME): ..." when run_name
#                        holds a NAME), then every non-empty
#                        *.out, *.err and *.log of work (Xvfb's own output
#                        only when no server runs), and the last lines of
#                        each *.trace with how long ago it was written;
#                        exit status 1.
#   wait_until SECONDS COMMAND...
#                        runs COMMAND every 0.05 s until it succeeds
#                        (status 0) or SECONDS whole seconds have passed
#                        (status 1). COMMAND runs in this shell, so it may
#                        be a function that sets variables.
#   run_processes        the ids of the processes of this run: every process
#                        that inherited its private XDG_RUNTIME_DIR.
#   describe_processes ID...
#                        one line per process: its id and command line.
#   alive PID            the process exists and has not ended (an ended
#                        process may wait a moment for whoever reaps it).
#   gone PID             the opposite of alive PID.
#   find_player [NOT]    waits at most 10 s for the music player's record in
#                        xdg to name a live process other than NOT, and sets
#                        player to its id. Returns 1 if none came.
#
# The display and the show
#   start_display        starts Xvfb on a free display number, with its
#                        output in work/xvfb.err; sets xvfb_pid and exports
#                        DISPLAY once the server answers. Returns 1 if no
#                        server came up after a few tries.
#   start_window_manager openbox on the display, with its output in
#                        work/wm.log and a home folder of its own; returns
#                        once it says it manages the screen (the EWMH check
#                        window on the root), 1 if it did not within 10 s.
#   start_xorg CONFIG    starts Xorg as the run's display server instead,
#                        configured by the file CONFIG (the dummy driver and
#                        its mode lines, say), with its log in work/xorg.log
#                        and its output in work/xorg.err; sets xvfb_pid and
#                        exports DISPLAY once the server answers. Returns 1
#                        if it did not come up (Xorg wants root, or a
#                        driver is missing: work/xorg.err says).
#   find_window [PID]    waits up to 10 s for the mapped window titled
#                        "Saturne", sets window to its id and gives it the
#                        focus. Returns 1 if none appeared, at once if
#                        process PID has ended.
#   run_in DIR TAG COMMAND...
#                        exec's COMMAND from DIR, with standard output in
#                        work/TAG.out, standard error in work/TAG.err, the
#                        log of the show's retrace waits in work/TAG.trace,
#                        the private XDG_RUNTIME_DIR, a home folder of its
#                        own, work/home (no XDG_CONFIG_HOME: the desktop's
#                        settings are work/home/.config's), sound through
#                        SDL's disk audio driver into /dev/null (with
#                        real_sound set, wherever the environment sends it:
#                        a test's own sound server), and in a sanitizer
#                        build no leak check.
#   run_intro DIR TAG [ARG...]
#                        run_in DIR TAG ./intro ARG...: the staged show.
#   start_show ERRFILE COMMAND...
#                        runs COMMAND in the background (it must end by
#                        exec'ing the show, whose standard error goes to
#                        ERRFILE: run_intro does), sets intro_pid and waits
#                        for the window with find_window. A show that ended
#                        saying it could not open a window is started again,
#                        three times at most. Returns 1 if no window came.
#   show_running         the show has not ended yet.
#   end_show SECONDS     waits at most SECONDS for the show to end and sets
#                        show_status to its exit status. Returns 1 if it
#                        still runs.
#   window_gone          no window titled "Saturne" is left, mapped or not.
#   window_shows NAME PNG
#                        the window's picture, taken into work/NAME.png, is
#                        the one in PNG, as compare judges it; what import or
#                        compare said is in work/NAME.log.
#   window_size          the window's inside as WIDTHxHEIGHT.
#   resize_window W H    asks for the window's inside to be W x H, as a
#                        user dragging its edge does.
#   retraces TAG         how many retrace waits the show run as TAG has
#                        made so far.
#   retrace_waits_sound TAG [title]
#                        the retrace waits of the show run as TAG came in
#                        order, each in a period of its own and none before
#                        its period began; with "title", the first 301 (the
#                        title animation, which waits once a period) spanned
#                        300 periods. Prints the count and how late the waits
#                        returned after their periods began; what went wrong,
#                        and status 1, otherwise.
#
# Keys and time
#   key_down KEY, key_up KEY
#                        one key event (xdotool's key names); fail if the
#                        X server does not take it.
#   press KEY            KEY held 0.15 s, long enough for the show's next
#                        read to see it, then released, and 0.1 s for the
#                        release to be read too.
#   clock_start          sets t0 to now.
#   sleep_until SECONDS  sleeps until SECONDS (decimals allowed) after t0.
#   now_us               the time of day in microseconds.

need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
    done
}

need_files() {
    local dir=$1 file
    shift
    for file in "$@"; do
        [ -e "$dir/$file" ] || fail "$dir/$file is missing"
    done
}

new_work() {
    work=$(mktemp -d)
    xdg=$work/xdg
    mkdir -m 700 "$xdg"
    xvfb_pid=
    helper_pids=
    intro_pid=
    trap cleanup EXIT
}

cleanup() {
    if [ -n "${intro_pid:-}" ]; then
        kill -TERM "$intro_pid" 2>/dev/null
        wait_until 2 show_ended || kill -KILL "$intro_pid" 2>/dev/null
        intro_pid=
    fi
    local p
    for p in $(run_processes) ${helper_pids:-}; do kill -KILL "$p" 2>/dev/null; done
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    [ -n "${KEEP_E2E:-}" ] && echo "kept $work" || rm -rf "$work"
}

fail() {
    echo "FAIL${run_name:+ ($run_name)}: $*"
    [ -n "${work:-}" ] || exit 1
    local f
    for f in "$work"/*.out "$work"/*.err "$work"/*.log; do
        [ "$f" = "$work/xvfb.err" ] && [ -n "${xvfb_pid:-}" ] && kill -0 "$xvfb_pid" 2>/dev/null && continue
        [ -s "$f" ] && { echo "--- ${f##*/}"; cat "$f"; }
    done
    # A show's trace: its last lines, and how long ago it was written, which
    # tells a show that stopped from one that ran slowly.
    for f in "$work"/*.trace; do
        [ -s "$f" ] || continue
        local written
        written=$(stat -c %.6Y "$f")
        echo "--- ${f##*/}: $(wc -l <"$f") lines, the last written $(awk -v now="$(now_us)" \
            -v then="${written//[!0-9]/}" 'BEGIN { printf "%.2f", (now - then) / 1e6 }') s ago"
        tail -n 5 "$f"
    done
    exit 1
}

now_us() {
    local t=$EPOCHREALTIME
    echo "${t//[!0-9]/}"
}

wait_until() {
    local deadline=$(($(now_us) + $1 * 1000000))
    shift
    until "$@"; do
        [ "$(now_us)" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

run_processes() {
    [ -n "${xdg:-}" ] || return 0
    local p
    for p in /proc/[0-9]*; do
        [ "${p#/proc/}" = "$$" ] && continue
        tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -qxF "XDG_RUNTIME_DIR=$xdg" && echo "${p#/proc/}"
    done
}

describe_processes() {
    local p
    for p in "$@"; do
        echo "$p: $(tr '\0' ' ' 2>/dev/null <"/proc/$p/cmdline")"
    done
}

alive() {
    local state
    state=$(awk '{ sub(/^.*\) /, ""); print $1 }' "/proc/$1/stat" 2>/dev/null)
    [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

gone() { ! alive "$1"; }

recorded_player() {
    player=$(head -n1 "$xdg/mmi/player.lock" 2>/dev/null)
    [ -n "$player" ] && [ "$player" != "${1:-}" ] && alive "$player"
}
find_player() {
    player=
    wait_until 10 recorded_player "${1:-}" || { player=; return 1; }
}

start_display() {
    local attempt
    # -noreset: a server resets when its last client leaves, and turns new
    # connections away while it does; between two X client calls of a test
    # (or before the show's own connection) there may be no client at all.
    # On a loaded machine a new server can still fail after it has named its
    # display (its keyboard map is compiled by a helper program): it counts
    # as started only once it answers a request, and is tried again if not.
    for attempt in 1 2 3 4 5; do
        rm -f "$work/display"
        # Xvfb picks a free number and tells it on fd 3.
        Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.err" &
        xvfb_pid=$!
        server_answers 10 && return 0
        sleep 0.5
    done
    return 1
}

# The window manager names a window of its own on the root once it runs.
window_manager_running() { timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
start_window_manager() {
    mkdir -p "$work/wm-home"
    env HOME="$work/wm-home" openbox >"$work/wm.log" 2>&1 &
    helper_pids="$helper_pids $!"
    wait_until 10 window_manager_running
}

# server_answers SECONDS: the server xvfb_pid, started with -displayfd 3
# into work/display, has named its display within SECONDS and answers a
# request there: DISPLAY is exported. If not, it is stopped and xvfb_pid
# emptied, and the status is 1.
server_answers() {
    if wait_until "$1" test -s "$work/display"; then
        export DISPLAY=":$(head -n1 "$work/display")"
        timeout 10 xdotool getdisplaygeometry >/dev/null 2>&1 && kill -0 "$xvfb_pid" 2>/dev/null && return 0
    fi
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=
    return 1
}

start_xorg() {
    local config=$1 xorg=/usr/lib/xorg/Xorg
    [ -x "$xorg" ] || xorg=$(command -v Xorg) || return 1
    rm -f "$work/display"
    # -displayfd: a free number, told on fd 3; no VT switching, no devices
    # of the machine (the config turns their discovery off).
    "$xorg" -displayfd 3 -config "$config" -logfile "$work/xorg.log" -nolisten tcp -noreset -novtswitch -sharevts \
        3>"$work/display" 2>"$work/xorg.err" &
    xvfb_pid=$!
    server_answers 15
}

# SDL may make a window, destroy it and make another (when a renderer needs
# a window of another kind); only the one it shows stays, and only a mapped
# window is taken.
shown_window() {
    window=$(timeout 5 xdotool search --onlyvisible --name '^Saturne$' 2>/dev/null | head -n1)
    [ -n "$window" ]
}
window_or_end() { shown_window || { [ -n "$1" ] && ! kill -0 "$1" 2>/dev/null; }; }
focus_window() { timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null; }

find_window() {
    local pid=${1:-}
    window=
    wait_until 10 window_or_end "$pid"
    [ -n "$window" ] || return 1
    focus_window
    return 0
}

# In a sanitizer build, leaks are not looked for here: the system's X11 and
# D-Bus libraries under SDL keep allocations to the end, some from modules
# already unloaded, which no suppression can name. Every other check stays.
run_in() {
    local dir=$1 tag=$2
    shift 2
    mkdir -p "$work/home"
    local sound=(SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null)
    [ -n "${real_sound:-}" ] && sound=()
    cd "$dir" && exec env -u XDG_CONFIG_HOME HOME="$work/home" XDG_RUNTIME_DIR="$xdg" "${sound[@]}" \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        INTRO_TRACE_VBL="$work/$tag.trace" "$@" >"$work/$tag.out" 2>"$work/$tag.err"
}

run_intro() {
    local dir=$1 tag=$2
    shift 2
    run_in "$dir" "$tag" ./intro "$@"
}

start_show() {
    local err=$1 attempt
    shift
    for attempt in 1 2 3; do
        "$@" &
        intro_pid=$!
        find_window "$intro_pid" && return 0
        kill -0 "$intro_pid" 2>/dev/null && return 1   # running, but no window: no retry
        wait "$intro_pid"
        intro_pid=
        grep -q '^intro: cannot open a window' "$err" 2>/dev/null || return 1
    done
    return 1
}

show_running() { kill -0 "$intro_pid" 2>/dev/null; }
show_ended() { ! show_running; }

end_show() {
    wait_until "$1" show_ended || return 1
    wait "$intro_pid"
    show_status=$?
    intro_pid=
}

retraces() { grep -c '^V' "$work/$1.trace" 2>/dev/null; }

retrace_waits_sound() {
    awk -v title="${2:-}" '
        BEGIN { period = 1796e9 / 125875 }   # ns: 800 x 449 dots at 25.175 MHz
        /^V/ {
            n++
            if (n > 1 && $2 <= last) { print "period " $2 " after period " last; bad = 1 }
            if ($3 < $2 * period - 1) { print "period " $2 " returned " ($2 * period - $3) " ns early"; bad = 1 }
            last = $2; at[n] = $3; number[n] = $2
            late = $3 - $2 * period; lateSum += late; if (late > lateMax) lateMax = late
        }
        END {
            if (n == 0) { print "no retrace waits"; exit 1 }
            if (title != "") {
                if (n < 301) { print "only " n " retrace waits"; exit 1 }
                if (number[301] - number[1] < 300 || at[301] - at[1] < 299 * period) {
                    print "the title animation took " (at[301] - at[1]) / 1e6 " ms"; bad = 1
                }
                printf "title %.1f ms, ", (at[301] - at[1]) / 1e6
            }
            printf "retrace waits: %d, return after the start of its period: mean %.3f ms, worst %.3f ms\n",
                n, lateSum / n / 1e6, lateMax / 1e6
            exit bad
        }' "$work/$1.trace"
}

window_gone() { [ -z "$(timeout 5 xdotool search --name '^Saturne$' 2>/dev/null)" ]; }

window_shows() {
    timeout 5 import -window "$window" "$work/$1.png" 2>"$work/$1.log" &&
        "$compare" "$work/$1.png" "$2" >"$work/$1.log" 2>&1
}

window_size() { timeout 5 xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}'; }

resize_window() { timeout 10 xdotool windowsize --sync "$window" "$1" "$2"; }

key_down() { timeout 5 xdotool keydown "$1" || fail "cannot press $1"; }
key_up() { timeout 5 xdotool keyup "$1" || fail "cannot release $1"; }

press() {
    key_down "$1"
    sleep 0.15
    key_up "$1"
    sleep 0.1
}

clock_start() { t0=$(now_us); }

sleep_until() {
    local whole=${1%.*} fraction=000000 wait
    whole=${whole:-0}
    [[ $1 == *.* ]] && fraction=${1#*.}000000
    wait=$((t0 + 10#$whole * 1000000 + 10#${fraction:0:6} - $(now_us)))
    [ "$wait" -gt 0 ] && sleep "$(printf '%d.%06d' $((wait / 1000000)) $((wait % 1000000)))"
    return 0
}
