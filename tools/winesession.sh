# Shell functions, to be sourced after tools/xsession.sh, for runs of the
# Windows build's programs under Wine in the tests: one private Wine prefix,
# made once and reused by every test, quiet, and no Wine process left behind.
#
# Every test that uses the prefix holds CTest's resource lock "wine"
# (tests/windows.cmake): the prefix has one Wine server, which wine_cleanup
# ends with everything it runs.
#
#   need_wine            ends the script with status 77 (skipped), saying so,
#                        if wine or wineserver is not installed.
#   wine_prefix DIR      makes DIR the prefix (WINEPREFIX), setting it up
#                        first (wineboot, under a lock, so that two tests that
#                        start together make it once) unless it is ready, and
#                        has wine_cleanup run at exit before cleanup. Wine's
#                        own messages are off (WINEDEBUG=-all); no menu
#                        entries, no .NET or HTML engine installers, no crash
#                        dialog; the prefix's user folders (Pictures, ...)
#                        lie in DIR.home, not in the user's home. Call it
#                        after new_work.
#   wine_cleanup         ends every process of the prefix (wineserver -k)
#                        and waits for its server to end.
#   run_wine DIR TAG PROGRAM.exe [ARG...]
#                        run_in DIR TAG wine PROGRAM.exe ARG...: exec's the
#                        Windows program from DIR, output in work/TAG.out and
#                        work/TAG.err, trace in work/TAG.trace (the Unix path
#                        works: Wine maps / to a drive, and a path from the
#                        root is taken on the current folder's drive).
#   wine_processes NAME  the ids of this run's processes whose command line
#                        holds NAME (MMI.exe, say).

need_wine() { need_tools wine wineserver; }

wine_prefix() {
    export WINEPREFIX=$1
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe,winedbg.exe="
    export HOME=$1.home
    mkdir -p "$HOME" "$(dirname "$1")"
    local lock
    exec {lock}>"$1.lock"
    flock "$lock"
    if [ ! -e "$WINEPREFIX/.ready" ]; then
        rm -rf "$WINEPREFIX"
        timeout 120 wineboot --init >"$work/wineboot.log" 2>&1 || { flock -u "$lock"; fail "wineboot could not set up $WINEPREFIX"; }
        timeout 60 wineserver --wait
        touch "$WINEPREFIX/.ready"
    fi
    flock -u "$lock"
    exec {lock}>&-
    trap 'wine_cleanup; cleanup' EXIT
}

wine_cleanup() {
    [ -n "${WINEPREFIX:-}" ] || return 0
    timeout 10 wineserver --kill 2>/dev/null
    timeout 10 wineserver --wait 2>/dev/null
    return 0
}

run_wine() {
    local dir=$1 tag=$2
    shift 2
    run_in "$dir" "$tag" wine "$@"
}

wine_processes() {
    local p
    for p in $(run_processes); do
        tr '\0' ' ' 2>/dev/null <"/proc/$p/cmdline" | grep -qF "$1" && echo "$p"
    done
}
