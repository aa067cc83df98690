// The text scroller: glyphs from the font sheet, the layout of the lines and
// the scroll from frame to frame, against frames drawn here by placement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/loaders.h"
#include "hw/testa.h"
#include "scenes/scroller.h"
#include "tests/straight_scene.h"

namespace {

constexpr unsigned char BACKGROUND = 250;   // no glyph uses it

// Glyph n: every pixel n + 1, except the transparent ones where
// (column + 2 row) mod 5 is 4. The top-left pixel of each glyph is opaque.
bool Opaque(int column, int row) { return (column + 2 * row) % 5 != 4; }

void MakeFont() {
    for (int k = 0; k < FONT_BYTES; ++k) {
        const int x = k % 320, y = k / 320;
        const int glyph = (y / 8) * 40 + x / 8;
        Font[k] = Opaque(x % 8, y % 8) ? static_cast<unsigned char>(glyph + 1) : 0;
    }
}

void SetText(const std::string& text) {
    std::memset(Texte, 0, sizeof Texte);
    std::memcpy(Texte, text.data(), text.size());
    ATexteSize = static_cast<int>(text.size());
}

void Reset(const std::string& text) {
    MakeFont();
    SetText(text);
    CurentI = 0;
    scrlpos = 0;
    tictac = 1;
}

using Frame = std::vector<unsigned char>;

// Where the glyph of `byte` goes: its top-left pixel at (x, y); the pixels
// follow as Frame indices, the way a position is counted.
struct Placement {
    unsigned char byte;
    int x, y;
};

Frame Expected(const std::vector<Placement>& placements) {
    Frame frame(FRAME_BYTES, BACKGROUND);
    for (const Placement& p : placements) {
        const int glyph = p.byte - 32;
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 8; ++column) {
                const int index = (p.y + row) * 320 + p.x + column;
                if (Opaque(column, row) && index > 0 && index < FRAME_BYTES)
                    frame[index] = static_cast<unsigned char>(glyph + 1);
            }
    }
    return frame;
}

// A line of text laid out from (0, y), one cell per byte; bytes without a
// picture (space, carriage return, no glyph cell) are skipped.
void PlaceLine(std::vector<Placement>& out, const std::string& line, int y) {
    for (std::size_t n = 0; n < line.size(); ++n) {
        const auto byte = static_cast<unsigned char>(line[n]);
        if (byte >= 0x21 && byte <= 0x97) out.push_back({byte, static_cast<int>(8 * n), y});
    }
}

Frame Draw() {
    std::memset(scr1, BACKGROUND, sizeof scr1);
    Afftexte(scr1, scrlpos, tictac);
    return Frame(scr1, scr1 + FRAME_BYTES);
}

// Distinct lines: "Line AA", "Line AB", ...
std::string LineText(int n) {
    return std::string("Line ") + static_cast<char>('A' + n / 26) + static_cast<char>('A' + n % 26);
}

TEST(Scroller, FramesScrollOneRowEachAndWrapWithoutAJump) {
    std::string text;
    for (int n = 0; n < 40; ++n) text += LineText(n) + "\r\n";
    Reset(text);
    for (int f = 0; f <= 40; ++f) {
        // Line L stands at row 8 L - f; the first line drawn is the one that
        // has not yet wholly left the top, and 25 are drawn.
        const int first = f == 0 ? 0 : (f - 1) / 8;
        std::vector<Placement> placements;
        for (int line = first; line < first + 25; ++line) PlaceLine(placements, LineText(line), 8 * line - f);
        const Frame frame = Draw();
        ASSERT_EQ(frame, Expected(placements)) << "frame " << f;
        ASSERT_EQ(scrlpos, -320 * (f % 8 + 1)) << "after frame " << f;
    }
    // Frame 0 drew nothing at index 0, although the first glyph's pixel there is opaque.
    Reset(text);
    EXPECT_EQ(Draw()[0], BACKGROUND);
}

// Layout of single calls without scrolling, from row 0.
TEST(Scroller, LineLayout) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Placement> placements;
    };
    const std::string full39(39, 'A');
    std::vector<Placement> exact, longer, empty, noGlyph;
    PlaceLine(exact, full39, 0);
    exact.push_back({'B', 0, 9});   // 40 cells before the line feed: one row lower
    exact.push_back({'C', 0, 17});
    PlaceLine(longer, std::string(40, 'A'), 0);
    PlaceLine(longer, std::string(5, 'D'), 1);   // cells 40..44 wrap to row 1, over the line
    longer.push_back({'B', 0, 9});
    empty.push_back({'A', 0, 0});
    empty.push_back({'B', 0, 16});   // an empty line moves the next 8 rows down
    noGlyph = {{'A', 0, 0}, {'B', 16, 0}, {'C', 32, 0}, {'D', 48, 0}, {'E', 64, 0}, {'F', 0, 8}};
    // clang-format off
    const std::vector<Case> cases = {
        {"exactly 40 cells", full39 + "\r\nB\nC\n", exact},
        {"longer line", std::string(40, 'A') + "DDDDD\nB", longer},
        {"empty line", "A\n\nB", empty},
        {"bytes without a picture", "A B\x01" "C\x98" "D\xff" "E\r\nF", noGlyph},
    };
    // clang-format on
    for (const Case& c : cases) {
        Reset(c.text);
        std::memset(scr1, BACKGROUND, sizeof scr1);
        Afftexte(scr1, 0, 0);
        EXPECT_EQ(Frame(scr1, scr1 + FRAME_BYTES), Expected(c.placements)) << c.name;
        EXPECT_EQ(scrlpos, 0) << c.name;   // the flag 0 leaves the scroll alone
    }
}

// The text byte picks its glyph across the three bands of the sheet.
TEST(Scroller, GlyphsOfTheThreeBands) {
    Reset("");
    for (int byte : {0x21, 0x47, 0x48, 0x6F, 0x70, 0x80, 0x97}) {
        std::memset(scr1, BACKGROUND, sizeof scr1);
        Carac2(scr1, byte - 32, 100 * 320 + 160);
        EXPECT_EQ(Frame(scr1, scr1 + FRAME_BYTES), Expected({{static_cast<unsigned char>(byte), 160, 100}}))
            << "byte " << byte;
    }
}

// A position above the top edge: the line feed rounds the row down, so the
// next line starts 8 rows below the row that held the position.
TEST(Scroller, NegativePositionRowRoundsDown) {
    Reset("A\nB");
    std::memset(scr1, BACKGROUND, sizeof scr1);
    Afftexte(scr1, -325, 0);   // row -2, column 315: the line feed lands at row -1
    EXPECT_EQ(Frame(scr1, scr1 + FRAME_BYTES), Expected({{'A', 315, -2}, {'B', 0, 7}}));
}

// Glyph pixels land only at indices 1..63999, wherever the glyph stands.
TEST(Scroller, GlyphsNeverLeaveTheFrame) {
    Reset("");
    constexpr int GUARD = 4096;
    std::vector<unsigned char> memory(FRAME_BYTES + 2 * GUARD, BACKGROUND);
    unsigned char* const frame = memory.data() + GUARD;
    for (int pos : {-8 * 320, -7 * 320 + 5, -3, 0, 1, 17, 192 * 320, 195 * 320 + 316, 199 * 320 + 312, 63999, 64000,
                    64000 + 320 * 3}) {
        std::fill(memory.begin(), memory.end(), BACKGROUND);
        Carac2(frame, '#' - 32, pos);
        for (int k = -GUARD; k < 0; ++k) ASSERT_EQ(frame[k], BACKGROUND) << "pos " << pos;
        for (int k = FRAME_BYTES; k < FRAME_BYTES + GUARD; ++k) ASSERT_EQ(frame[k], BACKGROUND) << "pos " << pos;
        ASSERT_EQ(frame[0], BACKGROUND) << "pos " << pos;
        int drawn = 0;
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 8; ++column) {
                const int index = pos + row * 320 + column;
                if (Opaque(column, row) && index > 0 && index < FRAME_BYTES) {
                    ++drawn;
                    ASSERT_EQ(frame[index], '#' - 32 + 1) << "pos " << pos;
                }
            }
        EXPECT_EQ(std::count(frame, frame + FRAME_BYTES, BACKGROUND), FRAME_BYTES - drawn) << "pos " << pos;
    }
}

// The end of the text and the restart, frame by frame.
TEST(Scroller, TextRunsOutAndRestarts) {
    struct Shown {
        int frame;
        std::vector<Placement> placements;
    };
    // Ending with a line feed: two lines, then 8 frames with nothing, then
    // the text again from row -1. A pass takes 8 x (2 + 1) frames, the
    // first one frame more.
    Reset("A\nB\n");
    // clang-format off
    const std::vector<Shown> withFeed = {
        {0, {{'A', 0, 0}, {'B', 0, 8}}},  {8, {{'A', 0, -8}, {'B', 0, 0}}}, {9, {{'B', 0, -1}}},
        {16, {{'B', 0, -8}}},             {17, {}},                         {24, {}},
        {25, {{'A', 0, -1}, {'B', 0, 7}}}, {33, {{'B', 0, -1}}},             {41, {}},
        {49, {{'A', 0, -1}, {'B', 0, 7}}},
    };
    // clang-format on
    std::size_t next = 0;
    for (int f = 0; f <= 49; ++f) {
        const Frame frame = Draw();
        if (next < withFeed.size() && withFeed[next].frame == f) {
            EXPECT_EQ(frame, Expected(withFeed[next].placements)) << "with a final line feed, frame " << f;
            ++next;
        }
    }
    // Without a line feed at all: the text restarts at every wrap.
    Reset("ABC");
    for (int f = 0; f <= 17; ++f) {
        const Frame frame = Draw();
        std::vector<Placement> placements;
        PlaceLine(placements, "ABC", f == 0 ? 0 : -((f - 1) % 8 + 1));
        EXPECT_EQ(frame, Expected(placements)) << "without a line feed, frame " << f;
        EXPECT_EQ(CurentI, 0);
    }
}

TEST(Scroller, NoTextDrawsNothingAndStillScrolls) {
    Reset("A\nB\n");
    ATexteSize = 0;
    std::vector<int> positions;
    for (int f = 0; f < 20; ++f) {
        ASSERT_EQ(Draw(), Frame(FRAME_BYTES, BACKGROUND)) << "frame " << f;
        positions.push_back(scrlpos);
    }
    for (int f = 0; f < 20; ++f) EXPECT_EQ(positions[f], -320 * (f % 8 + 1)) << "after frame " << f;
    EXPECT_EQ(CurentI, 0);
}

// The ways a glyph wholly on the Frame can be laid down: each is checked.
std::vector<int> BlitPaths() {
    std::vector<int> paths{BLIT_WORDS};
    if (SSE2_BLIT_BUILT) paths.push_back(BLIT_SSE2);
    return paths;
}

// Restores the blit the show uses when a test is done with another.
struct BlitInUse {
    int saved = cellBlit;
    explicit BlitInUse(int path) { cellBlit = path; }
    ~BlitInUse() { cellBlit = saved; }
};

// A background in which every byte differs from its neighbours.
void FillPattern(unsigned char* frame) {
    for (int k = 0; k < FRAME_BYTES; ++k) frame[k] = static_cast<unsigned char>((k * 2654435761u) >> 24);
}

// Every glyph number, at positions on both sides of the edges of "wholly on
// the Frame" (first pixel at 1 or more, last at 63999 or less), at the columns
// where a glyph runs on into the next row, over a sheet with transparent
// pixels scattered through every row: each blit against the pixel-by-pixel
// drawing, guard bytes around the Frame untouched.
TEST(Scroller, MaskedGlyphsMatchPixelByPixel) {
    for (int k = 0; k < FONT_BYTES; ++k) {
        const unsigned v = (static_cast<unsigned>(k) * 2246822519u) >> 26;   // 0..63
        Font[k] = v < 20 ? 0 : static_cast<unsigned char>(v * 4 + 1);
    }
    constexpr int LAST_WHOLE = FRAME_BYTES - 1 - (7 * 320 + 7);
    // clang-format off
    const std::vector<int> positions = {-7 * 320 - 7, -320 * 3 + 1, -1, 0, 1, 2, 7, 312, 313, 319, 320,
                                        100 * 320 + 315, LAST_WHOLE - 1, LAST_WHOLE, LAST_WHOLE + 1,
                                        LAST_WHOLE + 313, 63999, 64000};
    // clang-format on
    constexpr int GUARD = 4096;
    std::vector<unsigned char> memory(FRAME_BYTES + 2 * GUARD), expected(memory.size());
    unsigned char* const frame = memory.data() + GUARD;
    for (int path : BlitPaths()) {
        BlitInUse use(path);
        for (int num = -2; num <= 122; ++num)
            for (int pos : positions) {
                for (std::size_t k = 0; k < memory.size(); ++k) memory[k] = static_cast<unsigned char>(k * 13 + 5);
                expected = memory;
                StraightCarac2(expected.data() + GUARD, num, pos);
                Carac2(frame, num, pos);
                ASSERT_EQ(memory, expected) << "blit " << path << ", glyph " << num << ", pos " << pos;
            }
    }
}

// The staged font sheet and the text of each language, frame by frame over
// more than a whole scroll (up to the restart and on), with each blit: the
// frames and the scroll state of the pixel-by-pixel drawing.
TEST(Scroller, WholeScrollOfTheRealTexts) {
    const std::string stage = STAGE_DIR;
    struct Language {
        const char* file;
        int size;
    };
    static unsigned char expected[FRAME_BYTES];
    for (const Language& language : {Language{"francais.txt", 6698}, Language{"anglais.txt", 6240}}) {
        const std::string font = stage + "/font-4.bmp", text = stage + "/" + language.file;
        ASSERT_TRUE(std::filesystem::exists(font) && std::filesystem::exists(text)) << "no staged data in " << stage;
        LitFont(font.c_str(), Font);
        std::memset(Texte, 0, sizeof Texte);
        Littexte(text.c_str());
        ATexteSize = language.size;
        const int feeds = static_cast<int>(std::count(Texte, Texte + ATexteSize, 0x0A));
        ASSERT_GT(feeds, 100) << language.file;
        const int frames = 8 * (feeds + 1) + 1 + 40;   // the first pass, then 40 frames of the next
        for (int path : BlitPaths()) {
            BlitInUse use(path);
            CurentI = 0;
            scrlpos = 0;
            bool restarted = false;
            for (int f = 0; f < frames; ++f) {
                FillPattern(expected);
                FillPattern(scr1);
                const int curent = CurentI, scroll = scrlpos;
                StraightAfftexte(expected, scrlpos, 1);
                const int expectedCurent = CurentI, expectedScroll = scrlpos;
                CurentI = curent;
                scrlpos = scroll;
                Afftexte(scr1, scrlpos, 1);
                ASSERT_EQ(std::memcmp(scr1, expected, FRAME_BYTES), 0)
                    << language.file << ", blit " << path << ", frame " << f;
                ASSERT_EQ(CurentI, expectedCurent);
                ASSERT_EQ(scrlpos, expectedScroll);
                restarted = restarted || (f > 8 && CurentI == 0);
            }
            EXPECT_TRUE(restarted) << language.file;
        }
    }
}

}   // namespace
