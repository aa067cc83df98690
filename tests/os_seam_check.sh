#!/bin/bash
# The operating system seam's checks (tests/os_seam_check.cpp), each program
# copied into a folder named "Été" and given a scratch folder to work in:
# first this system's, then the Windows one under Wine.
#
# usage: os_seam_check.sh OS_SEAM_CHECK OS_SEAM_CHECK_WINDOWS WINE_PREFIX
# The Windows half is skipped (exit 77 after the native checks passed)
# without mingw-w64 (OS_SEAM_CHECK_WINDOWS empty) or Wine.
set -u
. "$(dirname "$0")/../tools/xsession.sh"
. "$(dirname "$0")/../tools/winesession.sh"

native=$1 exe=$2 prefix=$3
export LC_ALL=C.UTF-8   # Wine reads the Unix file names as the locale says
new_work

mkdir -p "$work/native/Été" "$work/native/scratch"
cp "$native" "$work/native/Été/"
"$work/native/Été/$(basename "$native")" "$work/native/scratch" Été >"$work/native.out" 2>&1 ||
    fail "the seam's checks on this system"
[ -n "$exe" ] || { echo "SKIP: x86_64-w64-mingw32-g++-posix (mingw-w64) is not installed"; exit 77; }
need_wine
wine_prefix "$prefix"
mkdir -p "$work/windows/Été" "$work/windows/scratch"
cp "$exe" "$work/windows/Été/"
(cd "$work/windows" && timeout 120 wine "Été/$(basename "$exe")" scratch Été) >"$work/windows.raw" 2>&1
status=$?
tr -d '\r' <"$work/windows.raw" >"$work/windows.out"
[ "$status" -eq 0 ] || fail "the seam's checks on Windows (status $status)"
grep -q '^pictures folder: .\+' "$work/windows.out" || fail "Windows gives no pictures folder"
cat "$work/windows.out"
exit 0
