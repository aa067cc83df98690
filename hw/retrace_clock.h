// The retrace clock of mode 0x13, the one definition every host and test uses.
//
// One refresh is 800 x 449 dots at 25.175 MHz: 359200 / 25175000 s, which is
// exactly 1796/125875 s (about 14.2681 ms, 70.0863 refreshes a second).
// Times here are whole nanoseconds or sound frames counted from the start of
// retrace period 0; every conversion is exact integer arithmetic, without
// overflow for any run shorter than a few centuries.
#pragma once
#include <cstdint>

constexpr std::int64_t RETRACE_PERIOD_NUMERATOR = 1796;      // seconds, over
constexpr std::int64_t RETRACE_PERIOD_DENOMINATOR = 125875;  // this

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
