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
        {1, 14268123},             // 14.268123138... ms
        {70, 998768619},           // the last start before one second
        {125875, 1796000000000},   // a whole cycle: exactly 1796 s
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
    EXPECT_EQ(RetraceStartFrame(1, 48000), 684);   // 684.87...
    EXPECT_EQ(RetraceStartFrame(125875, 48000), 1796LL * 48000);
    // Every period lasts 684 or 685 frames at 48 kHz.
    for (std::int64_t n = 0; n < 2000; ++n) {
        const std::int64_t length = RetraceStartFrame(n + 1, 48000) - RetraceStartFrame(n, 48000);
        ASSERT_TRUE(length == 684 || length == 685) << "period " << n;
    }
}

// The hosts' pacing, step by step: what S_VBL waits for given the period
// now, and whether a present is idle.
TEST(RetracePacing, NeverTwiceInOnePeriodAndIdleOnlyWithoutARetrace) {
    enum Step { Wait, Present };
    struct Case {
        Step step;
        std::int64_t periodNow;   // Wait: the period that holds the moment of the call
        bool sameAsShown;         // Present: the Frame and colours already on screen
        std::int64_t expected;    // Wait: the period waited for; Present: 1 when idle
        const char* what;
    };
    const Case cases[] = {
        {Present, 0, true, 1, "the same picture before any wait is idle"},
        {Present, 0, false, 0, "a new picture is shown"},
        {Wait, 0, false, 1, "the next period after now"},
        {Wait, 1, false, 2, "called again within the period it returned in: the one after"},
        {Present, 0, true, 0, "the same picture after a wait is shown again"},
        {Present, 0, true, 1, "and once more without a wait is idle"},
        {Wait, 9, false, 10, "late: the next period after now, none in between"},
        {Wait, 7, false, 11, "a clock read behind the last return still moves on"},
        {Present, 0, false, 0, "a new picture is shown whatever came before"},
        {Present, 0, false, 0, "and so is the next new one without a wait"},
    };
    RetracePacing pacing;
    for (const Case& c : cases) {
        if (c.step == Wait) {
            const std::int64_t next = pacing.NextPeriod(c.periodNow);
            EXPECT_EQ(next, c.expected) << c.what;
            pacing.Returned(next);
        } else {
            EXPECT_EQ(pacing.IdlePresent(c.sameAsShown) ? 1 : 0, c.expected) << c.what;
        }
    }
}
