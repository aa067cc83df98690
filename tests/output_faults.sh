#!/bin/bash
# What the programs write, under faults: a full file system, a read-only one,
# a FIFO, a device node, a folder where a file should go, an earlier file
# that a failed write must leave byte for byte, a second run into the same
# folder, a double interrupt, a standard output nobody reads, a file-size
# limit. Each row is one program under one fault, and asserts its exit
# status, its message and what is on disk afterwards. The rows run with
# SIGPIPE and SIGXFSZ at their defaults, as users' shells leave them: a
# program that does not ignore them itself is killed by them here too.
#
# usage: output_faults.sh STAGE_DIR [PATTERN]   (every row, or those whose
#                                              names match the grep pattern)
#        output_faults.sh STAGE_DIR ROW USER   (one row, as the runner calls it)
#
# Every row runs as root and again as the plain user `nobody` (through
# setpriv), except where only one of them can meet the fault: a device node
# of the test's own is made by root only, a folder without write permission
# stops only a plain user. A full or read-only file system is a small tmpfs
# mounted in a private mount namespace (unshare -m); where the machine does
# not allow that, a full disk is a file-size limit (ulimit -f) and the
# read-only rows are skipped. Not run as root at all: the rows run as the
# current user only, as a plain user's.
#
# A row is a function row_NAME; ROWS lists them with who runs them (both,
# root, nobody). Rows of another program go beside these: make the fault
# under $place (the row's own folder, on the small file system for the full
# and read-only rows), run the program with `run`, then check with
# `expect_status`, `expect_error` and the helpers below.
set -u

stage=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
script=$here/$(basename "$0")
. "$here/fault_folders.sh"   # limit_memory

fail() {
    echo "FAIL ${row:-}${who:+ as $who}: $*" >&2
    [ -n "${place:-}" ] && [ -d "$place" ] && { echo "--- $place:" >&2; ls -lA "$place" >&2; }
    [ -s "${err:-/nonexistent}" ] && { echo "--- standard error:" >&2; cat "$err" >&2; }
    exit 1
}

# ---- rows ----------------------------------------------------------------

ROWS="
capture-full-disk both
capture-wav-full-disk both
capture-wav-no-new-file both
capture-full-from-the-start both
capture-read-only-fs both
capture-wav-fifo both
capture-wav-folder both
capture-wav-device root
capture-unwritable-folder nobody
capture-list-is-a-folder both
capture-second-run both
capture-two-at-once both
capture-refused-changes-nothing both
capture-force-cannot-remove nobody
capture-picture-name-not-a-file both
capture-one-file-twice both
capture-double-interrupt both
capture-without-end both
capture-closed-output both
capture-file-size-limit both
capture-keys-not-a-script both
capture-wav-past-4-gib root
capture-long-name both
capture-keeps-mode both
capture-without-proc both
"

# Pictures and sound onto a full disk: the picture that does not fit is
# named with the system's reason; frames.tsv lists exactly the pictures whole
# beside it; the WAV, if there, is whole; no temporary is left.
row_capture-full-disk() {
    small_fs 600
    run_capture --keys keys.txt --frames 400 --out "$place/c" --wav "$place/s.wav"
    expect_cut_short 'c/[0-9]{6}\.png|s\.wav' "$FULL"
}

# expect_cut_short NAMES REASONS: a run into $place/c and $place/s.wav ended
# by a write that failed, status 2, one of NAMES named with one of REASONS
# (regular expressions); frames.tsv lists exactly the pictures whole beside
# it, at least one; the WAV, if there, is whole; no temporary is left.
expect_cut_short() {
    expect_status 2
    expect_error "^intro-capture: cannot write $place/($1): ($2)$"
    expect_listed_pictures "$place/c"
    [ "$(listed "$place/c")" -ge 1 ] || fail "no picture fitted"
    [ ! -e "$place/s.wav" ] || expect_whole_wav "$place/s.wav"
    expect_no_temporaries "$place" "$place/c"
}

# A sound track that does not fit, over a WAV of an earlier run: named with
# the reason, the earlier WAV byte for byte as it was, the list and the
# commands whole.
row_capture-wav-full-disk() {
    small_fs 64
    head -c 3000 /dev/urandom >"$place/s.wav"
    cp "$place/s.wav" "$work/earlier.wav"
    run_capture --keys keys.txt --from 1000 --frames 400 --out "$place/c" --wav "$place/s.wav"
    expect_status 2
    expect_error "^intro-capture: cannot write $place/s.wav: ($FULL)$"
    cmp -s "$place/s.wav" "$work/earlier.wav" || fail "the earlier WAV was changed"
    [ "$(cat "$place/c/frames.tsv")" = "$(printf 'present\tretraces')" ] || fail "frames.tsv is not the bare header"
    grep -qx 'MMI saturne.MOD' "$place/c/commands.txt" || fail "commands.txt lacks the start command"
    expect_no_temporaries "$place" "$place/c"
}

# A sound track whose file cannot even be made (no inode left), over a WAV
# of an earlier run: named with the reason, the earlier WAV as it was.
row_capture-wav-no-new-file() {
    [ "$fs_mode" = tmpfs ] || return 77   # a file-size limit cannot refuse a new file
    mount -t tmpfs -o size=256k,nr_inodes=8,mode=1777 output-faults "$place" || fail "cannot mount a tmpfs"
    head -c 3000 /dev/urandom >"$place/s.wav"
    cp "$place/s.wav" "$work/earlier.wav"
    local n=0
    while touch "$place/filler-$n" 2>/dev/null; do n=$((n + 1)); done
    run_capture --keys keys.txt --frames 5 --out "$work/out-$who" --wav "$place/s.wav"
    expect_status 2
    expect_error "^intro-capture: cannot write $place/s.wav: No space left on device$"
    cmp -s "$place/s.wav" "$work/earlier.wav" || fail "the earlier WAV was changed or removed"
}

# A disk already full, with no picture to write (--from past the end): the
# list cannot be written, and the run says so before the show starts.
row_capture-full-from-the-start() {
    [ "$fs_mode" = tmpfs ] || return 77   # a file-size limit cannot make a disk full before any write
    small_fs 64
    dd if=/dev/zero of="$place/filler" bs=4096 2>/dev/null
    mkdir -m 1777 "$place/c"
    run_capture --keys keys.txt --from 1000 --frames 5 --out "$place/c"
    expect_status 2
    expect_error "^intro-capture: cannot write $place/c/frames.tsv: ($FULL)$"
    [ -z "$(ls -A "$place/c")" ] || fail "something was left in the capture folder"
}

row_capture-read-only-fs() {
    read_only_fs || return 77
    run_capture --keys keys.txt --frames 5 --out "$place/c"
    expect_status 2
    expect_error "^intro-capture: cannot create $place/c: Read-only file system$"
    run_capture --keys keys.txt --frames 5 --out "$work/out-$who" --wav "$place/s.wav"
    expect_status 2
    expect_error "^intro-capture: cannot write $place/s.wav: Read-only file system$"
    [ -z "$(ls -A "$place")" ] || fail "something was written"
}

# A destination that is not a file is refused before the show starts, and
# kept; nothing is written.
wav_not_a_file() {
    local kind=$1
    run_capture --keys keys.txt --frames 5 --out "$place/c" --wav "$place/w"
    expect_status 2
    expect_error "^intro-capture: cannot write $place/w: not a regular file but $kind$"
    [ ! -e "$place/c" ] || fail "the capture folder was made"
}
row_capture-wav-fifo() {
    mkfifo "$place/w"
    wav_not_a_file "a FIFO"
    [ -p "$place/w" ] || fail "the FIFO is gone"
}
row_capture-wav-folder() {
    mkdir "$place/w"
    touch "$place/w/inside"
    wav_not_a_file "a directory"
    [ -f "$place/w/inside" ] || fail "the folder was changed"
}
row_capture-wav-device() {
    mknod "$place/w" c 1 3 || return 77   # the null device's numbers, under our own folder
    wav_not_a_file "a character device"
    [ -c "$place/w" ] || fail "the device node is gone"
}

row_capture-unwritable-folder() {
    chmod 555 "$place"
    run_capture --keys keys.txt --frames 5 --out "$place"
    expect_status 2
    expect_error "^intro-capture: cannot write $place/frames.tsv: Permission denied$"
    [ -z "$(ls -A "$place")" ] || fail "something was written"
}

row_capture-list-is-a-folder() {
    mkdir -p "$place/c/frames.tsv"
    run_capture --keys keys.txt --frames 5 --out "$place/c"
    expect_status 2
    expect_error "^intro-capture: cannot write $place/c/frames.tsv: not a regular file but a directory$"
    [ -d "$place/c/frames.tsv" ] || fail "the folder in frames.tsv's place is gone"
    [ "$(find "$place/c" -name '*.png' | wc -l)" -eq 0 ] || fail "pictures were written"
}

# A second run into the folder of a first is refused and changes nothing;
# with --force it replaces the first run's files and nothing else.
row_capture-second-run() {
    run_capture --keys keys.txt --frames 8 --out "$place/c"
    expect_status 0
    echo mine >"$place/c/notes.txt"
    (cd "$place/c" && ls -A && cat frames.tsv) >"$work/first"
    run_capture --keys keys.txt --frames 3 --out "$place/c"
    expect_status 2
    expect_error "^intro-capture: $place/c holds another capture's pictures \(8, such as [0-9]{6}\.png\): give another --out, or --force to remove that capture's files and capture anew$"
    (cd "$place/c" && ls -A && cat frames.tsv) | cmp -s - "$work/first" || fail "the refused run changed the folder"
    # What a killed run leaves: temporaries of its picture and of its list.
    touch "$place/c/.000009.png.tmp-99999-0" "$place/c/.frames.tsv.tmp-99999-1"
    echo mine >"$place/c/.notes.txt.tmp-1-1"
    # Names the capture never writes, however like its own.
    local theirs=(0000001.png .frames.tsv.tmp-backup .000002.png.tmp-1-x)
    for name in "${theirs[@]}"; do echo mine >"$place/c/$name"; done
    run_capture --keys keys.txt --frames 3 --out "$place/c" --force
    expect_status 0
    for name in notes.txt .notes.txt.tmp-1-1 "${theirs[@]}"; do
        [ "$(cat "$place/c/$name")" = mine ] || fail "--force removed $name, which is not the capture's"
        rm "$place/c/$name"
    done
    expect_listed_pictures "$place/c"
    [ "$(listed "$place/c")" -eq 3 ] || fail "$(listed "$place/c") pictures listed after --force, not 3"
    [ ! -e "$place/c/.000009.png.tmp-99999-0" ] && [ ! -e "$place/c/.frames.tsv.tmp-99999-1" ] ||
        fail "--force left the earlier run's temporaries"
}

# Two captures into one folder at once: the second is refused while the
# first runs, with --force too, and changes nothing; a picture's name that
# something takes during a run fails that run, and the file there is kept.
row_capture-two-at-once() {
    (cd "$data" && exec "${as[@]}" "$stage/intro-capture" --keys keys.txt --frames 5000 --out "$place/c") \
        >"$work/out" 2>"$work/err-first" </dev/null &
    local pid=$! deadline=$((SECONDS + 60))
    trap 'kill -KILL $pid 2>/dev/null' EXIT   # never left stopped by a row that fails
    # Held still, its folder held too, as soon as it has begun.
    until [ -e "$place/c/000040.png" ]; do
        [ "$SECONDS" -lt "$deadline" ] || { kill -KILL "$pid"; fail "the first capture did not get going"; }
    done
    kill -STOP "$pid"
    folder_state "$place/c" >"$work/before"
    local force
    for force in "" --force; do
        run_capture --keys keys.txt --frames 5 --out "$place/c" $force
        expect_status 2
        expect_error "^intro-capture: cannot capture into $place/c: in use by another process \(another capture is writing into it\)$"
        folder_state "$place/c" | cmp -s - "$work/before" || fail "the second run ${force:+(with $force) }changed the folder"
    done
    local last taken
    last=$(cd "$place/c" && ls | grep -E '^[0-9]{6}\.png$' | sort | tail -n 1)
    taken=$(printf '%06d.png' $((10#${last%.png} + 100)))
    echo mine >"$place/c/$taken"
    kill -CONT "$pid"
    wait_for_end "$pid"
    err=$work/err-first
    expect_status 2
    expect_error "^intro-capture: cannot write $place/c/$taken: File exists$"
    [ "$(cat "$place/c/$taken")" = mine ] || fail "the file that took a picture's name was replaced"
    rm "$place/c/$taken"
    expect_listed_pictures "$place/c"
    expect_no_temporaries "$place/c"
}

# A run refused for what is in its folder leaves the folder as it was:
# --force over an earlier capture whose commands.txt is a FIFO, or whose
# frames.tsv is a folder; without --force, a lone list beside a
# commands.txt that is a folder.
row_capture-refused-changes-nothing() {
    local earlier name kind force words
    while read -r earlier name kind force words; do
        rm -rf "$place/c"
        if [ "$earlier" = capture ]; then
            run_capture --keys keys.txt --frames 8 --out "$place/c"
            expect_status 0
        else
            mkdir "$place/c"
            printf 'present\tretraces\n1\t0\n' >"$place/c/frames.tsv"
        fi
        rm -f "$place/c/$name"
        if [ "$kind" = fifo ]; then mkfifo "$place/c/$name"; else mkdir "$place/c/$name"; fi
        folder_state "$place/c" >"$work/before"
        [ "$force" = - ] && force=
        run_capture --keys keys.txt --frames 3 --out "$place/c" $force
        expect_status 2
        expect_error "^intro-capture: cannot write $place/c/$name: not a regular file but $words$"
        folder_state "$place/c" | cmp -s - "$work/before" || fail "the refused run changed the folder ($name a $kind)"
    done <<EOF
capture commands.txt fifo --force a FIFO
capture frames.tsv folder --force a directory
list commands.txt folder - a directory
EOF
}

# --force over a capture of which one file may not be removed (root's, in
# a sticky folder of root's): refused before any file is removed.
row_capture-force-cannot-remove() {
    mkdir -m 1777 "$place/c"
    run_capture --keys keys.txt --frames 8 --out "$place/c"
    expect_status 0
    chown root "$place/c/000005.png"
    folder_state "$place/c" >"$work/before"
    run_capture --keys keys.txt --frames 3 --out "$place/c" --force
    expect_status 2
    expect_error "^intro-capture: cannot remove $place/c/000005.png: Operation not permitted$"
    folder_state "$place/c" | cmp -s - "$work/before" || fail "the refused run removed files"
}

# An entry of a picture's name that is not a file (a folder 000300.png) is
# refused at the start, with --force too, not met after 299 pictures.
row_capture-picture-name-not-a-file() {
    local force
    for force in "" --force; do
        mkdir -p "$place/c/000300.png"
        run_capture --keys keys.txt --frames 400 --out "$place/c" $force
        expect_status 2
        expect_error "^intro-capture: cannot write $place/c/000300.png: not a regular file but a directory$"
        [ "$(ls -A "$place/c")" = 000300.png ] || fail "the refused run wrote into the folder ${force:+(with $force)}"
    done
}

# Two options that name one file, through a link too, or a file named as
# one of the capture's own in its folder, or the folder itself: refused
# before the show starts, with both options named, and nothing made.
row_capture-one-file-twice() {
    mkdir "$place/real"
    ln -s real "$place/link"
    local wav out how
    while IFS='|' read -r wav out how; do
        run_capture --keys keys.txt --frames 5 --wav "$wav" --out "$out"
        expect_status 2
        expect_error "^intro-capture: --wav $wav and --out $out $how: give each its own$"
        [ "$(ls -A "$place")" = "$(printf 'link\nreal')" ] && [ -z "$(ls -A "$place/real")" ] ||
            fail "--wav $wav --out $out: something was made"
    done <<EOF
$place/c/frames.tsv|$place/c|name the same file, one of the capture's own
$place/link/commands.txt|$place/real|name the same file, one of the capture's own
$place/real/000005.png|$place/link|name the same file, one of the capture's own
$place/c|$place/c|name the same file
$place/c|$place/c/d|overlap, the folder inside the file
EOF
}

# Two interrupts 1 ms apart, in the middle of a capture with sound: one
# ending, with its message; the list and the WAV whole. Several times over,
# since the second lands at a different point each time.
row_capture-double-interrupt() {
    local round
    for round in 1 2 3 4 5; do
        rm -rf "$place/c" "$place/s.wav"
        (cd "$data" && exec "${as[@]}" "$stage/intro-capture" --keys keys.txt --out "$place/c" \
            --wav "$place/s.wav") >"$work/out" 2>"$err" &
        local pid=$!
        wait_for_pictures "$place/c" $((round * 40)) "$pid"
        kill -INT "$pid"
        sleep 0.001
        kill -INT "$pid" 2>/dev/null
        wait_for_end "$pid"
        expect_status 130
        expect_error "^intro-capture: stopped by SIGINT: the pictures and sound up to here are complete$"
        expect_listed_pictures "$place/c"
        expect_whole_wav "$place/s.wav"
        expect_no_temporaries "$place" "$place/c"
    done
}

# Standard output a pipe nobody reads (intro-capture ... | true), for the
# show's "Bye !"; then standard error one, for the stop message: a write
# that fails there loses no file, and the status stays the show's (or the
# signal's).
row_capture-closed-output() {
    printf '0 0x1C\n1650 0x01\n' >"$work/whole.txt"
    (cd "$data" && exec "${as[@]}" "$stage/intro-capture" --keys "$work/whole.txt" --out "$place/c" \
        --wav "$place/s.wav") 2>"$err" </dev/null | true
    status=${PIPESTATUS[0]}
    expect_status 0
    [ "$(listed "$place/c")" -ge 1600 ] || fail "$(listed "$place/c") pictures listed, not the whole show's"
    expect_listed_pictures "$place/c"
    grep -qx 'MMI saturne.MOD' "$place/c/commands.txt" || fail "commands.txt lacks the start command"
    expect_whole_wav "$place/s.wav"
    expect_no_temporaries "$place" "$place/c"
    # Standard error a FIFO whose only reader goes once the capture runs.
    mkfifo "$work/unread"
    exec 4<>"$work/unread"
    (cd "$data" && exec "${as[@]}" "$stage/intro-capture" --keys keys.txt --out "$place/d" \
        --wav "$place/t.wav") >/dev/null 2>"$work/unread" </dev/null &
    local pid=$!
    wait_for_pictures "$place/d" 40 "$pid"
    exec 4<&-
    kill -TERM "$pid"
    wait_for_end "$pid"
    expect_status 143
    expect_listed_pictures "$place/d"
    expect_whole_wav "$place/t.wav"
    expect_no_temporaries "$place" "$place/d"
}

# A file-size limit (ulimit -f) with SIGXFSZ at its default: a write past it
# fails as on a full disk, "File too large", status 2, and the list and the
# files before it are whole.
row_capture-file-size-limit() {
    ulimit -f 200
    run_capture --keys keys.txt --frames 3000 --out "$place/c" --wav "$place/s.wav"
    expect_cut_short 'c/[0-9]{6}\.png|c/frames\.tsv|s\.wav' 'File too large'
}

row_capture-without-end() {
    small_fs 64   # should it run on, it cannot fill more than this
    run_capture --out "$place/c"
    expect_status 2
    head -n 1 "$err" | grep -Eq "^intro-capture: needs --keys FILE \(a key script that ends the show\) or --frames N: without keys the menu waits for ever$" ||
        fail "standard error does not say what is needed"
    [ "$(sed -n 2p "$err")" = "Try 'intro-capture --help' for more information." ] ||
        fail "the message is not followed by the line naming --help"
    [ "$(wc -l <"$err")" -eq 2 ] || fail "more than the reason and the line naming --help"
    [ ! -e "$place/c" ] || fail "the capture folder was made"
}

# A key script that is not a file, or has no end: refused, each with the
# system's reason, within seconds and a bounded memory (a FIFO's writer is
# waited for a few seconds).
row_capture-keys-not-a-script() {
    mkfifo "$work/keys-fifo"
    mkdir "$work/keys-folder"
    local keys reason
    while IFS='|' read -r keys reason; do
        run_keys "$keys"
        expect_status 2
        head -n 1 "$err" | grep -qxF "intro-capture: cannot read key script '$keys': $reason" ||
            fail "--keys $keys: standard error does not say '$reason'"
        [ ! -e "$place/c" ] || fail "--keys $keys: the capture folder was made"
    done <<EOF
/dev/zero|not a regular file but a character device
$work/keys-fifo|a FIFO with no writer: nothing came in 5 s
$work/keys-folder|not a regular file but a directory
$work/no-such-keys|No such file or directory
/dev/fd/5|larger than 16 MiB
EOF
}
# run_keys FILE: the capture with --keys FILE, and an endless pipe on
# descriptor 5, under a memory limit.
run_keys() {
    (limit_memory "$stage/intro-capture"; run_capture --keys "$1" --frames 5 --out "$place/c" 5< <(yes '0 0x1C'); exit $status)
    status=$?
}

# A sound track past 4 GiB (6 h 20 min of the final scene, no pictures):
# an RF64 file, as players read one, its ds64 sizes those it has, never a
# WAV header whose sizes wrap around. Run where the disk has room for it.
row_capture-wav-past-4-gib() {
    local room
    room=$(df --output=avail -B1M "$place" | tail -n 1)
    [ "$room" -ge 6144 ] || { echo "note: $room MiB free here, the row needs 6 GiB" >&2; return 77; }
    (cd "$data" && exec timeout -k 5 1200 "${as[@]}" "$stage/intro-capture" --keys keys.txt --frames 1600000 \
        --from 1600001 --out "$place/c" --wav "$place/s.wav") >"$work/out" 2>"$err" </dev/null
    status=$?
    expect_status 0
    local size
    size=$(stat -c %s "$place/s.wav")
    [ "$size" -gt $((4 << 30)) ] || fail "the WAV holds $size bytes, not more than 4 GiB"
    [ "$(head -c 4 "$place/s.wav")" = RF64 ] && [ "$(tail -c +13 "$place/s.wav" | head -c 4)" = ds64 ] &&
        [ "$(tail -c +73 "$place/s.wav" | head -c 4)" = data ] || fail "not an RF64 file"
    [ "$(od -An -tu8 -j 20 -N 8 "$place/s.wav" | tr -d ' ')" -eq $((size - 8)) ] &&
        [ "$(od -An -tu8 -j 28 -N 8 "$place/s.wav" | tr -d ' ')" -eq $((size - 80)) ] &&
        [ "$(od -An -tu8 -j 36 -N 8 "$place/s.wav" | tr -d ' ')" -eq $(((size - 80) / 4)) ] ||
        fail "the ds64 chunk does not give the file's sizes ($size bytes)"
    if command -v ffprobe >/dev/null; then
        local duration
        duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$place/s.wav")
        awk -v d="$duration" -v s=$(((size - 80) / 4)) 'BEGIN { e = d - s / 48000; exit !(e < 0.01 && e > -0.01) }' ||
            fail "a player reads $duration s, not $(((size - 80) / 4 / 48000)) s"
    fi
    rm -f "$place/s.wav"
}

# A destination whose name is near the system's limit (250 of 255 bytes):
# written, though its temporary's name cannot be that name and a suffix.
row_capture-long-name() {
    local name
    name=$(printf 'a%.0s' $(seq 246)).wav
    run_capture --keys keys.txt --frames 100 --out "$place/c" --wav "$place/$name"
    expect_status 0
    expect_whole_wav "$place/$name"
    expect_no_temporaries "$place" "$place/c"
}

# A file replaced keeps its permissions, and its owner where the system lets
# the run give it: a WAV of mode 0600 stays 0600 (as root, and nobody's).
row_capture-keeps-mode() {
    head -c 3000 /dev/urandom >"$place/s.wav"
    chmod 600 "$place/s.wav"
    chown nobody "$place/s.wav"
    run_capture --keys keys.txt --frames 100 --out "$place/c" --wav "$place/s.wav"
    expect_status 0
    expect_whole_wav "$place/s.wav"
    [ "$(stat -c '%a %U' "$place/s.wav")" = "600 nobody" ] ||
        fail "the WAV is now $(stat -c '%a %U' "$place/s.wav"), not 600 nobody"
}

# /proc not mounted (a container, a chroot): a new file cannot be named
# through it, so it is named from the start and renamed into place.
row_capture-without-proc() {
    [ "$fs_mode" = tmpfs ] || return 77   # /proc can only be hidden in a mount namespace of the row's own
    # AddressSanitizer reads its options and its leak check's threads
    # through /proc, and stops a program's end without it.
    ! ldd "$stage/intro-capture" 2>/dev/null | grep -q libasan || return 77
    mount -t tmpfs -o size=64k no-proc /proc || fail "cannot hide /proc"
    run_capture --keys keys.txt --frames 30 --out "$place/c" --wav "$place/s.wav"
    expect_status 0
    [ "$(listed "$place/c")" -eq 30 ] || fail "$(listed "$place/c") pictures listed, not 30"
    expect_listed_pictures "$place/c"
    expect_whole_wav "$place/s.wav"
    expect_no_temporaries "$place" "$place/c"
}

# ---- helpers -------------------------------------------------------------

# run_capture ARG...: intro-capture in the data folder, as the row's user,
# for a minute at most.
run_capture() {
    (cd "$data" && exec timeout -k 5 60 "${as[@]}" "$stage/intro-capture" "$@") >"$work/out" 2>"$err" </dev/null
    status=$?
}

expect_status() { [ "$status" -eq "$1" ] || fail "status $status, not $1"; }

# wait_for_pictures DIR N PID: until DIR holds N pictures of the capture PID
# (a minute at most, however loaded the machine).
wait_for_pictures() {
    local waited=0
    until [ "$(find "$1" -name '[0-9]*.png' 2>/dev/null | wc -l)" -ge "$2" ]; do
        sleep 0.05
        waited=$((waited + 1))
        [ "$waited" -lt 1200 ] || { kill -KILL "$3"; fail "the capture did not get going"; }
    done
}

# wait_for_end PID: the capture's end, a minute at most; its status in $status.
wait_for_end() {
    local waited=0
    while kill -0 "$1" 2>/dev/null && [ "$waited" -lt 600 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    kill -KILL "$1" 2>/dev/null
    wait "$1"
    status=$?
}

# The whole of standard error is one line matching the extended regex.
expect_error() {
    [ "$(wc -l <"$err")" -eq 1 ] && grep -Eq "$1" "$err" || fail "standard error is not /$1/"
}

listed() { tail -n +2 "$1/frames.tsv" | wc -l; }

# What a folder holds: each entry's name, kind, owner and size, and the
# contents of its files.
folder_state() {
    (cd "$1" && find . -printf '%p %y %u %s\n' | sort && find . -type f -exec md5sum {} + | sort)
}

# frames.tsv names exactly the pictures in the folder, and each is a whole
# PNG (it ends with its IEND chunk).
expect_listed_pictures() {
    local dir=$1
    [ -f "$dir/frames.tsv" ] || fail "no frames.tsv in $dir"
    tail -n +2 "$dir/frames.tsv" | cut -f 1 | while read -r n; do printf '%06d.png\n' "$n"; done >"$work/listed"
    (cd "$dir" && find . -maxdepth 1 -name '[0-9]*.png' -printf '%f\n' | sort) >"$work/on-disk"
    cmp -s "$work/listed" "$work/on-disk" ||
        fail "frames.tsv lists $(wc -l <"$work/listed") pictures, $(wc -l <"$work/on-disk") are on disk"
    local png
    while read -r png; do
        [ "$(tail -c 8 "$dir/$png" | od -An -tx1 | tr -d ' \n')" = "49454e44ae426082" ] || fail "$png is not whole"
    done <"$work/on-disk"
}

# The WAV's header gives the length the file has.
expect_whole_wav() {
    local wav=$1 size
    [ -f "$wav" ] || fail "no WAV at $wav"
    size=$(stat -c %s "$wav")
    [ "$(od -An -tu4 -j 4 -N 4 "$wav" | tr -d ' ')" -eq $((size - 8)) ] &&
        [ "$(od -An -tu4 -j 40 -N 4 "$wav" | tr -d ' ')" -eq $((size - 44)) ] ||
        fail "the WAV's header does not give its length ($size bytes)"
}

expect_no_temporaries() {
    local left
    left=$(find "$@" -maxdepth 1 -name '.*.tmp-*' 2>/dev/null)
    [ -z "$left" ] || fail "temporaries left: $left"
}

# small_fs KB: the row's place on a tmpfs of that size (this row runs in a
# private mount namespace), else a file-size limit of that size.
small_fs() {
    if [ "$fs_mode" = tmpfs ]; then
        mount -t tmpfs -o "size=${1}k,mode=1777" output-faults "$place" || fail "cannot mount a tmpfs"
    else
        ulimit -f "$1"
    fi
}

read_only_fs() {
    [ "$fs_mode" = tmpfs ] || return 1
    mount -t tmpfs -o size=64k,mode=1777,ro output-faults "$place" || fail "cannot mount a read-only tmpfs"
}

# ---- one row -------------------------------------------------------------

if [ $# -ge 3 ]; then
    row=$2 who=$3
    work=$OUTPUT_FAULTS_WORK/$row-$who
    data=$OUTPUT_FAULTS_WORK/data
    fs_mode=$OUTPUT_FAULTS_FS
    mkdir -p "$work/place"
    place=$work/place
    err=$work/err
    chmod 1777 "$work" "$place"
    as=()
    [ "$who" = nobody ] && as=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
    FULL='No space left on device|File too large'
    "row_$row"
    exit $?
fi

# ---- the runner ----------------------------------------------------------

# SIGPIPE and SIGXFSZ at their defaults for every row, whatever this script
# was started with (a signal ignored on entry cannot be reset by bash), and
# SIGINT and SIGTERM, which the rows send.
if [ -z "${OUTPUT_FAULTS_SIGNALS:-}" ]; then
    OUTPUT_FAULTS_SIGNALS=default exec env --default-signal=PIPE,XFSZ,INT,TERM bash "$script" "$@"
fi

for need in "$stage/intro-capture" "$stage/fond.bmp" "$stage/saturne.MOD"; do
    [ -e "$need" ] || { echo "SKIP: no $need" >&2; exit 77; }
done
OUTPUT_FAULTS_WORK=$(mktemp -d)
export OUTPUT_FAULTS_WORK
trap 'rm -rf "$OUTPUT_FAULTS_WORK"' EXIT
chmod 755 "$OUTPUT_FAULTS_WORK"
# The data files where a plain user may read them, with the keys every row
# plays: Enter at once, the final scene for ever.
mkdir "$OUTPUT_FAULTS_WORK/data"
cp "$stage"/*.bmp "$stage"/*.txt "$stage/saturne.MOD" "$OUTPUT_FAULTS_WORK/data/"
printf '0 0x1C\n' >"$OUTPUT_FAULTS_WORK/data/keys.txt"
chmod -R a+rX "$OUTPUT_FAULTS_WORK/data"

root=no
[ "$(id -u)" -eq 0 ] && root=yes
users=$([ $root = yes ] && echo "root nobody" || echo user)   # user: whoever runs this, not root
if [ $root = yes ] && ! setpriv --reuid=nobody --regid=nogroup --clear-groups -- test -x "$stage/intro-capture"; then
    echo "note: nobody cannot run $stage/intro-capture: the rows run as root only"
    users=root
fi
export OUTPUT_FAULTS_FS=limit
if [ $root = yes ] && unshare -m sh -c "mount -t tmpfs -o size=64k t '$OUTPUT_FAULTS_WORK/data' && umount '$OUTPUT_FAULTS_WORK/data'" 2>/dev/null; then
    OUTPUT_FAULTS_FS=tmpfs
else
    echo "note: no private tmpfs here: a full disk is a file-size limit, and the read-only rows are skipped"
fi

failed=0 passed=0 skipped=0
while read -r name for; do
    [ -n "$name" ] || continue
    [ $# -lt 2 ] || grep -q -e "$2" <<<"$name" || continue
    for who in $users; do
        case "$for" in root) [ "$who" = root ] || continue ;; nobody) [ "$who" != root ] || continue ;; esac
        if [ "$OUTPUT_FAULTS_FS" = tmpfs ]; then
            unshare -m bash "$script" "$stage" "$name" "$who"
        else
            bash "$script" "$stage" "$name" "$who"
        fi
        case $? in
        0) passed=$((passed + 1)); echo "ok   $name as $who" ;;
        77) skipped=$((skipped + 1)); echo "skip $name as $who" ;;
        *) failed=$((failed + 1)) ;;
        esac
    done
done <<<"$ROWS"
echo "$passed passed, $skipped skipped, $failed failed"
[ "$failed" -eq 0 ]
