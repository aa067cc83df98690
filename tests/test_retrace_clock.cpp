// The retrace clock: exact period starts, the period that holds a moment, and
// sound frames on the same timeline.
#include <gtest/gtest.h>

#include <cstdint>

#include "hw/retrace_clock.h"

TEST(RetraceClock, PeriodStartsFollowTheDotClock) {
    struct Case {
        std::int64_t period;
        std::int64_t startNs;
    };
    // n x 359200 dots at 25.175 MHz, rounded down to the nanosecond.
    const Case cases[] = {
        {0, 0},
        {1, 14268123},               // 14.268123138... ms
        {70, 998768619},             // the last start before one second
        {125875, 1796000000000},     // a whole cycle: exactly 1796 s
        {125876, 1796014268123},
        {1000000000, 14268123138033763},   // about 165 days in
    };
    for (const Case& c : cases) EXPECT_EQ(RetraceStartNs(c.period), c.startNs) << "period " << c.period;
}

TEST(RetraceClock, PeriodAtIsTheInverseOfPeriodStart) {
    // Around many starts, including ones whose exact start is not a whole
    // nanosecond and those at the end of a cycle.
    for (std::int64_t n : {0LL, 1LL, 2LL, 69LL, 70LL, 71LL, 125874LL, 125875LL, 125876LL, 987654321LL}) {
        const std::int64_t start = RetraceStartNs(n);
        EXPECT_EQ(RetracePeriodAt(start), n);
        EXPECT_EQ(RetracePeriodAt(RetraceStartNs(n + 1) - 1), n);
        if (start > 0) {
            EXPECT_EQ(RetracePeriodAt(start - 1), n - 1);
        }
    }
}

TEST(RetraceClock, SoundFramesOnTheRetraceTimeline) {
    EXPECT_EQ(RetraceStartFrame(0, 48000), 0);
    EXPECT_EQ(RetraceStartFrame(1, 48000), 684);          // 684.87...
    EXPECT_EQ(RetraceStartFrame(125875, 48000), 1796LL * 48000);
    // Every period lasts 684 or 685 frames at 48 kHz.
    for (std::int64_t n = 0; n < 2000; ++n) {
        const std::int64_t length = RetraceStartFrame(n + 1, 48000) - RetraceStartFrame(n, 48000);
        ASSERT_TRUE(length == 684 || length == 685) << "period " << n;
    }
}
