# Shell functions, to be sourced, for running the show on a private virtual
# X display (Xvfb) and finding its window.
#
#   start_display WORK   starts Xvfb on a free display number, with its output
#                        in WORK/xvfb.err; sets xvfb_pid and exports DISPLAY
#                        once the server answers. Returns 1 if no server came
#                        up after a few tries.
#   find_window [PID]    waits up to 10 s for the mapped window "Saturne",
#                        sets window to its id and gives it the focus.
#                        Returns 1 if none appeared, at once if process PID
#                        has ended.
#   start_show ERRFILE COMMAND...
#                        runs COMMAND in the background (it must end by
#                        exec'ing the show, whose standard error goes to
#                        ERRFILE), sets intro_pid and waits for the window
#                        with find_window. A loaded X server now and then
#                        turns a new connection away: a show that ended
#                        saying it could not open a window is started again,
#                        three times at most. Returns 1 if no window came.

start_display() {
    local work=$1 attempt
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
        for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
        if [ -s "$work/display" ]; then
            export DISPLAY=":$(head -n1 "$work/display")"
            timeout 10 xdotool getdisplaygeometry >/dev/null 2>&1 && kill -0 "$xvfb_pid" 2>/dev/null && return 0
        fi
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
        xvfb_pid=
        sleep 0.5
    done
    return 1
}

find_window() {
    local pid=${1:-}
    window=
    # SDL may make a window, destroy it and make another (when a renderer
    # needs a window of another kind); only the one it shows stays, and only
    # a mapped window is taken.
    for _ in $(seq 200); do
        window=$(timeout 5 xdotool search --onlyvisible --name '^Saturne$' 2>/dev/null | head -n1)
        [ -n "$window" ] && break
        [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null && return 1
        sleep 0.05
    done
    [ -n "$window" ] || return 1
    timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null
    return 0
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
        grep -q '^intro: cannot open a window' "$err" 2>/dev/null || return 1
    done
    return 1
}
