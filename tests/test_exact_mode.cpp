// Exact fullscreen's arithmetic (hw/window/exact_mode.h): which mode it
// takes, the clock of a mode's refreshes, and the test of a display's
// vertical blanks against its mode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "hw/retrace_clock.h"
#include "hw/window/exact_mode.h"

namespace {

using exact::ModeTiming;

// Modes as a monitor lists them (dot clock in Hz, total dots a refresh).
const ModeTiming MODE_0x13{640, 400, 25175000, 800 * 449};         // 70.086 Hz
const ModeTiming VGA_TEXT{720, 400, 28322000, 900 * 449};          // 70.087 Hz
const ModeTiming XGA_70{1024, 768, 75000000, 1328 * 806};          // 70.069 Hz
const ModeTiming DESKTOP_60{1280, 1024, 108000000, 1688 * 1066};   // 60.020 Hz
const ModeTiming VGA_TEXT_85{720, 400, 35500000, 936 * 446};       // 85.039 Hz
const ModeTiming FAST_640{640, 400, 25300000, 800 * 449};          // 70.434 Hz, just inside 0.5%
const ModeTiming TOO_FAST_640{640, 400, 25310000, 800 * 449};      // 70.462 Hz, just outside

TEST(ExactMode, TheModeTakenPrefersModeThirteensOwnLines) {
    struct Case {
        std::string name;
        std::vector<ModeTiming> modes;
        int chosen;   // index, or -1
    };
    // The limit is measured from mode 0x13's 70.086 Hz: FAST_640 runs at 25300000 / 25175000 =
    // 1.00497 of that rate and is taken, TOO_FAST_640 at 1.00536 and is not. A whole-Hz entry
    // gives its rate as the dot clock with one dot a refresh, so 70 / 1 is 70 Hz, about 0.12% low.
    const Case cases[] = {
        {"mode 0x13's own among others", {DESKTOP_60, XGA_70, VGA_TEXT, MODE_0x13}, 3},
        {"720x400 when 640x400 is not near 70 Hz", {DESKTOP_60, XGA_70, VGA_TEXT, VGA_TEXT_85}, 2},
        {"any size near 70 Hz, the largest", {DESKTOP_60, {800, 600, 50000000, 1056 * 676}, XGA_70}, 2},
        {"of one size the rate nearer the show's", {FAST_640, DESKTOP_60, MODE_0x13}, 2},
        {"0.5% away still counts", {DESKTOP_60, FAST_640}, 1},
        {"just past 0.5% does not", {DESKTOP_60, TOO_FAST_640}, -1},
        {"none near 70 Hz", {DESKTOP_60, VGA_TEXT_85}, -1},
        {"whole Hz as SDL lists them", {{1280, 1024, 60, 1}, {720, 400, 70, 1}}, 1},
        {"no modes", {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exact::ChooseMode(c.modes.data(), static_cast<int>(c.modes.size())), c.chosen);
    }
    // On a 4:3 screen the pixels of 640 by 400 are 1.2 times as tall as wide, and those of 1024 by
    // 768 are square.
    EXPECT_TRUE(exact::TallPixels(MODE_0x13));
    EXPECT_TRUE(exact::TallPixels(VGA_TEXT));
    EXPECT_FALSE(exact::TallPixels(XGA_70));
}

// Mode 0x13's clock is the virtual one, to the nanosecond; another mode's
// starts and periods agree with each other at every moment.
TEST(ExactMode, AModesClockCountsItsRefreshesExactly) {
    const exact::ModeClock show{1000, MODE_0x13};
    // 125875 refreshes of 359200 dots at 25175000 Hz last exactly 1796 s, so the rounding starts
    // afresh there. Beyond some 25 thousand refreshes n * 359200 * 1000000000 no longer fits 64
    // bits, so the large values catch a plain product.
    for (std::int64_t n : {0LL, 1LL, 2LL, 70LL, 125875LL, 125876LL, 10000000LL, 30000000LL}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(show.StartNs(n), 1000 + RetraceStartNs(n));
    }
    EXPECT_EQ(show.PeriodNs(), 14268123);
    for (const ModeTiming& mode : {MODE_0x13, VGA_TEXT, XGA_70}) {
        const exact::ModeClock clock{-5000, mode};
        for (std::int64_t n : {0LL, 1LL, 69LL, 4321LL, 25175000LL, 40000000LL}) {
            SCOPED_TRACE(std::to_string(mode.width) + " refresh " + std::to_string(n));
            const std::int64_t start = clock.StartNs(n);
            EXPECT_EQ(clock.PeriodAt(start), n);
            // The last nanosecond before a refresh belongs to the one before it, but a time before
            // the clock's origin counts as refresh 0, not as -1.
            EXPECT_EQ(clock.PeriodAt(start - 1), n == 0 ? 0 : n - 1);
            EXPECT_EQ(clock.PeriodAt(clock.StartNs(n + 1) - 1), n);
            const std::int64_t length = clock.StartNs(n + 1) - start;
            // Starts fall on whole nanoseconds while the true period of mode 0x13 is about
            // 14268123.14, so single lengths come out as 14268123 or 14268124.
            EXPECT_LE(std::abs(length - clock.PeriodNs()), 1);
        }
    }
}

TEST(ExactMode, BlanksAreTheDisplaysOwnOnlyAtItsModesRate) {
    struct Case {
        std::string name;
        std::vector<std::int64_t> intervals;   // ns
        bool follows;
    };
    const std::int64_t p = 14268123;
    // The late reading puts 2 ms on one interval and takes it off the next, so the sum is still
    // 8p. The missed blank makes the sum 9p over 8 intervals, 12.5% too long, though the median is
    // still p. Neither one limit on every interval nor a median alone would give all these
    // answers.
    const Case cases[] = {
        {"a display's own blanks", {p, p + 1, p - 1, p, p, p + 2, p - 2, p}, true},
        {"one blank's time read late", {p + 2000000, p - 2000000, p, p, p, p, p, p}, true},
        {"a server's timer at 60 Hz",
         {16667000, 16667000, 16666000, 16667000, 16667000, 16666000, 16667000, 16667000},
         false},
        {"a server's 60 Hz timer in whole milliseconds", {16000000, 17000000, 16000000, 17000000}, false},
        {"a blank missed", {p, p, 2 * p, p, p, p, p, p}, false},
        {"0.6% slow throughout", {p + p * 6 / 1000, p + p * 6 / 1000, p + p * 6 / 1000, p + p * 6 / 1000}, false},
        {"none timed", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exact::BlankFollowsMode(c.intervals.data(), static_cast<int>(c.intervals.size()), MODE_0x13),
                  c.follows);
    }
}

}   // namespace
