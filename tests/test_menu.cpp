// The language menu on the recording host.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "assets/loaders.h"
#include "show/testc.h"
#include "tests/capture_fixture.h"
#include "tests/fake_host.h"

namespace {

// These tests run LanguageMenu against a fake host that plays scripted key changes and records
// each presented frame. The two arrow sprites and the picture behind them are filled with three
// different values, so a single pixel tells which of them was drawn there. Flc, Fls, scr1 and
// Texte are globals shared with the menu, which is why they are filled before it runs.
constexpr int BRIGHT = 251, DARK = 252, PICTURE = 200;

struct MenuTest : ::testing::Test {
    std::string previous;
    void SetUp() override {
        fake::Reset();
        fake::keepFrames = true;
        const std::string folder = fixture::MakeDataFolder("menu");
        char here[4096];
        // Taken before chdir, so that TearDown can return there and later tests in this program do
        // not start in this test's folder.
        previous = getcwd(here, sizeof here);
        ASSERT_EQ(chdir(folder.c_str()), 0);
        std::memset(Flc, BRIGHT, sizeof Flc);
        std::memset(Fls, DARK, sizeof Fls);
        std::memset(scr1, PICTURE, sizeof scr1);
        std::memset(Texte, 0, sizeof Texte);
    }
    void TearDown() override { ASSERT_EQ(chdir(previous.c_str()), 0); }
};

// Whether every pixel of the arrow rectangle at this row holds one value.
bool RectangleHolds(const std::vector<unsigned char>& frame, int row, int value) {
    // The rectangle is 28 pixels wide and 13 high in a frame of 320 bytes a row: row 158 covers
    // rows 158 to 170, row 182 covers 182 to 194, so the two never overlap.
    for (int y = row; y < row + 13; ++y)
        for (int x = 180; x < 208; ++x)
            if (frame[y * 320 + x] != value) return false;
    return true;
}

struct Choice {
    const char* name;
    // Scancodes as a PC keyboard sends them: a release is the press code plus 0x80, so 0x50 is
    // Down pressed and 0xD0 is Down released.
    std::vector<KeyChange> keys;
    const char* firstBytes;   // start of the chosen text
    int size;
    int bright;   // row of the bright arrow at the end
};

TEST_F(MenuTest, KeysChooseTheLanguage) {
    // The expected text alternates from one row to the next, so a choice that loaded nothing would
    // be caught with the text and size of the row before.
    const std::vector<Choice> choices = {
        {"Enter alone", {{0, 0x1C}}, "Bonjour 0", 6698, 158},
        {"Down then Enter", {{0, 0x50}, {2, 0xD0}, {3, 0x1C}}, "Hello 0", 6240, 182},
        {"Down, Up, Enter", {{0, 0x50}, {1, 0x48}, {2, 0xC8}, {4, 0x1C}}, "Bonjour 0", 6698, 158},
        {"Up at the start, Down twice", {{0, 0x48}, {1, 0x50}, {2, 0x50}, {3, 0x1C}}, "Hello 0", 6240, 182},
        {"other keys and releases", {{0, 0x1E}, {1, 0xD0}, {2, 0x9C}, {3, 0x01}, {4, 0x1C}}, "Bonjour 0", 6698, 158},
    };
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.name);
        // SetUp runs once for the whole table, so each choice needs its own fresh recording and
        // picture.
        fake::Reset();
        fake::keepFrames = true;
        fake::keys = choice.keys;
        std::memset(scr1, PICTURE, sizeof scr1);
        EXPECT_EQ(LanguageMenu(), 0x1C);
        EXPECT_EQ(ATexteSize, choice.size);
        EXPECT_EQ(std::memcmp(Texte, choice.firstBytes, std::strlen(choice.firstBytes)), 0);
        EXPECT_EQ(posflechec, choice.bright);
        EXPECT_EQ(posfleches, choice.bright == 158 ? 182 : 158);
        // One present per pass until the pass that reads Enter, then the clear.
        const long passes = fake::keyReads;
        ASSERT_EQ(static_cast<long>(fake::presents.size()), passes + 1);
        EXPECT_EQ(fake::retraces, 0);
        // The last present is the clear, so the menu's final picture is the one before it. With
        // Enter alone there is one key read and two presents: index 0 is the menu, index 1 the
        // clear.
        const auto& last = fake::presents[fake::presents.size() - 2].frame;
        EXPECT_TRUE(RectangleHolds(last, choice.bright, BRIGHT));
        EXPECT_TRUE(RectangleHolds(last, choice.bright == 158 ? 182 : 158, DARK));
        EXPECT_EQ(fake::presents.back().frame, std::vector<unsigned char>(64000, 0));
    }
}

TEST_F(MenuTest, ArrowsCoverTheirRectanglesAndNothingElse) {
    // Down comes one step late, so the first frame still shows the starting position and the
    // second the arrows swapped.
    fake::keys = {{1, 0x50}, {2, 0x1C}};
    // Even bytes are 251 and odd ones 0; as a sprite row is 28 bytes, an even number, this makes
    // vertical stripes.
    for (int k = 0; k < SPRITE_BYTES; ++k) Flc[k] = static_cast<unsigned char>(k % 2 ? 0 : 251);
    LanguageMenu();
    const auto& first = fake::presents[0].frame;
    const auto& second = fake::presents[1].frame;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool inUpper = x >= 180 && x < 208 && y >= 158 && y < 171;
            const bool inLower = x >= 180 && x < 208 && y >= 182 && y < 195;
            // Outside both rectangles this index means nothing and may be negative (-5276 at 0,0);
            // the choices below use it only inside one.
            const int spriteByte = inUpper ? (y - 158) * 28 + (x - 180) : (y - 182) * 28 + (x - 180);
            // The bright sprite's colour 0 is copied too: no transparency.
            const int expectedFirst = inUpper ? Flc[spriteByte] : inLower ? DARK : PICTURE;
            const int expectedSecond = inLower ? Flc[spriteByte] : inUpper ? DARK : PICTURE;
            ASSERT_EQ(first[y * 320 + x], expectedFirst) << x << "," << y;
            ASSERT_EQ(second[y * 320 + x], expectedSecond) << x << "," << y;
        }
}

}   // namespace
