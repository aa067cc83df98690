#!/bin/bash
# Every program answers --help and --version, each as its only argument:
# the text on standard output, nothing on standard error, status 0, and
# nothing else done. The show is given no display, so a show that started
# instead would fail to open its window; the music player is given a record
# folder of its own, which must stay empty.
#
# usage: program_info.sh VERSION PROGRAM ...
set -u
version=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Each program as built, and under another name, as a package installs it
# (a link named saturne-NAME): it names itself by the name it was called by.
mkdir "$work/links"
calls=()
for program in "$@"; do
    calls+=("$program")
    ln -s "$program" "$work/links/saturne-$(basename "$program")"
    calls+=("$work/links/saturne-$(basename "$program")")
done
for program in "${calls[@]}"; do
    name=$(basename "$program")
    for option in --help --version; do
        status=0
        (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$work" \
            "$program" "$option" >"$work/out" 2>"$work/err") || status=$?
        [ "$status" -eq 0 ] || fail "$name $option: status $status"
        [ ! -s "$work/err" ] || fail "$name $option: standard error: $(head -c 300 "$work/err")"
        case $option in
        --help) grep -q "^usage: $name " "$work/out" || fail "$name --help: no 'usage: $name' line: $(head -c 300 "$work/out")" ;;
        --version) [ "$(cat "$work/out")" = "$name $version" ] || fail "$name --version: '$(cat "$work/out")', not '$name $version'" ;;
        esac
        leftover=$(find "$work" -mindepth 1 ! -name out ! -name err ! -path "$work/links*")
        [ -z "$leftover" ] || fail "$name $option left files behind: $leftover"
    done
done
[ "$failures" -eq 0 ] || exit 1
echo "PASS"
