// The null host keeps what a screen would show and the colour table, and
// ends the program through its hook: what a new platform starts from, and
// what the fuzz host relies on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "assets/loaders.h"
#include "hw/null_host.h"

TEST(NullHost, KeepsThePresentedFrameAndTheColourTable) {
    SETMODE(0x13);
    EXPECT_EQ(null_host::mode, 0x13);
    std::memset(scr1, 7, FRAME_BYTES);
    std::memset(scr2, 9, FRAME_BYTES);
    COPY1();
    EXPECT_EQ(null_host::screen[0], 7);
    EXPECT_EQ(null_host::screen[FRAME_BYTES - 1], 7);
    COPY2();
    EXPECT_EQ(null_host::screen[FRAME_BYTES / 2], 9);

    unsigned char palette[PALETTE_BYTES];
    for (int k = 0; k < PALETTE_BYTES; ++k) palette[k] = static_cast<unsigned char>(k % 64);
    SETPAL(palette);
    EXPECT_EQ(std::memcmp(null_host::colourTable, palette, PALETTE_BYTES), 0);

    // Opening the screen again shows index 0 through a cleared table.
    SETMODE(0x13);
    EXPECT_EQ(null_host::screen[0], 0);
    EXPECT_EQ(null_host::colourTable[5], 0);
    EXPECT_EQ(LASTKEY(), 0);
    EXPECT_EQ(RunCommand("MMI saturne.MOD"), 0);
}

TEST(NullHostDeathTest, EndsWithTheStatusOrThroughItsHook) {
    EXPECT_EXIT(EndProgram(3), testing::ExitedWithCode(3), "");
    // A missing data file takes the show's own failure path to the end.
    EXPECT_EXIT(Litbmp("no such file.bmp", picbuf, pal), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(
        {
            null_host::SetEndHook([](int status) { std::_Exit(40 + status); });
            EndProgram(2);
        },
        testing::ExitedWithCode(42), "");
}
