// The show's sequence as intro-capture records it, on small data files.
#include <gtest/gtest.h>

#include "tests/capture_fixture.h"

using fixture::RunCapture;

namespace {

// Enter at the start: the menu presents once, then the clear, then the title.
constexpr const char* ENTER_THEN_ESC = "0 0x1C\n2 0x01\n";

TEST(Capture, TitleAnimationFollowsTheMenu) {
    const auto folder = fixture::MakeDataFolder("title");
    const auto run = RunCapture(folder, ENTER_THEN_ESC, "--frames 303");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.frames.size(), 303u);
    // Menu pass and its clear: no retrace waited for.
    EXPECT_EQ(run.frames[0], std::make_pair(1L, 0L));
    EXPECT_EQ(run.frames[1], std::make_pair(2L, 0L));
    // 300 title pictures, each after one more retrace, tb0..tb9 in turn under tb0's palette.
    for (long k = 1; k <= 300; ++k) EXPECT_EQ(run.frames[k + 1], std::make_pair(k + 2, k));
    const auto title0 = fixture::TitlePalette(0);
    for (long k : {1L, 2L, 10L, 11L, 299L, 300L}) {
        const auto png = fixture::ReadPng(fixture::FramePath(run, k + 2));
        ASSERT_EQ(png.width, 320);
        EXPECT_EQ(png.pixels[0], 10 + (k - 1) % 10) << "title picture " << k;
        EXPECT_EQ(png.pixels[63999], 10 + (k - 1) % 10);
        EXPECT_EQ(png.palette[3 * 5 + 1], fixture::Widen(title0[3 * 5 + 1]));
        EXPECT_EQ(png.palette[3 * 5 + 2], fixture::Widen(title0[3 * 5 + 2]));
    }
    // Present 303 is the clear after the title, under the title palette, with no wait.
    EXPECT_EQ(run.frames[302], std::make_pair(303L, 300L));
    const auto clear = fixture::ReadPng(fixture::FramePath(run, 303));
    EXPECT_EQ(clear.pixels, std::vector<std::uint8_t>(64000, 0));
    EXPECT_EQ(clear.palette[2], fixture::Widen(title0[2]));
}

}  // namespace
