# Shell functions, to be sourced, for running the show on a private virtual
# X display (Xvfb) and finding its window.
#
#   start_display WORK   starts Xvfb on a free display number, with its output
#                        in WORK/xvfb.err; sets xvfb_pid and exports DISPLAY.
#                        Returns 1 if it did not come up within 5 s.
#   find_window          waits up to 10 s for the window titled "Saturne",
#                        sets window to its id and gives it the focus.
#                        Returns 1 if none appeared.

start_display() {
    local work=$1
    # Xvfb picks a free number and tells it on fd 3.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.err" &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
    [ -s "$work/display" ] || return 1
    export DISPLAY=":$(head -n1 "$work/display")"
}

find_window() {
    window=
    for _ in $(seq 200); do
        window=$(timeout 5 xdotool search --name '^Saturne$' 2>/dev/null | head -n1)
        [ -n "$window" ] && break
        sleep 0.05
    done
    [ -n "$window" ] || return 1
    timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null
    return 0
}
