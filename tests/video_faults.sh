#!/bin/bash
# intro-capture --video when a run does not go to its end: a full file
# system, a destination that is a folder, Ctrl-C in the middle (the archive
# and the upload), and options that do not fit. Each row checks the exit
# status, the message, and what is left on disk: the whole, shorter video
# or nothing at all, never a temporary beside it.
#
# usage: video_faults.sh INTRO_CAPTURE STAGE_DIR
set -u
. "$(dirname "$0")/fault_folders.sh"
private_mounts "$@"

capture=$1
stage=$2
if ! command -v ffprobe >/dev/null || ! command -v ffmpeg >/dev/null; then
    echo "SKIPPED: ffmpeg and ffprobe are not installed"
    exit 77
fi

fault_table

show=$work/show
mkdir "$show"
cp "$stage"/*.bmp "$stage"/*.txt "$stage"/*.MOD "$show/"
# The whole show to Esc, and the show held in its final scene (no Esc).
printf '1 0x50\n2 0x1C\n1000 0x48\n1400 0x01\n' >"$show/whole.txt"
printf '1 0x50\n2 0x1C\n1000 0x48\n' >"$show/endless.txt"

# run ROW STATUS MESSAGE ARG...: intro-capture's status and standard error
# (MESSAGE in it, unless empty) in the show's folder.
run() {
    row=$1
    local want_status=$2 want_message=$3
    shift 3
    (cd "$show" && "$@") >"$work/out" 2>"$work/err"
    local status=$?
    [ "$status" = "$want_status" ] || fail "status $status, not $want_status: $(cat "$work/err")"
    [ -z "$want_message" ] || grep -qF -- "$want_message" "$work/err" || fail "no '$want_message' in: $(cat "$work/err")"
}

# whole FILE: ffmpeg reads FILE to its end without a complaint; its sound
# lasts as long as its pictures (within one refresh and one AAC frame).
whole() {
    local file=$1
    [ -f "$file" ] || { fail "no $file"; return; }
    local complaints
    complaints=$(ffmpeg -v error -i "$file" -f null - 2>&1)
    [ -z "$complaints" ] || fail "$file does not decode cleanly: $complaints"
    local frames video audio
    frames=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$file")
    [ "${frames:-0}" -gt 10 ] || fail "$file holds ${frames:-no} pictures"
    video=$(ffprobe -v error -select_streams v -show_entries stream=duration -of csv=p=0 "$file")
    audio=$(ffprobe -v error -select_streams a -show_entries stream=duration -of csv=p=0 "$file")
    [ "$video" = N/A ] && video=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$file")
    [ "$audio" = N/A ] && audio=$video
    awk -v v="$video" -v a="$audio" 'BEGIN { d = v - a; if (d < 0) d = -d; exit !(d < 0.04) }' ||
        fail "$file: pictures $video s, sound $audio s"
}

# wait_for_temporary NAME SIZE: until the temporary of $work/NAME is larger
# than SIZE (find's -size), a minute at most.
wait_for_temporary() {
    for _ in $(seq 600); do
        [ -n "$(find "$work" -maxdepth 1 -name ".$1.tmp-*" -size "+$2")" ] && return
        sleep 0.1
    done
}

# interrupt_when FILE SIZE STATUS NAME SIGNAL...: once the temporary of
# $work/FILE is past SIZE, the capture $pid gets each SIGNAL in turn, the
# next as soon as the one before has been taken (it is no longer pending:
# two pending at once would be taken lowest number first); it ends with
# STATUS, saying it was stopped by NAME, and FILE is whole.
interrupt_when() {
    local file=$1 size=$2 want=$3 name=$4 signal status pending
    shift 4
    wait_for_temporary "$file" "$size"
    for signal in "$@"; do
        kill -"$signal" "$pid"
        for _ in $(seq 5000); do
            pending=$(awk '/^ShdPnd:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) || break
            [ -n "$pending" ] && (((0x$pending >> ($(kill -l "$signal") - 1)) & 1)) || break
        done
    done
    wait "$pid"
    status=$?
    [ "$status" = "$want" ] || fail "status $status, not $want: $(cat "$work/err")"
    grep -qF "stopped by $name" "$work/err" || fail "no word of $name in: $(cat "$work/err")"
    whole "$work/$file"
}

# A full file system: the first write it refuses ends the run; nothing is left.
full_folder "$work/full"
fill_up "$work/full" 64
run full-archive 2 "cannot write $work/full/saturne.mkv: $(full_reason)" \
    in_full "$capture" --keys whole.txt --video "$work/full/saturne.mkv"
only "$work/full"
run full-upload 2 "cannot write $work/full/saturne.mp4: $(full_reason)" \
    in_full "$capture" --keys whole.txt --video "$work/full/saturne.mp4" --scale 5x6
only "$work/full"

# A folder where the video would go: refused before the show, kept.
mkdir "$work/taken.mkv"
run folder 2 "cannot write $work/taken.mkv: not a regular file but a directory" \
    "$capture" --keys whole.txt --video "$work/taken.mkv"
[ -d "$work/taken.mkv" ] || fail "the folder is gone"

# A data file missing (--data names a folder without them): the show ends
# before its first picture, and no video replaces the one there.
mkdir "$work/nodata"
printf 'an earlier video, kept' >"$work/kept.mkv"
row=no-pictures
(cd "$work/nodata" && "$capture" --data . --keys "$show/whole.txt" --video "$work/kept.mkv") >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 1 ] || fail "status $status, not 1: $(cat "$work/err")"
[ "$(cat "$work/kept.mkv")" = "an earlier video, kept" ] || fail "the earlier video was not kept"
only "$work/nodata"
rm -r "$work/nodata" "$work/kept.mkv"

# Ctrl-C: the capture ends at its next refresh with a whole, shorter video.
for kind in mkv mp4; do
    row=interrupted-$kind
    options=()
    [ "$kind" = mp4 ] && options=(--scale 5x6)
    (cd "$show" && exec "$capture" --keys endless.txt --video "$work/cut.$kind" "${options[@]}") 2>"$work/err" &
    pid=$!
    # Stopped once its file holds some pictures, however slow the machine.
    interrupt_when "cut.$kind" 400k 130 SIGINT INT
    if [ "$kind" = mp4 ]; then
        # The index still at the front: a moov box before the mdat box.
        head -c 200000 "$work/cut.mp4" | grep -qa moov || fail "no index at the front"
    fi
done
only "$work" cut.mkv cut.mp4 full show taken.mkv out err

# SIGTERM, then SIGINT before the run has ended: the first one decides,
# though the second comes while the show waits for the upload's encoders.
row=term-then-int
for _ in 1 2 3; do
    (cd "$show" && exec "$capture" --keys endless.txt --video "$work/first.mp4") 2>"$work/err" &
    pid=$!
    interrupt_when first.mp4 100k 143 SIGTERM TERM INT
    rm -f "$work/first.mp4"
done

# A stop signal in the first moments of a run, while its files are being
# made: whenever it comes, no temporary is left beside the video. (SIGTERM,
# which a background job of a script never has ignored, as it may SIGINT.)
row=stopped-at-once
mkdir "$work/early"
for round in $(seq 30); do
    (cd "$show" && exec "$capture" --keys whole.txt --video "$work/early/v.mp4" --scale 5x6) >/dev/null 2>&1 &
    pid=$!
    sleep "0.0$((round % 10))"   # from 0 to 90 ms after the start
    kill -TERM "$pid"
    wait "$pid"
    status=$?
    [ "$status" = 143 ] || fail "round $round: status $status, not 143"
done
left=$(find "$work/early" -name '.*.tmp-*')
[ -z "$left" ] || fail "temporaries left: $left"
rm -r "$work/early"

# The video inside a capture folder that does not exist yet: the folder is
# made first, as for every file of the run.
row=into-a-new-folder
run "$row" 0 "" "$capture" --keys whole.txt --frames 200 --video "$work/new/v.mkv" --out "$work/new"
whole "$work/new/v.mkv"
[ "$(tail -n +2 "$work/new/frames.tsv" | wc -l)" -gt 10 ] || fail "no pictures listed beside the video"
rm -r "$work/new"

# One file named twice: refused before the show starts, both options named,
# nothing made.
for row_options in "wav-is-video:--wav $work/x.mkv --video $work/x.mkv:--wav $work/x.mkv and --video $work/x.mkv name the same file" \
    "video-is-folder:--video $work/c.mkv --out $work/c.mkv:--video $work/c.mkv and --out $work/c.mkv name the same file" \
    "video-is-a-picture:--video $work/o/000005.png --video-preset archive --out $work/o:--video $work/o/000005.png and --out $work/o name the same file, one of the capture's own"; do
    IFS=: read -r name options message <<<"$row_options"
    # shellcheck disable=SC2086
    run "one-file-twice-$name" 2 "intro-capture: $message: give each its own" "$capture" --keys whole.txt $options
done
[ ! -e "$work/x.mkv" ] && [ ! -e "$work/c.mkv" ] && [ ! -e "$work/o" ] || { row=one-file-twice; fail "something was made"; }

# No file name, and no picture in range: refused, or said so with a status
# that is not 0; an earlier video at the path is left as it was, never
# passed off as this run's.
run video-without-a-name 2 "intro-capture: --video needs a file name" "$capture" --keys whole.txt --video ''
printf 'an earlier video, kept' >"$work/kept.mkv"
run no-picture-in-range 2 "cannot write $work/kept.mkv: no picture in range (--from 99999" \
    "$capture" --keys whole.txt --video "$work/kept.mkv" --from 99999
[ "$(cat "$work/kept.mkv")" = "an earlier video, kept" ] || fail "the earlier video was not kept"
rm "$work/kept.mkv"

# A failure in the middle of a video on a terminal (a file-size limit): the
# progress line is ended before the message, which starts a line of its own.
row=failure-on-a-terminal
if command -v script >/dev/null; then
    (cd "$show" && ulimit -f 80000 && script -qfec "$capture --keys whole.txt --video $work/cut-short.mkv" /dev/null) \
        >"$work/terminal" 2>&1
    tr '\r' '\n' <"$work/terminal" >"$work/lines"
    grep -q '^intro-capture: video: ' "$work/lines" || fail "no progress line was shown: $(cat "$work/lines")"
    grep -q "^intro-capture: cannot write $work/cut-short.mkv: File too large" "$work/lines" ||
        fail "the message does not start a line: $(grep -a 'cannot write' "$work/lines")"
    [ ! -e "$work/cut-short.mkv" ] || fail "a video was left"
else
    echo "SKIPPED ($row): needs script (util-linux)"
fi

# The whole show on a terminal: the progress line is ended when the show goes
# back to its text screen, so that its "Bye !" starts a line of its own, and
# the last progress line comes after it.
row=bye-on-a-terminal
if command -v script >/dev/null; then
    (cd "$show" && script -qfec "$capture --keys whole.txt --video $work/whole.mkv" /dev/null) >"$work/terminal" 2>&1 ||
        fail "the capture failed: $(cat "$work/terminal")"
    tr '\r' '\n' <"$work/terminal" | tr -d '\000' >"$work/lines"
    grep -qx 'Bye ! *' "$work/lines" || fail "Bye ! is not a line of its own: $(grep -a 'Bye' "$work/lines")"
    [ "$(grep -a -A100 '^Bye !' "$work/lines" | grep -c '^intro-capture: video: ')" = 1 ] ||
        fail "not one progress line after Bye !, the last: $(grep -a -A100 '^Bye !' "$work/lines")"
    rm "$work/whole.mkv"
else
    echo "SKIPPED ($row): needs script (util-linux)"
fi

# Options that do not fit: refused before the show, nothing written.
for row_options in "preset:--video a.avi:.mkv (the archive) or .mp4" \
    "bad-preset:--video a.mp4 --video-preset web:not 'web'" \
    "archive-scale:--video a.mkv --scale 10x12:are for the upload video" \
    "scale-shape:--video a.mp4 --scale 10x10:H/W = 6/5" \
    "rate:--video a.mp4 --rate 0:from 1 to 70" \
    "without-video:--scale 5x6:go with --video FILE"; do
    IFS=: read -r name options message <<<"$row_options"
    # shellcheck disable=SC2086
    run "options-$name" 2 "$message" "$capture" --keys whole.txt $options
done
[ ! -e "$show/a.mp4" ] && [ ! -e "$show/a.mkv" ] && [ ! -e "$show/a.avi" ] || { row=options; fail "a file was written"; }

[ "$failures" = 0 ] && echo "all rows passed"
[ "$failures" = 0 ]
