#!/bin/bash
# intro-capture.exe under Wine against this build's intro-capture, run from
# the Windows programs' folder as a user unpacks it, copied into a folder
# named "Café/Документы" (paths are UTF-8 in the program, wide at Windows):
#   french-whole  the whole show in French, both model phases to their end,
#                 with --wav: the same pictures, frames.tsv, commands.txt and
#                 WAV, byte for byte, and "Bye !" with status 0
#   english-cut   the same in English with both model phases cut short
#   data-faults   a data file missing, or a folder in its place, before the
#                 menu and after it: "Erreur fichier.", status 1, and which
#                 file and why on standard error; and --video, which this
#                 build has not: status 2 and why
#   interrupt     Ctrl+C in the middle of a capture (Wine turns SIGINT into
#                 the console's Ctrl+C event): status 130, every picture
#                 listed in frames.tsv on disk and the Linux capture's, and a
#                 complete WAV, the Linux capture's samples up to there
#
# usage: windows_capture.sh CASE WINDOWS_DIR INTRO_CAPTURE STAGE_DIR WINE_PREFIX
# Exit 77 (skipped) without Wine.
set -u
. "$(dirname "$0")/../tools/xsession.sh"
. "$(dirname "$0")/../tools/winesession.sh"

case=$1 windows=$2 capture=$3 stage=$4 prefix=$5
run_name=$case

need_wine
need_files "$windows" intro-capture.exe libopenmpt-0.dll fond.bmp saturne.MOD
new_work
wine_prefix "$prefix"
export LC_ALL=C.UTF-8   # Wine reads the Unix file names as the locale says

# The Windows folder: the programs' folder as unpacked, under a name that is
# not ASCII.
folder="$work/Café/Документы"
mkdir -p "$folder"
cp -r "$windows"/. "$folder/"

# Runs intro-capture.exe in DIR with ARGS; its output in work/TAG.out and
# TAG.err (line ends as on Linux), its status in status.
capture_exe() {
    local dir=$1 tag=$2
    shift 2
    (cd "$dir" && exec timeout 600 wine ./intro-capture.exe "$@") >"$work/$tag.raw" 2>"$work/$tag.err"
    status=$?
    tr -d '\r' <"$work/$tag.raw" >"$work/$tag.out"
}

# The same capture on both builds, then every file compared.
same_capture() {
    local keys=$1
    printf "$keys" >"$work/keys.txt"
    (cd "$stage" && "$capture" --keys "$work/keys.txt" --out "$work/linux" --wav "$work/linux.wav") \
        >"$work/linux.out" 2>"$work/linux.err" || fail "the Linux capture failed"
    capture_exe "$folder" windows --keys "$work/keys.txt" --out shots --wav sound.wav
    [ "$status" -eq 0 ] || fail "intro-capture.exe ended with status $status"
    [ "$(cat "$work/windows.out")" = "Bye !" ] || fail "intro-capture.exe printed '$(cat "$work/windows.out")'"
    diff -r "$work/linux" "$folder/shots" >"$work/diff.log" 2>&1 || fail "the captures differ"
    cmp "$work/linux.wav" "$folder/sound.wav" >"$work/cmp.log" 2>&1 || fail "the WAVs differ"
    echo "$(($(wc -l <"$work/linux/frames.tsv") - 1)) frames, frames.tsv, commands.txt and the WAV the same"
}

# A data file taken away: missing, or a folder in its place.
data_fault() {
    local name=$1 kind=$2 keys=$3 why=$4
    local run=$work/fault-$name-$kind
    mkdir "$run"
    cp "$folder"/*.exe "$folder"/*.dll "$folder"/*.bmp "$folder"/*.txt "$folder"/saturne.MOD "$run/"
    rm "$run/$name"
    [ "$kind" = directory ] && mkdir "$run/$name"
    printf "$keys" >"$run/keys.txt"
    capture_exe "$run" "fault-$name-$kind" --keys keys.txt --out shots
    [ "$status" -eq 1 ] || fail "$name $kind: status $status, not 1"
    [ "$(cat "$work/fault-$name-$kind.out")" = "Erreur fichier." ] ||
        fail "$name $kind: printed '$(cat "$work/fault-$name-$kind.out")'"
    grep -q "^intro-capture: cannot open $name in .*: $why" "$work/fault-$name-$kind.err" ||
        fail "$name $kind: standard error does not say '$why'"
}

# The four bytes at OFFSET of FILE as a whole number, little-endian.
le32() { od -An -tu4 -j "$2" -N 4 "$1" | tr -d ' '; }

case $case in
french-whole)
    same_capture '0 0x1C\n1700 0x01\n'
    ;;
english-cut)
    same_capture '1 0x50\n2 0x1C\n303 0x48\n400 0x01\n'
    ;;
data-faults)
    data_fault tb3.bmp missing '' 'No such file or directory'
    data_fault tb3.bmp directory '' 'not a regular file but a directory'
    data_fault francais.txt missing '0 0x1C\n' 'No such file or directory'
    data_fault francais.txt directory '0 0x1C\n' 'not a regular file but a directory'
    echo "a missing data file and a folder in its place: Erreur fichier., status 1"
    capture_exe "$folder" video --frames 1 --video saturne.mp4
    [ "$status" -eq 2 ] || fail "--video: status $status, not 2"
    grep -qF "intro-capture: --video is not available in this build: FFmpeg's libraries are not built for Windows here" \
        "$work/video.err" || fail "--video does not say why it is not there: $(cat "$work/video.err")"
    [ ! -e "$folder/saturne.mp4" ] || fail "--video wrote a file"
    echo "--video: not in this build, and why"
    ;;
interrupt)
    printf '0 0x1C\n' >"$work/keys.txt"   # French, then the final scene for ever
    (cd "$folder" && exec wine ./intro-capture.exe --keys "$work/keys.txt" --out shots --wav sound.wav) \
        >"$work/windows.raw" 2>"$work/windows.err" &
    pid=$!
    # frames.tsv takes its place at the end: the pictures tell how far it got.
    listed() { [ "$(find "$folder/shots" -name '[0-9]*.png' 2>/dev/null | wc -l)" -gt 400 ]; }
    wait_until 120 listed || { kill -KILL "$pid"; fail "the capture did not get past the title"; }
    kill -INT "$pid"
    timeout 60 tail --pid="$pid" -f /dev/null
    wait "$pid"
    status=$?
    [ "$status" -eq 130 ] || fail "status $status after Ctrl+C, not 130"
    grep -q 'stopped by Ctrl+C' "$work/windows.err" || fail "standard error does not say it was stopped by Ctrl+C"
    last=$(tail -n 1 "$folder/shots/frames.tsv" | cut -f 1)
    pictures=$(find "$folder/shots" -name '*.png' | wc -l)
    [ "$pictures" -eq "$last" ] || fail "$last frames listed, $pictures pictures on disk"
    # The Linux capture to the last listed frame, and to one more.
    for n in "$last" "$((last + 1))"; do
        (cd "$stage" && "$capture" --keys "$work/keys.txt" --frames "$n" --out "$work/linux-$n" \
            --wav "$work/linux-$n.wav") >"$work/linux-$n.out" 2>"$work/linux-$n.err" ||
            fail "the Linux capture to frame $n failed"
    done
    rm "$work/linux-$last/commands.txt" "$folder/shots/commands.txt"
    diff -r "$work/linux-$last" "$folder/shots" >"$work/diff.log" 2>&1 || fail "the pictures or frames.tsv differ"
    # Complete: the header gives the length the file has; the samples are
    # the Linux capture's, to the retrace before or after the last frame.
    wav=$folder/sound.wav
    size=$(stat -c %s "$wav")
    [ "$(le32 "$wav" 4)" -eq $((size - 8)) ] && [ "$(le32 "$wav" 40)" -eq $((size - 44)) ] ||
        fail "the WAV's header does not give its length"
    shorter=$(stat -c %s "$work/linux-$last.wav") longer=$(stat -c %s "$work/linux-$((last + 1)).wav")
    [ "$size" -ge "$shorter" ] && [ "$size" -le "$longer" ] ||
        fail "the WAV holds $size bytes, not $shorter to $longer"
    cmp -i 44 -n $((size - 44)) "$wav" "$work/linux-$((last + 1)).wav" >"$work/cmp.log" 2>&1 ||
        fail "the WAV's samples differ"
    echo "stopped by Ctrl+C after $last frames: every listed picture on disk and the same, the WAV complete"
    ;;
*)
    fail "no such case: $case"
    ;;
esac
exit 0
