#!/bin/bash
# What png2bmp and the asset generator leave on disk when they cannot write:
# a table of destinations that fail (a full file system, a read-only one, a
# FIFO, a device node of the test's own, a folder), each row checking the
# exit status, the message (the file and the system's reason) and that what
# was there is still there, byte for byte, with no partial or temporary file
# beside it.
#
# usage: tool_output_faults.sh PNG2BMP ASSETGEN TEXT_DIR SONG_FILE STAGE_DIR
set -u
. "$(dirname "$0")/fault_folders.sh"
private_mounts "$@"

png2bmp=$1
assetgen=$2
texts=$3
song=$4
stage=$5

fault_table

# A 320x200 PNG: the start screen's picture, as any picture of the user's.
picture=$work/picture.png
mkdir "$work/show"
cp "$stage"/*.bmp "$stage"/*.txt "$work/show/"
(cd "$work/show" && "$stage/intro-capture" --frames 1 --out shot -- x >/dev/null 2>&1)
cp "$work/show/shot/000001.png" "$picture" 2>/dev/null || { echo "FAIL: intro-capture made no picture"; exit 1; }

old="the user's own picture, kept"
printf '%s' "$old" >"$work/old"

# run ROW STATUS MESSAGE COMMAND...: COMMAND's status and standard error.
run() {
    row=$1
    local want_status=$2 want_message=$3
    shift 3
    "$@" >"$work/out" 2>"$work/err"
    local status=$?
    [ "$status" = "$want_status" ] || fail "status $status, not $want_status"
    grep -qxF -- "$want_message" "$work/err" || fail "no line '$want_message' in: $(cat "$work/err")"
}

# kept FILE: FILE still holds the old bytes.
kept() {
    [ -f "$1" ] && cmp -s "$1" "$work/old" || fail "$1 was not kept as it was"
}

# ---- png2bmp

dir=$work/png-full
full_folder "$dir" || fail "no small file system"
for name in fond.bmp debut.bmp fclairl.bmp fsmbrl.bmp; do printf '%s' "$old" >"$dir/$name"; done
fill_up "$dir" 8   # room for the two arrows, not for a picture
run "png2bmp, full disk, over a file" 1 "png2bmp: cannot write $dir/fond.bmp: $(full_reason)" \
    in_full "$png2bmp" "$picture" "$dir/fond.bmp"
# The start screen goes with its arrows, which fit where the picture does
# not: those written are put back, and none of the three changes.
run "png2bmp, full disk, the start screen and its arrows" 1 "png2bmp: cannot write $dir/debut.bmp: $(full_reason)" \
    in_full "$png2bmp" "$picture" "$dir/debut.bmp"
for name in fond.bmp debut.bmp fclairl.bmp fsmbrl.bmp; do kept "$dir/$name"; done
only "$dir" fond.bmp debut.bmp fclairl.bmp fsmbrl.bmp

dir=$work/png-readonly
if readonly_folder "$dir"; then
    printf '%s' "$old" >"$dir/fond.bmp"
    readonly_seal "$dir"
    run "png2bmp, read-only" 1 "png2bmp: cannot write $dir/fond.bmp: $(readonly_reason)" \
        "$png2bmp" "$picture" "$dir/fond.bmp"
    kept "$dir/fond.bmp"
    only "$dir" fond.bmp
else
    echo "SKIPPED (png2bmp, read-only): no read-only folder can be had here"
fi

dir=$work/png-kinds
mkdir -p "$dir"
mkfifo "$dir/fifo.bmp"
mkdir "$dir/folder.bmp"
run "png2bmp onto a FIFO" 1 "png2bmp: cannot write $dir/fifo.bmp: not a regular file but a FIFO" \
    timeout 10 "$png2bmp" "$picture" "$dir/fifo.bmp"
[ -p "$dir/fifo.bmp" ] || fail "the FIFO is gone"
run "png2bmp onto a folder" 1 "png2bmp: cannot write $dir/folder.bmp: not a regular file but a directory" \
    "$png2bmp" "$picture" "$dir/folder.bmp"
[ -d "$dir/folder.bmp" ] || fail "the folder is gone"
if own_device "$dir/device.bmp"; then
    run "png2bmp onto a device node" 1 "png2bmp: cannot write $dir/device.bmp: not a regular file but a character device" \
        "$png2bmp" "$picture" "$dir/device.bmp"
    [ -c "$dir/device.bmp" ] || fail "the device node is gone"
    rm -f "$dir/device.bmp"
else
    echo "SKIPPED (png2bmp onto a device node): needs root"
fi
# An arrow that is not a file stops the start screen before anything is written.
mkfifo "$dir/fsmbrl.bmp"
run "png2bmp, the start screen with a FIFO for an arrow" 1 \
    "png2bmp: cannot write $dir/fsmbrl.bmp: not a regular file but a FIFO" \
    timeout 10 "$png2bmp" "$picture" "$dir/debut.bmp"
only "$dir" fifo.bmp folder.bmp fsmbrl.bmp

# A standard output nobody reads (png2bmp ... | true): the picture is
# written and the status is 0, the line that says so lost alone.
dir=$work/png-closed
mkdir -p "$dir"
row="png2bmp with its standard output a closed pipe"
("$png2bmp" "$picture" "$dir/out.bmp"; echo $? >"$work/status") 2>"$work/err" | (exec 0<&-; true)
[ "$(cat "$work/status")" = 0 ] || fail "status $(cat "$work/status"), not 0: $(cat "$work/err")"
[ -s "$dir/out.bmp" ] || fail "no picture written"
only "$dir" out.bmp

# Inputs that are not a plain file: a FIFO whose writer comes late or never,
# a pipe with nothing in it, a socket on standard input, endless streams and
# a PNG that declares more than it holds. Each ends at once (or after the
# FIFO's bounded wait) with a bounded amount of memory, never an abort.
dir=$work/png-inputs
mkdir -p "$dir"
cp "$picture" "$dir/-in.png"
mkfifo "$dir/late.png" "$dir/unwritten.png"
# 44 bytes: the signature and the header of a 320x200 picture, then a text
# chunk that says it holds 2 GiB (which a decoder would set memory aside for).
{ head -c 33 "$picture"; printf '\x7f\xff\xff\xf0tEXt'; head -c 3 /dev/zero; } >"$dir/huge-chunk.png"
limited() { (limit_memory "$png2bmp"; cd "$dir" && exec timeout 30 "$png2bmp" "$@"); }
inputs() {
    case $1 in
    late) (sleep 1; exec timeout 20 sh -c 'cat "$1" >"$2"' - "$picture" "$dir/late.png") & limited late.png late.bmp ;;
    unwritten) limited unwritten.png out.bmp ;;
    empty) : | limited /dev/stdin out.bmp ;;
    endless) yes | limited /dev/stdin out.bmp ;;
    endless-png) { head -c 8 "$picture"; cat /dev/zero; } | limited /dev/stdin out.bmp ;;
    huge-chunk) limited huge-chunk.png out.bmp ;;
    dash) limited -- -in.png -out.bmp ;;
    socket) python3 -c 'import socket, subprocess, sys
a, b = socket.socketpair()
with open(sys.argv[1], "rb") as f: a.sendall(f.read())
a.shutdown(socket.SHUT_WR)
sys.exit(subprocess.call(sys.argv[2:], stdin=b))' "$picture" bash -c "$(declare -f limited limit_memory); dir=$dir png2bmp=$png2bmp; limited /dev/stdin socket.bmp" ;;
    esac
}
(cd "$dir" && "$png2bmp" -- -in.png plain.bmp >/dev/null) || fail "png2bmp does not run"
# made ROW FILE COMMAND...: COMMAND succeeds and writes FILE, the picture.
made() {
    row=$1
    local file=$2
    shift 2
    "$@" >"$work/out" 2>"$work/err" || fail "status $?: $(cat "$work/err")"
    cmp -s "$dir/$file" "$dir/plain.bmp" || fail "$file is not the picture"
}
made "png2bmp from a FIFO whose writer comes a second late" late.bmp inputs late
run "png2bmp from a FIFO nobody writes" 1 "png2bmp: unwritten.png: cannot open: a FIFO with no writer: nothing came in 5 s" inputs unwritten
run "png2bmp from an empty pipe" 1 "png2bmp: /dev/stdin: cannot open: no data" inputs empty
run "png2bmp from an endless stream" 1 "png2bmp: /dev/stdin: not a PNG file" inputs endless
run "png2bmp from an endless stream that starts as a PNG" 1 \
    "png2bmp: /dev/stdin: cannot open: larger than 16 MiB, more than a 320x200 PNG ever needs" inputs endless-png
run "png2bmp from a PNG declaring a chunk of 2 GiB" 1 \
    "png2bmp: huge-chunk.png: unreadable PNG: a chunk runs past the end of the file" inputs huge-chunk
made "png2bmp with names after --" -out.bmp inputs dash
if command -v python3 >/dev/null; then
    made "png2bmp from a socket on its standard input" socket.bmp inputs socket
else
    echo "SKIPPED (png2bmp from a socket on its standard input): needs python3"
fi
only "$dir" -in.png -out.bmp huge-chunk.png late.bmp late.png plain.bmp unwritten.png $(command -v python3 >/dev/null && echo socket.bmp)

# ---- the asset generator

fresh=$work/fresh
mkdir "$fresh"
"$assetgen" "$fresh" "$texts" "$song" >/dev/null || { echo "FAIL: the generator does not run"; exit 1; }
names=$(entries "$fresh")

# each_whole DIR: every data file in DIR holds the old bytes or the whole
# new file, none is missing and nothing else is there.
each_whole() {
    local name
    for name in $names; do
        [ -f "$1/$name" ] && { cmp -s "$1/$name" "$work/old" || cmp -s "$1/$name" "$fresh/$name"; } ||
            fail "$1/$name is neither as it was nor whole"
    done
    # shellcheck disable=SC2086
    only "$1" $names
}

dir=$work/gen-full
full_folder "$dir" || fail "no small file system"
for name in $names; do printf '%s' "$old" >"$dir/$name"; done
fill_up "$dir"
run "assetgen, full disk" 1 "assetgen: cannot write $dir/fond.bmp: $(full_reason)" \
    in_full "$assetgen" "$dir" "$texts" "$song"
each_whole "$dir"

dir=$work/gen-readonly
if readonly_folder "$dir"; then
    for name in $names; do printf '%s' "$old" >"$dir/$name"; done
    readonly_seal "$dir"
    run "assetgen, read-only" 1 "assetgen: cannot write $dir/fond.bmp: $(readonly_reason)" \
        "$assetgen" "$dir" "$texts" "$song"
    for name in $names; do kept "$dir/$name"; done
    # shellcheck disable=SC2086
    only "$dir" $names
else
    echo "SKIPPED (assetgen, read-only): no read-only folder can be had here"
fi

dir=$work/gen-fifo
mkdir "$dir"
mkfifo "$dir/tb3.bmp"
run "assetgen with a FIFO among its files" 1 "assetgen: cannot write $dir/tb3.bmp: not a regular file but a FIFO" \
    timeout 60 "$assetgen" "$dir" "$texts" "$song"
[ -p "$dir/tb3.bmp" ] || fail "the FIFO is gone"
for name in $names; do
    [ "$name" = tb3.bmp ] || cmp -s "$dir/$name" "$fresh/$name" || fail "$name was not written beside the FIFO"
done

if [ "$failures" != 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "PASS"
