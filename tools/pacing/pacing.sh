#!/bin/bash
# pacing.sh [STAGE_DIR]: runs the show once in its window on a private
# virtual X display (Xvfb, software rendering) and measures, live:
#
#   - the retrace clock: every return of a retrace wait, from the log the
#     desktop host writes when INTRO_TRACE_VBL is set; the mean and spread of
#     the time between consecutive returns (all of them, about 2500), how late
#     each return is after the start of its retrace period, and how many
#     periods were skipped (a frame not ready within its period);
#   - the title animation's duration: from the return of its first retrace
#     wait to that of the first wait after it (300 periods);
#   - processor time per second of show (user + system, all threads, from
#     /proc/PID/task/*/schedstat) of `intro`, and for reference of the X
#     server and of the music player, in the menu and in each phase.
#
# The keys: 6 s of menu, Enter, nothing until the final scene has run 10 s,
# then Esc. The show runs with its music, played by the staged MMI through
# SDL's disk audio driver into /dev/null, with a private XDG_RUNTIME_DIR.
# STAGE_DIR defaults to build/stage beside this script's repository. Needs
# Xvfb and xdotool. Takes about 45 s.
set -u
. "$(dirname "$0")/../xsession.sh"

here=$(cd "$(dirname "$0")" && pwd)
stage=${1:-$here/../../build/stage}
stage=$(cd "$stage" && pwd) || exit 2
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "pacing: $tool is not installed" >&2; exit 2; }
done
[ -x "$stage/intro" ] || { echo "pacing: no $stage/intro" >&2; exit 2; }

fail() {
    echo "pacing: $*" >&2
    [ -s "$work/pacing.err" ] && cat "$work/pacing.err" >&2
    exit 1
}
new_work
start_display || fail "Xvfb did not start"
start_show "$work/pacing.err" run_intro "$stage" pacing || fail "no window"
player=$(cat "$xdg/mmi/player.lock" 2>/dev/null)

# cpu_ns PID: processor time of all its threads so far, in ns (0 once gone).
cpu_ns() {
    cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ t += $1 } END { printf "%.0f", t }'
}
# sample NAME FROM TO: processor time per second of each process between
# FROM and TO seconds after Enter (after clock_start).
declare -a report
sample() {
    local name=$1 from=$2 to=$3
    sleep_until "$from"
    local a0 b0 c0 s0 a1 b1 c1 s1
    s0=$(now_us); a0=$(cpu_ns "$intro_pid"); b0=$(cpu_ns "$xvfb_pid"); c0=$(cpu_ns "${player:-0}")
    sleep_until "$to"
    s1=$(now_us); a1=$(cpu_ns "$intro_pid"); b1=$(cpu_ns "$xvfb_pid"); c1=$(cpu_ns "${player:-0}")
    report+=("$(awk -v n="$name" -v s="$s0" -v e="$s1" -v a0="$a0" -v a1="$a1" -v b0="$b0" -v b1="$b1" \
        -v c0="$c0" -v c1="$c1" 'BEGIN {
            d = (e - s) * 1e3
            printf "%-8s %5.1f s   intro %5.2f%%   X server %5.2f%%   music player %5.2f%%",
                n, d / 1e9, 100 * (a1 - a0) / d, 100 * (b1 - b0) / d, 100 * (c1 - c0) / d }')")
}

sleep 1
clock_start   # the menu, from 1 s after the window opened
sample menu 0 5
press Return
clock_start
# Title 0..4.28 s, phase A 4.28..12.84 s, phase B 12.84..21.4 s, then the final scene.
sample title 0.5 3.8
sample phaseA 5 12
sample phaseB 13.6 20.6
sample final 22.2 32.2
press Escape
end_show 5 || fail "the show did not end 5 s after Esc"

echo "pacing: intro in $stage on Xvfb, $(date -u '+%Y-%m-%d %H:%M UTC'), exit status $show_status"
p99=$(awk '$1 == "V" { printf "%.0f\n", $3 - $2 * 1796e9 / 125875 }' "$work/pacing.trace" | sort -n |
    awk '{ v[NR] = $1 } END { print v[int(NR * 0.99)] }')
awk -v p99="$p99" '
    BEGIN { period = 1796e9 / 125875 }   # ns: 800 x 449 dots at 25.175 MHz
    $1 == "V" {
        n++
        number[n] = $2; at[n] = $3
        late = $3 - $2 * period
        lateSum += late; if (late > lateMax) lateMax = late
    }
    END {
        if (n < 302) { print "pacing: only " n " retrace waits logged"; exit 1 }
        for (k = 2; k <= n; k++) {
            d = at[k] - at[k - 1]
            sum += d; sq += d * d; m++
            if (m == 1 || d < lo) lo = d
            if (d > hi) hi = d
            skipped += number[k] - number[k - 1] - 1
        }
        mean = sum / m; sd = sqrt(sq / m - mean * mean)
        printf "retrace waits: %d; time between returns: mean %.4f ms (nominal %.4f ms, %+.3f%%), standard deviation %.4f ms, min %.3f ms, max %.3f ms\n",
            n, mean / 1e6, period / 1e6, 100 * (mean - period) / period, sd / 1e6, lo / 1e6, hi / 1e6
        printf "return after the start of its period: mean %.3f ms, 99th percentile %.3f ms, max %.3f ms; periods skipped: %d\n",
            lateSum / n / 1e6, p99 / 1e6, lateMax / 1e6, skipped
        title = at[301] - at[1]
        printf "title animation: %.4f s (300 periods: %.4f s, %+.3f%%)\n", title / 1e9, 300 * period / 1e9,
            100 * (title - 300 * period) / (300 * period)
    }' "$work/pacing.trace"
echo "processor time per second of show (100% = one core):"
printf '  %s\n' "${report[@]}"
