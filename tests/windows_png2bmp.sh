#!/bin/bash
# png2bmp.exe under Wine writes the same picture file, byte for byte, as the
# Linux png2bmp, for a picture of few colours (a frame of the show) and for
# one of many (the icon stretched, which the quantizer reduces).
#
# usage: windows_png2bmp.sh WINDOWS_DIR PNG2BMP INTRO_CAPTURE STAGE_DIR ICON_PNG WINE_PREFIX
# Exit 77 (skipped) without Wine or ImageMagick.
set -u
. "$(dirname "$0")/../tools/xsession.sh"
. "$(dirname "$0")/../tools/winesession.sh"

windows=$1 png2bmp=$2 capture=$3 stage=$4 icon=$5 prefix=$6

need_wine
need_tools convert
need_files "$windows" png2bmp.exe
new_work
wine_prefix "$prefix"

(cd "$stage" && "$capture" --frames 1 --out "$work/menu" -- x >/dev/null) || fail "no frame captured"
cp "$work/menu/000001.png" "$work/few.png"
convert "$icon" -resize '320x200!' "PNG24:$work/many.png" || fail "convert could not stretch the icon"

mkdir "$work/linux" "$work/windows"
for picture in few many; do
    (cd "$work/linux" && "$png2bmp" "../$picture.png" "$picture.bmp") >"$work/$picture-linux.log" 2>&1 ||
        fail "$picture: png2bmp failed (status $?)"
    (cd "$work/windows" && timeout 60 wine "$windows/png2bmp.exe" "../$picture.png" "$picture.bmp") \
        >"$work/$picture-windows.log" 2>&1 || fail "$picture: png2bmp.exe failed (status $?)"
    cmp "$work/linux/$picture.bmp" "$work/windows/$picture.bmp" >"$work/$picture-cmp.log" 2>&1 ||
        fail "$picture: the two picture files differ"
    # What each said about the colours: the same, but for line ends.
    [ "$(tr -d '\r' <"$work/$picture-windows.log")" = "$(cat "$work/$picture-linux.log")" ] ||
        fail "$picture: png2bmp.exe said $(cat "$work/$picture-windows.log")"
done
echo "png2bmp.exe: the same picture files as png2bmp"
exit 0
