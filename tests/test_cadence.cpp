// The cadence harness's model (bench/cadence.h): pictures at the show's
// rate on displays of other rates, and on one of variable refresh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/cadence.h"
#include "hw/retrace_clock.h"

namespace {

// n presents, one at the start of each retrace period, `late` ns after it.
std::vector<std::int64_t> ShowPresents(int n, std::int64_t late = 300000) {
    std::vector<std::int64_t> presents;
    for (int k = 0; k < n; ++k) presents.push_back(RetraceStartNs(k) + late);
    return presents;
}

TEST(Cadence, FixedRatesShowTheShowsPicturesAsTheRatesAllow) {
    const auto presents = ShowPresents(7001);   // 100 s
    const double show = 25175000.0 / 359200.0;
    struct Case {
        std::string name;
        double hz;
        double never, one, two, more;   // shares, each within 0.2%
    };
    // 60 Hz: 60 of every 70.086 pictures shown, once. 75 Hz: 4.9 of 70.086
    // twice. 120 Hz: 1.71 refreshes each: 29% once, 71% twice. 144 Hz: 2.05
    // each: 95% twice, 5% three times. At twice the show's rate every
    // picture twice, at its own once.
    const Case cases[] = {
        {"60 Hz", 60, 1 - 60 / show, 60 / show, 0, 0},
        {"75 Hz", 75, 0, 1 - (75 - show) / show, (75 - show) / show, 0},
        {"120 Hz", 120, 0, 2 - 120 / show, 120 / show - 1, 0},
        {"144 Hz", 144, 0, 0, 3 - 144 / show, 144 / show - 2},
        {"the show's own rate", show, 0, 1, 0, 0},
        {"twice the show's rate", 2 * show, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cadence::Holds h = cadence::FixedRate(presents, c.hz, 16);
        ASSERT_EQ(h.pictures, 7000L * 16);
        const double n = static_cast<double>(h.pictures);
        EXPECT_NEAR(h.never / n, c.never, 0.002);
        EXPECT_NEAR(h.one / n, c.one, 0.002);
        EXPECT_NEAR(h.two / n, c.two, 0.002);
        EXPECT_NEAR(h.more / n, c.more, 0.002);
    }
}

TEST(Cadence, AVariableRefreshShowsEachPictureAtItsOwnTime) {
    const double period = 1796e3 / 125875;   // ms
    // At the show's rate, within the display's range: once each, for its own period.
    cadence::Holds h = cadence::Variable(ShowPresents(1001), 48, 144);
    EXPECT_EQ(h.pictures, 1000);
    EXPECT_EQ(h.one, 1000);
    EXPECT_NEAR(h.meanMs, period, 0.001);
    EXPECT_NEAR(h.leastMs, period, 0.001);
    EXPECT_NEAR(h.mostMs, period, 0.001);
    // Slower than the range: each picture again after 1/48 s, on screen for its own time.
    std::vector<std::int64_t> slow;
    for (int k = 0; k <= 100; ++k) slow.push_back(k * 30000000LL);
    h = cadence::Variable(slow, 48, 144);
    EXPECT_EQ(h.two, 100);
    EXPECT_NEAR(h.meanMs, 30, 1e-9);
    // Faster than the range: the display waits 1/144 s, and a picture
    // overtaken by the next one by then is never shown.
    std::vector<std::int64_t> fast;
    for (int k = 0; k <= 100; ++k) fast.push_back(k * 5000000LL);
    h = cadence::Variable(fast, 48, 144);
    EXPECT_GT(h.never, 0);
    EXPECT_EQ(h.never + h.one, 100);
    EXPECT_GE(h.leastMs, 1000.0 / 144 - 1e-9);
}

}   // namespace
