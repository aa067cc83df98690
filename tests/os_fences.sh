#!/bin/bash
# A build of the POSIX sources for a system they were not written for stops
# with an #error naming each function to write, and with nothing else: no
# other compile error (a Linux-only call left unfenced shows as one).
# Linux's headers stand in for the other system's, with __linux__ taken away.
#   os_fences.sh CXX SOURCE_DIR INCLUDE_DIR
set -u
cxx=$1 source=$2 include=$3
status=0
check() {   # FILE FUNCTION...
    local file=$1
    shift
    local out
    out=$("$cxx" -std=c++20 -fsyntax-only -U__linux__ -I"$source" -I"$include" "$source/$file" 2>&1)
    local others
    others=$(echo "$out" | grep -E ' error: ' | grep -v ' error: #error ')
    if [ -n "$others" ]; then
        echo "FAIL: $file, built for another system, has errors that are not its #errors:"
        echo "$others" | head -5
        status=1
    fi
    for function in "$@"; do
        if ! echo "$out" | grep -E ' error: #error ' | grep -qF "$function"; then
            echo "FAIL: $file, built for another system, does not name $function in an #error"
            status=1
        fi
    done
    [ $status = 0 ] && echo "ok: $file names $*"
}
check hw/os_posix.cpp os::SleepUntilNs os::ArmWaker os::ProgramFolder os::OpenLibrary
check tools/mmi/player_process_linux.cpp StartPlayer StopPlayer ShowOfThisCommand
exit $status
