// How long each picture of the show stays on a display, from the moments
// the window put them on screen (a present trace): for a display that, at
// each of its refreshes, shows the newest picture complete by then. Pure
// arithmetic over nanoseconds, for bench/cadence.cpp and its tests.
//
//   FixedRate(presents, hz, phases)
//       a display refreshing hz times a second, its refreshes falling at
//       each of `phases` evenly spaced offsets in turn (a display's phase
//       against the show's clock is anyone's), every picture but the last
//       counted once per phase: how many refreshes showed it
//   Variable(presents, lowHz, highHz)
//       a display of variable refresh (VRR) between lowHz and highHz, as a
//       fullscreen window drives it: it refreshes when a picture is
//       complete, but never sooner than 1/highHz after its last refresh,
//       and shows the same picture again when none came for 1/lowHz
//
// Each gives Holds: how many pictures were never shown (a newer one came
// first), shown for one refresh, two, three or more, and the time on
// screen of those shown (from their first refresh to the next picture's),
// mean, least and most, in milliseconds.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace cadence {

struct Holds {
    long pictures = 0;
    long never = 0, one = 0, two = 0, more = 0;
    double meanMs = 0, leastMs = 0, mostMs = 0;
};

namespace detail {

inline void Count(Holds& holds, long refreshes, double onScreenNs, double& sum) {
    ++holds.pictures;
    if (refreshes == 0) {
        ++holds.never;
        return;
    }
    if (refreshes == 1) ++holds.one;
    else if (refreshes == 2) ++holds.two;
    else ++holds.more;
    const double ms = onScreenNs / 1e6;
    const long shown = holds.one + holds.two + holds.more;
    holds.leastMs = shown == 1 ? ms : std::min(holds.leastMs, ms);
    holds.mostMs = shown == 1 ? ms : std::max(holds.mostMs, ms);
    sum += ms;
}

inline void Finish(Holds& holds, double sum) {
    const long shown = holds.one + holds.two + holds.more;
    holds.meanMs = shown > 0 ? sum / static_cast<double>(shown) : 0;
}

}   // namespace detail

inline Holds FixedRate(const std::vector<std::int64_t>& presents, double hz, int phases) {
    Holds holds;
    double sum = 0;
    if (presents.size() < 2 || hz <= 0 || phases < 1) return holds;
    const double period = 1e9 / hz;
    const double origin = static_cast<double>(presents.front());
    // The first refresh at or after moment t, as a count from the phase's first.
    const auto firstAtOrAfter = [&](double t, double offset) {
        return static_cast<long>(std::ceil((t - origin - offset) / period));
    };
    for (int phase = 0; phase < phases; ++phase) {
        const double offset = period * phase / phases;
        for (std::size_t k = 0; k + 1 < presents.size(); ++k) {
            const long from = firstAtOrAfter(static_cast<double>(presents[k]), offset);
            const long to = firstAtOrAfter(static_cast<double>(presents[k + 1]), offset);
            const long refreshes = std::max(0L, to - from);
            detail::Count(holds, refreshes, static_cast<double>(refreshes) * period, sum);
        }
    }
    detail::Finish(holds, sum);
    return holds;
}

inline Holds Variable(const std::vector<std::int64_t>& presents, double lowHz, double highHz) {
    Holds holds;
    double sum = 0;
    if (presents.size() < 2 || lowHz <= 0 || highHz < lowHz) return holds;
    const double shortest = 1e9 / highHz, longest = 1e9 / lowHz;
    double last = static_cast<double>(presents.front());   // the last refresh
    double shownAt = last;                                 // the first refresh of the picture on screen
    long refreshes = 1;                                    // of the picture on screen
    for (std::size_t k = 1; k < presents.size(); ++k) {
        const double complete = static_cast<double>(presents[k]);
        while (complete > last + longest) {   // nothing new: the same picture again
            last += longest;
            ++refreshes;
        }
        const double at = std::max(complete, last + shortest);
        if (k + 1 < presents.size() && static_cast<double>(presents[k + 1]) <= at) {
            detail::Count(holds, 0, 0, sum);   // a newer picture is complete by the refresh
            continue;
        }
        detail::Count(holds, refreshes, at - shownAt, sum);
        last = shownAt = at;
        refreshes = 1;
    }
    detail::Finish(holds, sum);
    return holds;
}

}   // namespace cadence
