#!/bin/bash
# The Windows zip holds exactly its folder: unpacked, saturne-win64/ is the
# same files, byte for byte, as the folder the Wine tests run; every program
# and DLL is there, every data file of the Linux build's stage the same, the
# texts in Windows line ends, and every DLL a program names is either shipped
# or one of Windows' own.
#
# usage: windows_zip.sh ZIP STAGE_DIR DATA_NAMES OBJDUMP
set -u
. "$(dirname "$0")/../tools/xsession.sh"

zip=$1 stage=$2 names=$3 objdump=$4
folder=$(dirname "$zip")/saturne-win64
new_work

(cd "$work" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
diff -r "$folder" "$work/saturne-win64" >"$work/diff.log" 2>&1 || fail "the zip differs from $folder"

cd "$work/saturne-win64" || fail "no saturne-win64 folder in the zip"
need_files . intro.exe intro-capture.exe MMI.exe png2bmp.exe SDL2.dll libopenmpt-0.dll \
    LICENSE.txt LISEZMOI-README.txt
IFS=, read -r -a data <<<"$names"
for name in "${data[@]}"; do
    cmp "$name" "$stage/$name" >/dev/null 2>&1 || fail "$name is not the Linux build's"
done
for text in LICENSE.txt LISEZMOI-README.txt licences/*.txt; do
    [ "$(grep -c $'\r$' "$text")" = "$(wc -l <"$text")" ] || fail "$text has lines without CR LF"
done
# What the programs and DLLs import, less what the zip carries: only the
# system's DLLs may remain.
for binary in *.exe *.dll; do
    "$objdump" -p "$binary" | sed -n 's/^\tDLL Name: //p'
done | sort -u >"$work/imports.log"
for dll in $(cat "$work/imports.log"); do
    [ -e "$dll" ] && continue
    case "${dll,,}" in
        kernel32.dll | user32.dll | gdi32.dll | shell32.dll | ole32.dll | oleaut32.dll | advapi32.dll | \
        winmm.dll | imm32.dll | version.dll | setupapi.dll | msvcrt.dll | rpcrt4.dll) ;;
        *) fail "$dll is named by a program or DLL but is not in the zip" ;;
    esac
done
echo "the zip holds $(find . -type f | wc -l) files, none missing"
exit 0
