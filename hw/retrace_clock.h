// The retrace clock of mode 0x13, the one definition every host and test uses.
//
// One refresh is 800 x 449 dots at 25.175 MHz: 359200 / 25175000 s, which is
// exactly 1796/125875 s (about 14.2681 ms, 70.0863 refreshes a second).
// Times here are whole nanoseconds or sound frames counted from the start of
// retrace period 0; every conversion is exact integer arithmetic, without
// overflow for any run shorter than a few centuries.
#pragma once
#include <algorithm>
#include <cstdint>

constexpr std::int64_t RETRACE_PERIOD_NUMERATOR = 1796;       // seconds, over
constexpr std::int64_t RETRACE_PERIOD_DENOMINATOR = 125875;   // this

// The sound frame in which retrace period n (n >= 0) starts, at the given
// rate in frames a second: rounded down.
constexpr std::int64_t RetraceStartFrame(std::int64_t n, std::int64_t rate) {
    const std::int64_t whole = n / RETRACE_PERIOD_DENOMINATOR;
    const std::int64_t rest = n % RETRACE_PERIOD_DENOMINATOR;
    const std::int64_t perCycle = RETRACE_PERIOD_NUMERATOR * rate;
    return whole * perCycle + rest * perCycle / RETRACE_PERIOD_DENOMINATOR;
}

// Start of retrace period n (n >= 0), rounded down to the nanosecond: the
// same count at a billion a second.
constexpr std::int64_t RetraceStartNs(std::int64_t n) { return RetraceStartFrame(n, 1000000000); }

// The retrace period that holds moment ns (ns >= 0): the largest n with
// RetraceStartNs(n) <= ns.
constexpr std::int64_t RetracePeriodAt(std::int64_t ns) {
    // RETRACE_PERIOD_DENOMINATOR periods last exactly RETRACE_PERIOD_NUMERATOR s.
    constexpr std::int64_t cycleNs = RETRACE_PERIOD_NUMERATOR * 1000000000LL;
    const std::int64_t cycles = ns / cycleNs;
    const std::int64_t rest = ns % cycleNs;
    std::int64_t n = cycles * RETRACE_PERIOD_DENOMINATOR + rest * RETRACE_PERIOD_DENOMINATOR / cycleNs;
    // RetraceStartNs rounds down, so the start of n + 1 may lie at or before ns.
    while (RetraceStartNs(n + 1) <= ns) ++n;
    return n;
}

// The pacing rule of every host that waits in real time (the window, the
// page), on the periods of the clock above:
//   - S_VBL returns at the start of the next period after the present
//     moment, and never twice in one period: a call that comes back within
//     the period it last returned in waits for the one after;
//   - a present that would show exactly what is on screen, with no S_VBL
//     since the last present, is idle: the host waits (for an event, or a
//     while) instead of showing it again, so that a loop presenting without
//     retrace waits, as the language menu does, neither spins nor, on a
//     page, keeps the thread from the browser.
struct RetracePacing {
    std::int64_t lastPeriod = 0;     // period in which S_VBL last returned
    bool retraceSinceCopy = false;   // an S_VBL since the last present

    // The period S_VBL waits for, periodNow holding the present moment.
    std::int64_t NextPeriod(std::int64_t periodNow) const { return std::max(periodNow + 1, lastPeriod + 1); }

    // S_VBL has returned at the start of `period`.
    void Returned(std::int64_t period) {
        lastPeriod = period;
        retraceSinceCopy = true;
    }

    // Whether a present whose Frame and colours are `sameAsShown` is idle;
    // a present that is not counts as the copy after which S_VBL is awaited.
    bool IdlePresent(bool sameAsShown) {
        if (sameAsShown && !retraceSinceCopy) return true;
        retraceSinceCopy = false;
        return false;
    }
};
