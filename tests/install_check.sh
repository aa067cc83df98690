#!/bin/bash
# The show as installed: `cmake --install BUILD --prefix DIR` into a scratch
# folder whose name needs quoting in a desktop entry. One check per call:
#
#   install_check.sh layout|menu BUILD_DIR STAGE_DIR E2E_COMPARE
#
# layout: the four programs in DIR/lib/saturne and the commands that name
# them in DIR/bin (saturne, saturne-capture, saturne-mmi, saturne-png2bmp),
# the data files in DIR/share/saturne byte for byte as staged, the icon at
# each size of the theme as a square PNG, the desktop entry starting
# DIR/bin/saturne by its full, quoted path (and accepted by
# desktop-file-validate where that is installed); then the installed show
# started from an empty folder runs in DIR/share/saturne, which a FIFO in
# place of fond.bmp there shows before any window opens, and names itself
# saturne. Last, the install's manifest lists every file it wrote.
# menu: the desktop entry's command, run from another folder on a private
# virtual X display, shows the menu as intro-capture draws it, with its music
# playing; F12 (no XDG_PICTURES_DIR) writes the screenshot into the folder it
# was started from, not into the data folder it runs in. Exit 77 (skipped) without Xvfb, xdotool or ImageMagick's import.
set -u
. "$(dirname "$0")/../tools/xsession.sh"

check=$1
build=$2
stage=$3
compare=$4
run_name=install-$check

new_work
prefix="$work/pre fix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || fail "cmake --install failed"
entry="$prefix/share/applications/saturne.desktop"
[ -f "$entry" ] || fail "no desktop entry at $entry"

if [ "$check" = layout ]; then
    for program in intro intro-capture MMI png2bmp; do
        [ -x "$prefix/lib/saturne/$program" ] || fail "$program is not installed in lib/saturne"
    done
    for command in saturne:intro saturne-capture:intro-capture saturne-mmi:MMI saturne-png2bmp:png2bmp; do
        [ "$(readlink "$prefix/bin/${command%%:*}")" = "../lib/saturne/${command#*:}" ] ||
            fail "bin/${command%%:*} does not name lib/saturne/${command#*:}"
    done
    [ "$(ls "$prefix/bin")" = "$(printf 'saturne\nsaturne-capture\nsaturne-mmi\nsaturne-png2bmp')" ] ||
        fail "bin holds more than the four commands: $(ls "$prefix/bin" | tr '\n' ' ')"
    data_files=(fond.bmp fclairl.bmp fsmbrl.bmp debut.bmp font-4.bmp francais.txt anglais.txt saturne.MOD)
    for k in 0 1 2 3 4 5 6 7 8 9; do data_files+=("tb$k.bmp"); done
    for file in "${data_files[@]}"; do
        cmp -s "$stage/$file" "$prefix/share/saturne/$file" || fail "share/saturne/$file is not the staged one"
    done
    for size in 16 32 48 64 128 256; do
        icon="$prefix/share/icons/hicolor/${size}x${size}/apps/saturne.png"
        [ -f "$icon" ] || fail "no icon at $icon"
        # The PNG signature, then IHDR's width and height, big-endian.
        header=$(od -An -tx1 -N24 "$icon" | tr -d ' \n')
        [ "${header:0:16}" = 89504e470d0a1a0a ] || fail "$icon is not a PNG"
        [ $((16#${header:32:8})) -eq "$size" ] && [ $((16#${header:40:8})) -eq "$size" ] ||
            fail "$icon is not ${size}x${size}"
    done
    grep -qxF "Exec=\"$prefix/bin/saturne\"" "$entry" || fail "the entry does not start $prefix/bin/saturne: $(grep ^Exec "$entry")"
    grep -qxF "Icon=saturne" "$entry" || fail "the entry does not name the icon"
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$entry" >"$work/validate.log" 2>&1 || fail "desktop-file-validate refuses the entry"
    fi
    [ -f "$prefix/share/doc/saturne/LICENSE" ] || fail "no licence in share/doc/saturne"

    mkdir "$work/empty"
    rm "$prefix/share/saturne/fond.bmp"
    mkfifo "$prefix/share/saturne/fond.bmp"
    (cd "$work/empty" && exec timeout -k 5 60 "$prefix/bin/saturne" x >"$work/lookup.out" 2>"$work/lookup.err" </dev/null)
    status=$?
    [ "$status" -eq 1 ] || fail "the installed show ended with status $status, not 1"
    [ "$(cat "$work/lookup.out")" = "Erreur fichier." ] || fail "standard output is not the show's message"
    expected="saturne: cannot open fond.bmp in $prefix/share/saturne: not a regular file but a FIFO"
    [ "$(cat "$work/lookup.err")" = "$expected" ] || fail "standard error is not: $expected"

    # The README's uninstall, by the manifest, leaves nothing but folders.
    sort "$build/install_manifest.txt" >"$work/manifest"
    (cd / && find "$prefix" ! -type d | sort) >"$work/installed"
    diff "$work/manifest" "$work/installed" >"$work/manifest.diff" ||
        fail "the manifest is not what was installed: $(cat "$work/manifest.diff")"
    xargs -d '\n' rm -f -- <"$build/install_manifest.txt"
    left=$(find "$prefix" ! -type d)
    [ -z "$left" ] || fail "the uninstall left: $left"
    echo "PASS: installed layout, desktop entry, data folder and uninstall"
    exit 0
fi

need_tools Xvfb xdotool import

# The command as a desktop runs it: the Exec value unescaped (a string of
# the format, then a command line whose quoting is the shell's for these
# characters), no field codes.
exec_line=$(sed -n 's/^Exec=//p' "$entry")
exec_line=${exec_line//\\\\/\\}
eval "set -- $exec_line"
[ "$1" = "$prefix/bin/saturne" ] || fail "the entry's command is $1"

mkdir "$work/elsewhere"
run_entry() {
    unset XDG_PICTURES_DIR
    run_in "$work/elsewhere" entry "$@"
}

# The menu as the installed intro-capture draws it from the installed files.
(cd "$prefix/share/saturne" && "$prefix/bin/saturne-capture" --frames 1 --out "$work/capture" -- x >/dev/null) ||
    fail "the installed intro-capture failed"

start_display || fail "Xvfb did not start"
start_show "$work/entry.err" run_entry "$@" || fail "no window"

wait_until 30 window_shows menu "$work/capture/000001.png" || fail "the menu did not come on screen"

find_player || fail "the music player is not playing"
[ -n "${SCREENSHOT:-}" ] && cp "$work/menu.png" "$SCREENSHOT"

# The picture is whole once the show has said where it wrote it.
shot=
shot_written() {
    grep -q '^saturne: screenshot written to ' "$work/entry.err" || return 1
    shot=$(ls "$work/elsewhere"/saturne-*.png 2>/dev/null | head -n1)
    [ -n "$shot" ]
}
press F12
wait_until 5 shot_written || fail "F12 wrote no screenshot into the folder the show was started from"
cmp -s "$shot" "$work/capture/000001.png" || fail "the screenshot is not the menu as intro-capture writes it"
ls "$prefix/share/saturne"/saturne-*.png >/dev/null 2>&1 && fail "a screenshot went into the data folder"

kill -TERM "$intro_pid"
end_show 5 || fail "the show did not end within 5 s of SIGTERM"
[ "$show_status" -eq 143 ] || fail "the show ended with status $show_status after SIGTERM"
wait_until 5 gone "$player" || fail "the music player still plays"
echo "PASS: the desktop entry's command shows the menu from another folder"
