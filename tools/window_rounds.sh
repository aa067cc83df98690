#!/bin/bash
# window_rounds.sh BUILD_DIR [ROUNDS [TESTS]]: the tests that run `intro` on a
# virtual display, run ROUNDS times (default 50) with `ctest --parallel 15`
# while 12 busy loops at the lowest priority keep every core loaded, as a
# loaded machine would. TESTS is a ctest -R pattern (default: every window,
# screenshot, end-to-end and installed-menu test, and the window on each
# desktop).
#
# Prints one line per round (its status, its duration, the tests that
# failed) and a total; the output of a failed round is kept in
# BUILD_DIR/window-rounds/round-N.log. Exit status 1 if any round failed.
# Each round is bounded by ctest's own time limits and 10 minutes as a whole;
# the busy loops end with the script, after 3 hours at the latest.
set -u
build=${1:?usage: window_rounds.sh BUILD_DIR [ROUNDS [TESTS]]}
rounds=${2:-50}
tests=${3:-'intro_window_e2e|intro_window_viewer_e2e|intro_screenshot_e2e|e2e_|install_menu|^window_'}
logs=$build/window-rounds
mkdir -p "$logs"

busy=()
for _ in $(seq 12); do
    timeout 3h nice -n 19 sh -c 'while :; do :; done' &
    busy+=($!)
done
trap 'kill "${busy[@]}" 2>/dev/null' EXIT

failed=0
for round in $(seq "$rounds"); do
    start=$SECONDS
    log=$logs/round-$round.log
    timeout 600 ctest --test-dir "$build" -R "$tests" --parallel 15 --output-on-failure >"$log" 2>&1
    status=$?
    if [ "$status" -eq 0 ]; then
        rm -f "$log"
        echo "round $round: passed in $((SECONDS - start)) s"
    else
        failed=$((failed + 1))
        echo "round $round: FAILED in $((SECONDS - start)) s:" \
            $(sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) .*/\1/p' "$log") "(see $log)"
    fi
done
echo "$rounds rounds, $((rounds - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
