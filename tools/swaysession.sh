# Shell functions, to be sourced after tools/xsession.sh, for runs of the show
# in its window on a private Wayland compositor: sway's headless backend, with
# pictures by grim, keys by wtype and the window's place asked of sway by
# swaymsg (read by jq). The functions of xsession.sh that speak to the X
# server (start_display, shown_window and focus_window, which find_window
# calls, window_shows, window_gone, window_size, resize_window, press,
# key_down, key_up) are replaced by ones of the same names and duties here,
# so that a test is written once for either; the rest (the scratch folder,
# the show's start and end, its processes) is xsession.sh's as it is.
#
# sway refuses to run as root: a test that runs as root runs itself as a
# plain user first (tests/as_plain_user.sh).
#
# What they share, besides xsession.sh's: sway_xdg (sway's own
# XDG_RUNTIME_DIR, apart from the show's xdg so that the show's processes
# are told from the compositor's and the tools'), keyboard_pid, held (the
# wtype of each key held down), and the window's inside on the output as
# window_x, window_y, window_w, window_h.
#
#   start_display        starts sway headless on one 1280x1024 output with
#                        a configuration of the run's own (no bar, no
#                        borders, no X server), output in work/sway.log;
#                        exports WAYLAND_DISPLAY (the path of its socket)
#                        and SWAYSOCK once it answers, with DISPLAY and
#                        SDL_VIDEODRIVER unset, so that SDL finds Wayland
#                        by itself; then the run's standing keyboard.
#                        Returns 1 if sway did not come up.
#   standing_keyboard    (again) a virtual keyboard that stays for the rest
#                        of the run. Each wtype brings a keyboard of its own
#                        and takes it away when it ends; without one that
#                        stays, a window would lose its keyboard between two
#                        keys, and SDL would miss the first key of each
#                        wtype while it takes the new one in. A show started
#                        after a wtype has ended needs a new standing
#                        keyboard: sway then has no current keyboard to give
#                        it, and SDL 2.26 does not survive a keyboard without
#                        a key map.
#   sway_tool COMMAND... runs a client of sway (grim, wtype, swaymsg) in its
#                        environment.
#   swaymsg_do COMMAND   a sway command for the show's window (criteria
#                        app_id "saturne", the class intro gives its window).
#   sway_window          sets window (sway's id of it) and window_x ...
#                        window_h from sway's tree; 1 if there is no
#                        visible window of the show.

need_tools sway swaymsg grim wtype jq

start_display() {
    sway_xdg=$work/sway-xdg
    mkdir -m 700 "$sway_xdg"
    cat >"$work/sway.config" <<'EOF'
output HEADLESS-1 resolution 1280x1024
default_border none
default_floating_border none
xwayland disable
EOF
    unset DISPLAY SDL_VIDEODRIVER WAYLAND_DISPLAY SWAYSOCK
    env XDG_RUNTIME_DIR="$sway_xdg" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
        sway -c "$work/sway.config" >"$work/sway.log" 2>&1 &
    helper_pids="$helper_pids $!"
    wait_until 10 sway_answers || return 1
    standing_keyboard
}
sway_sockets() {
    local socket
    for socket in "$sway_xdg"/wayland-[0-9]*; do [ -S "$socket" ] && WAYLAND_DISPLAY=$socket; done
    for socket in "$sway_xdg"/sway-ipc.*.sock; do [ -S "$socket" ] && SWAYSOCK=$socket; done
    [ -n "${WAYLAND_DISPLAY:-}" ] && [ -n "${SWAYSOCK:-}" ]
}
sway_answers() {
    sway_sockets && export WAYLAND_DISPLAY SWAYSOCK && sway_tool swaymsg -t get_version >/dev/null 2>&1
}

sway_tool() { timeout 10 env XDG_RUNTIME_DIR="$sway_xdg" "$@"; }

standing_keyboard() {
    [ -n "${keyboard_pid:-}" ] && kill "$keyboard_pid" 2>/dev/null
    # A key map of one key, which it presses and lets go at once; then it
    # waits without an end, for as long as the run lasts.
    env XDG_RUNTIME_DIR="$sway_xdg" wtype -M shift -m shift -s 86400000 >>"$work/wtype.log" 2>&1 &
    keyboard_pid=$!
    helper_pids="$helper_pids $keyboard_pid"
    wait_until 10 keyboard_listed || fail "sway does not list the standing keyboard"
}
keyboard_listed() {
    sway_tool swaymsg -t get_inputs 2>/dev/null | jq -e 'any(.[]; .type == "keyboard")' >/dev/null
}

swaymsg_do() { sway_tool swaymsg "[app_id=\"saturne\"] $1" >/dev/null; }

sway_window() {
    local found
    found=$(sway_tool swaymsg -t get_tree 2>/dev/null | jq -r '
        [.. | objects | select(.app_id? == "saturne" and .visible == true)] | first // empty |
        "\(.id) \(.rect.x + .window_rect.x) \(.rect.y + .window_rect.y) \(.window_rect.width) \(.window_rect.height)"')
    [ -n "$found" ] || return 1
    read -r window window_x window_y window_w window_h <<<"$found"
}

# What find_window waits for and does then.
shown_window() { sway_window; }
focus_window() { swaymsg_do focus; }

window_gone() { ! sway_window; }

window_shows() {
    sway_window &&
        sway_tool grim -g "$window_x,$window_y ${window_w}x$window_h" "$work/$1.png" 2>"$work/$1.log" &&
        "$compare" "$work/$1.png" "$2" >"$work/$1.log" 2>&1
}

window_size() { sway_window && echo "${window_w}x$window_h"; }

# A tiled window takes the size of its place in the layout: a window the
# user sizes floats.
resize_window() { swaymsg_do "floating enable, resize set width $1 px height $2 px"; }

# xdotool's key names, with modifiers as in "alt+Return": sets mods (as
# wtype names them) and key.
wtype_keys() {
    key=$1
    mods=()
    while [[ $key == *+* ]]; do
        mods+=("${key%%+*}")
        key=${key#*+}
    done
}

press() {
    local key mods mod line=()
    wtype_keys "$1"
    for mod in "${mods[@]}"; do line+=(-M "$mod"); done
    line+=(-P "$key" -s 150 -p "$key")
    for mod in "${mods[@]}"; do line+=(-m "$mod"); done
    sway_tool wtype "${line[@]}" >>"$work/wtype.log" 2>&1 || fail "cannot press $1"
    sleep 0.1
}

# A key (no modifiers) stays down while the wtype that pressed it runs; the
# release comes from another, whose key map names the key too.
declare -A held
key_down() {
    env XDG_RUNTIME_DIR="$sway_xdg" wtype -P "$1" -s 86400000 >>"$work/wtype.log" 2>&1 &
    held[$1]=$!
    helper_pids="$helper_pids $!"
    sleep 0.1
}
key_up() {
    sway_tool wtype -p "$1" >>"$work/wtype.log" 2>&1 || fail "cannot release $1"
    [ -n "${held[$1]:-}" ] && kill "${held[$1]}" 2>/dev/null
    unset "held[$1]"
}
