// The desktop keyboard's bytes in scan code set 1.
#include <gtest/gtest.h>

#include <set>

#include <SDL_keyboard.h>

#include "hw/window/sdl_keymap.h"

namespace {

using keymap::Set1Byte;

// Set1Byte gives a single byte for a key, so a cursor key and its keypad twin cannot be told
// apart: Up and keypad 8 both give 0x48.
TEST(Set1Table, KeysTheShowReactsToAndTheirTwins) {
    struct Case {
        SDL_Scancode scancode;
        int make;
    };
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_KP_ENTER, 0x1C},
        {SDL_SCANCODE_UP, 0x48},     {SDL_SCANCODE_KP_8, 0x48},   {SDL_SCANCODE_DOWN, 0x50},
        {SDL_SCANCODE_KP_2, 0x50},   {SDL_SCANCODE_LEFT, 0x4B},   {SDL_SCANCODE_KP_4, 0x4B},
        {SDL_SCANCODE_RIGHT, 0x4D},  {SDL_SCANCODE_KP_6, 0x4D},   {SDL_SCANCODE_HOME, 0x47},
        {SDL_SCANCODE_KP_7, 0x47},   {SDL_SCANCODE_DELETE, 0x53}, {SDL_SCANCODE_KP_PERIOD, 0x53},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
        EXPECT_EQ(Set1Byte(c.scancode, true), c.make);
        // A release is the press with bit 7 set: Esc gives 0x01, then 0x81.
        EXPECT_EQ(Set1Byte(c.scancode, false), c.make + 0x80);
    }
}

// Rows of the main block: a slip in the table shows as a broken run.
TEST(Set1Table, MainBlockRowsFollowThePcLayout) {
    // Listed by position on the keyboard, because SDL numbers its letters alphabetically and not
    // by row. The codes run on from the digit row into the next one: 1 is 0x02, Tab (k = 13) is
    // 0x0F, Q is 0x10 and P (k = 23) is 0x19.
    const SDL_Scancode digits[] = {SDL_SCANCODE_1,         SDL_SCANCODE_2,   SDL_SCANCODE_3,     SDL_SCANCODE_4,
                                   SDL_SCANCODE_5,         SDL_SCANCODE_6,   SDL_SCANCODE_7,     SDL_SCANCODE_8,
                                   SDL_SCANCODE_9,         SDL_SCANCODE_0,   SDL_SCANCODE_MINUS, SDL_SCANCODE_EQUALS,
                                   SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_TAB, SDL_SCANCODE_Q,     SDL_SCANCODE_W,
                                   SDL_SCANCODE_E,         SDL_SCANCODE_R,   SDL_SCANCODE_T,     SDL_SCANCODE_Y,
                                   SDL_SCANCODE_U,         SDL_SCANCODE_I,   SDL_SCANCODE_O,     SDL_SCANCODE_P};
    for (int k = 0; k < static_cast<int>(std::size(digits)); ++k) EXPECT_EQ(Set1Byte(digits[k], true), 0x02 + k);
    const SDL_Scancode home[] = {SDL_SCANCODE_A, SDL_SCANCODE_S, SDL_SCANCODE_D, SDL_SCANCODE_F, SDL_SCANCODE_G,
                                 SDL_SCANCODE_H, SDL_SCANCODE_J, SDL_SCANCODE_K, SDL_SCANCODE_L};
    // A is 0x1E and L, eight keys on, 0x26.
    for (int k = 0; k < static_cast<int>(std::size(home)); ++k) EXPECT_EQ(Set1Byte(home[k], true), 0x1E + k);
    const SDL_Scancode bottom[] = {SDL_SCANCODE_Z, SDL_SCANCODE_X, SDL_SCANCODE_C, SDL_SCANCODE_V,
                                   SDL_SCANCODE_B, SDL_SCANCODE_N, SDL_SCANCODE_M};
    for (int k = 0; k < static_cast<int>(std::size(bottom)); ++k) EXPECT_EQ(Set1Byte(bottom[k], true), 0x2C + k);
    // SDL numbers F1 to F10 in a row, as set 1 does, so adding k works on both sides; F10 is 0x44.
    // F11 and F12 lie outside that run and are checked one by one.
    for (int k = 0; k < 10; ++k) EXPECT_EQ(Set1Byte(static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + k), true), 0x3B + k);
    EXPECT_EQ(Set1Byte(SDL_SCANCODE_F11, true), 0x57);
    EXPECT_EQ(Set1Byte(SDL_SCANCODE_F12, true), 0x58);
    EXPECT_EQ(Set1Byte(SDL_SCANCODE_SPACE, true), 0x39);
    EXPECT_EQ(Set1Byte(SDL_SCANCODE_LSHIFT, true), 0x2A);
    EXPECT_EQ(Set1Byte(SDL_SCANCODE_RSHIFT, true), 0x36);
}

// Sweeps the whole range of SDL scancodes, unassigned numbers included, so a table entry that the
// lists above do not name is still held to the rule.
TEST(Set1Table, EveryMakeCodeIsASevenBitByteAndReleasesAddTheTopBit) {
    for (int s = 0; s < SDL_NUM_SCANCODES; ++s) {
        const auto scancode = static_cast<SDL_Scancode>(s);
        // Pause breaks the rule, as its press already has the top bit set; it has its own test
        // below.
        if (scancode == SDL_SCANCODE_PAUSE) continue;
        const int down = Set1Byte(scancode, true);
        if (down < 0) {
            // A key without a press must have no release either. Adding 0x80 to the -1 blindly
            // would give 0x7F, which looks like a press.
            EXPECT_EQ(Set1Byte(scancode, false), -1) << s;
            continue;
        }
        // Zero is excluded because the key queue's reads give 0 while no key has come.
        EXPECT_GE(down, 0x01) << s;
        EXPECT_LE(down, 0x7F) << s;
        EXPECT_EQ(Set1Byte(scancode, false), down + 0x80) << s;
    }
}

// On a PC keyboard Pause sends its whole sequence when pressed and nothing when let go. Only the
// last byte, 0xC5, is kept.
TEST(Set1Table, PauseEndsItsSequenceWithC5AndHasNoRelease) {
    EXPECT_EQ(Set1Byte(SDL_SCANCODE_PAUSE, true), 0xC5);
    EXPECT_EQ(Set1Byte(SDL_SCANCODE_PAUSE, false), -1);
}

TEST(Set1Table, KeysAPcKeyboardLacksSendNothing) {
    // Only presses are asked here; the sweep above covers the releases.
    EXPECT_EQ(Set1Byte(SDL_SCANCODE_UNKNOWN, true), -1);
    EXPECT_EQ(Set1Byte(SDL_SCANCODE_KP_HEXADECIMAL, true), -1);
}

}   // namespace
