// Exact fullscreen's arithmetic, pure: which display mode shows the show at
// its own rate, the clock of a mode's refreshes, and whether a display's
// vertical blanks come at its mode's rate. No SDL here: plain numbers.
//
//   ModeTiming             a mode's size and exact refresh: dotClock dots a
//                          second, dotsPerFrame dots a refresh (the total
//                          width times the total height, for an interlaced
//                          mode half of it, for a double-scanned one twice)
//   NearShowRate(mode)     its refresh lies within 0.5% of mode 0x13's own,
//                          25.175 MHz / (800 x 449), about 70.086 Hz
//   ChooseMode(modes, n)   the index of the mode exact fullscreen takes, or
//                          -1: of the modes near the show's rate, 640x400
//                          (mode 0x13's own lines, each show pixel 2x2),
//                          then 720x400 (the same picture between bars),
//                          then the largest; of two of one size, the one
//                          nearer the show's rate
//   TallPixels(mode)       a 400-line mode: a monitor spreads its lines over
//                          its whole 4:3 height, so each pixel is shown 1.2
//                          times as tall as wide (the picture is placed by
//                          scale::PictureRect's tall rule)
//   ModeClock              the start of each of a mode's refreshes after an
//                          origin, in exact integer nanoseconds
//   BlankFollowsMode(intervals, n, mode)
//                          the times between n + 1 consecutive vertical
//                          blanks of a display (ns) are those of the mode:
//                          their mean within 0.5% of its period and none
//                          more than a quarter period away from it (a
//                          virtual display's blank, timed by a server's own
//                          timer at a rate of its choosing, is not)
#pragma once
#include <cstdint>

namespace exact {

constexpr std::int64_t SHOW_DOT_CLOCK = 25175000;         // dots a second
constexpr std::int64_t SHOW_DOTS_PER_FRAME = 800 * 449;   // a refresh

struct ModeTiming {
    int width = 0, height = 0;
    std::int64_t dotClock = 0;       // dots a second
    std::int64_t dotsPerFrame = 0;   // dots a refresh
};

// Whether a/b lies within `thousandths`/1000 of c/d (all positive).
constexpr bool RatioNear(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d, std::int64_t thousandths) {
    // |a/b - c/d| <= (c/d) * t/1000  <=>  |a*d - c*b| * 1000 <= c*b*t, in
    // doubles: the products reach 1e17, where a double's error is far
    // below the margin.
    const double ad = static_cast<double>(a) * static_cast<double>(d);
    const double cb = static_cast<double>(c) * static_cast<double>(b);
    const double difference = ad > cb ? ad - cb : cb - ad;
    return difference * 1000.0 <= cb * static_cast<double>(thousandths);
}

constexpr bool NearShowRate(const ModeTiming& mode) {
    return mode.dotClock > 0 && mode.dotsPerFrame > 0 &&
           RatioNear(mode.dotClock, mode.dotsPerFrame, SHOW_DOT_CLOCK, SHOW_DOTS_PER_FRAME, 5);
}

constexpr bool TallPixels(const ModeTiming& mode) { return mode.height == 400; }

// How far a mode's refresh is from the show's, in a measure that orders modes.
inline double RateDistance(const ModeTiming& mode) {
    const double rate = static_cast<double>(mode.dotClock) / static_cast<double>(mode.dotsPerFrame);
    const double show = static_cast<double>(SHOW_DOT_CLOCK) / static_cast<double>(SHOW_DOTS_PER_FRAME);
    return rate > show ? rate - show : show - rate;
}

inline int ChooseMode(const ModeTiming* modes, int count) {
    const auto rank = [](const ModeTiming& m) -> std::int64_t {
        if (m.width == 640 && m.height == 400) return INT64_MAX;
        if (m.width == 720 && m.height == 400) return INT64_MAX - 1;
        return static_cast<std::int64_t>(m.width) * m.height;
    };
    int best = -1;
    for (int k = 0; k < count; ++k) {
        if (!NearShowRate(modes[k])) continue;
        if (best < 0 || rank(modes[k]) > rank(modes[best]) ||
            (rank(modes[k]) == rank(modes[best]) && RateDistance(modes[k]) < RateDistance(modes[best])))
            best = k;
    }
    return best;
}

// A mode's refreshes, counted from `originNs` (refresh 0 starts there).
struct ModeClock {
    std::int64_t originNs = 0;
    ModeTiming mode;

    // Start of refresh n (n >= 0): n * dotsPerFrame / dotClock s, rounded
    // down to the nanosecond, split so that no product overflows for any
    // run shorter than years.
    std::int64_t StartNs(std::int64_t n) const {
        const std::int64_t whole = n / mode.dotClock;   // whole seconds' worth of refreshes
        const std::int64_t rest = n % mode.dotClock;
        const std::int64_t restDots = rest * mode.dotsPerFrame;
        return originNs + whole * mode.dotsPerFrame * 1000000000LL + (restDots / mode.dotClock) * 1000000000LL +
               (restDots % mode.dotClock) * 1000000000LL / mode.dotClock;
    }

    // The refresh that holds moment t: the largest n with StartNs(n) <= t.
    std::int64_t PeriodAt(std::int64_t t) const {
        if (t <= originNs) return 0;
        const double guess = static_cast<double>(t - originNs) * static_cast<double>(mode.dotClock) /
                             (static_cast<double>(mode.dotsPerFrame) * 1e9);
        std::int64_t n = static_cast<std::int64_t>(guess);
        while (n > 0 && StartNs(n) > t) --n;
        while (StartNs(n + 1) <= t) ++n;
        return n;
    }

    // The period in whole nanoseconds, rounded.
    std::int64_t PeriodNs() const { return (mode.dotsPerFrame * 1000000000LL + mode.dotClock / 2) / mode.dotClock; }
};

inline bool BlankFollowsMode(const std::int64_t* intervalsNs, int count, const ModeTiming& mode) {
    if (count <= 0 || mode.dotClock <= 0 || mode.dotsPerFrame <= 0) return false;
    const double period = static_cast<double>(mode.dotsPerFrame) * 1e9 / static_cast<double>(mode.dotClock);
    double sum = 0;
    for (int k = 0; k < count; ++k) {
        const double interval = static_cast<double>(intervalsNs[k]);
        if (interval < period * 0.75 || interval > period * 1.25) return false;
        sum += interval;
    }
    const double mean = sum / count;
    return mean >= period * 0.995 && mean <= period * 1.005;
}

}   // namespace exact
