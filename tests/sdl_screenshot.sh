#!/bin/bash
# The screenshot key of `intro` on its real window, on a private virtual X
# display: F12 in the language menu, twice, writes two PNG files into
# $XDG_PICTURES_DIR, each byte for byte the picture intro-capture writes for
# the menu's first present, and says where on standard error; then, with
# XDG_PICTURES_DIR unset, into the folder the desktop's user-dirs.dirs names
# in the show's home folder (made, as a desktop makes it), into ~/Pictures
# when there is no such file, and into the folder the show runs in when
# there is no ~/Pictures either.
# Onto a full file system of the test's own: the show says why, goes on,
# and leaves no file there.
#
# usage: sdl_screenshot.sh INTRO INTRO_CAPTURE STAGE_DIR
# Exit 77 (skipped) without Xvfb or xdotool.
set -u
. "$(dirname "$0")/fault_folders.sh"
private_mounts "$@"
. "$(dirname "$0")/../tools/xsession.sh"

intro=$1
capture=$2
stage=$3

need_tools Xvfb xdotool

new_work
start_display || fail "Xvfb did not start"
mkdir "$work/show" "$work/capture"
for f in "$stage"/*.bmp "$stage"/*.txt; do cp "$f" "$work/show/"; cp "$f" "$work/capture/"; done
cp "$intro" "$work/show/intro"

# What intro-capture writes for the menu's first present (no music: one argument).
(cd "$work/capture" && "$capture" --frames 1 --out out -- x >/dev/null 2>&1) || fail "intro-capture failed"
want=$work/capture/out/000001.png
[ -s "$want" ] || fail "intro-capture wrote no picture"

pngs() { find "$1" -maxdepth 1 -name 'saturne-*.png' | sort; }
count_is() { [ "$(pngs "$1" | wc -l)" -eq "$2" ]; }
# The menu's first present is on screen once the second has begun; a
# picture is whole once the show has said where it wrote it.
menu_drawn() { [ "$(grep -c '^F' "$work/$1.trace" 2>/dev/null)" -ge 2 ]; }
shots_said() { [ "$(grep -c '^intro: screenshot written to ' "$work/$1.err" 2>/dev/null)" -ge "$2" ]; }

# shot RUN FOLDER: F12 twice in the menu, two files in FOLDER, each the
# capture's picture, each named on standard error.
shot() {
    run_name=$1
    local folder=$2 file
    start_show "$work/$1.err" run_intro "$work/show" "$1" x || fail "no window"
    wait_until 10 menu_drawn "$1" || fail "the menu was not drawn"
    press F12
    press F12
    wait_until 5 shots_said "$1" 2 || fail "the show did not say it wrote two screenshots"
    count_is "$folder" 2 || fail "not two screenshots in $folder: $(pngs "$folder")"
    while IFS= read -r file; do
        cmp -s "$file" "$want" || fail "$file is not the capture's picture of the menu"
        grep -qxF "intro: screenshot written to $file" "$work/$1.err" || fail "standard error does not name $file"
    done < <(pngs "$folder")
    show_running || fail "the show ended"
    kill -TERM "$intro_pid"
    end_show 5 || fail "the show did not end on SIGTERM"
    [ "$show_status" -eq 143 ] || fail "status $show_status after SIGTERM"
}

mkdir "$work/pictures"
XDG_PICTURES_DIR=$work/pictures shot pictures "$work/pictures"
unset XDG_PICTURES_DIR
home=$work/home   # the show's own (tools/xsession.sh)
mkdir -p "$home/.config" "$home/Pictures"
printf '# the desktop writes this\nXDG_PICTURES_DIR="$HOME/Mes images"\n' >"$home/.config/user-dirs.dirs"
shot desktop "$home/Mes images"
rm "$home/.config/user-dirs.dirs"
shot home "$home/Pictures"
mv "$home/Pictures" "$work/old-pictures"
shot here "$work/show"

# full_shot: F12 with the pictures folder on a full file system.
full_shot() {
    run_name=full
    local full=$work/full
    full_folder "$full" && fill_up "$full" || fail "no small file system"
    XDG_PICTURES_DIR=$full start_show "$work/full.err" run_intro "$work/show" full x || fail "no window"
    wait_until 10 menu_drawn full || fail "the menu was not drawn"
    press F12
    said() { grep -q '^intro: no screenshot: ' "$work/full.err" 2>/dev/null; }
    wait_until 5 said || fail "the show did not say why there is no screenshot"
    grep -qx "intro: no screenshot: cannot write $full/saturne-[0-9-]*\.png: No space left on device" "$work/full.err" ||
        fail "not the message of a full disk"
    [ -z "$(entries "$full")" ] || fail "left in the full folder: $(entries "$full" | tr '\n' ' ')"
    show_running || fail "the show ended"
    kill -TERM "$intro_pid"
    end_show 5 || fail "the show did not end on SIGTERM"
    release_folders "$work"
}
if [ "$fault_mode" = mounts ]; then
    full_shot
else
    echo "SKIPPED (full disk): no file system of the test's own can be made here"
fi
echo "PASS"
