// The desktop keyboard as LASTKEY reads it: key events in arrival order, at
// most one per read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hw/window/sdl_keyqueue.h"

namespace {

constexpr int READ = -1;   // a LASTKEY call, in a list of arriving bytes

// Feeds the steps to a fresh queue; returns what each read gave.
std::vector<int> Reads(const std::vector<int>& steps) {
    keyqueue::Queue queue;
    std::vector<int> reads;
    for (int step : steps) {
        if (step == READ) reads.push_back(keyqueue::Take(queue));
        else keyqueue::Push(queue, step);
    }
    return reads;
}

TEST(KeyQueue, EveryPressIsReadBeforeItsRelease) {
    struct Case {
        const char* name;
        std::vector<int> steps;
        std::vector<int> reads;
    };
    const Case cases[] = {
        {"nothing yet", {READ, READ}, {0, 0}},
        {"a tap of Esc between two reads", {READ, 0x01, 0x81, READ, READ, READ}, {0, 0x01, 0x81, 0x81}},
        {"two taps between two reads",
         {0x48, 0xC8, 0x50, 0xD0, READ, READ, READ, READ, READ},
         {0x48, 0xC8, 0x50, 0xD0, 0xD0}},
        {"a held key repeating: read as it always was",
         {0x1C, READ, 0x1C, 0x1C, 0x1C, READ, 0x1C, READ, 0x9C, READ, READ},
         {0x1C, 0x1C, 0x1C, 0x9C, 0x9C}},
        {"repeats while a tap waits do not queue", {0x48, 0x48, 0x48, 0xC8, READ, READ, READ}, {0x48, 0xC8, 0xC8}},
        {"the same key again after another is a new byte", {0x48, 0x50, 0x48, READ, READ, READ}, {0x48, 0x50, 0x48}},
        {"a key held across another's tap",
         {0x48, READ, 0x50, 0xD0, 0x48, READ, READ, READ, READ},
         {0x48, 0x50, 0xD0, 0x48, 0x48}},
    };
    for (const Case& c : cases) EXPECT_EQ(Reads(c.steps), c.reads) << c.name;
}

TEST(KeyQueue, PastItsCapacityTheOldestGo) {
    std::vector<int> steps;
    for (int k = 0; k < keyqueue::CAPACITY + 8; ++k) steps.push_back(k % 2 == 0 ? 0x10 + k / 2 : 0x90 + k / 2);
    for (int k = 0; k < keyqueue::CAPACITY + 1; ++k) steps.push_back(READ);
    const std::vector<int> reads = Reads(steps);
    // The first eight bytes went; the rest come in order, and the last stays.
    EXPECT_EQ(reads.front(), 0x10 + 4);
    EXPECT_EQ(reads[1], 0x90 + 4);
    EXPECT_EQ(reads[keyqueue::CAPACITY - 1], 0x90 + (keyqueue::CAPACITY + 7) / 2);
    EXPECT_EQ(reads.back(), reads[keyqueue::CAPACITY - 1]);
}

}   // namespace
