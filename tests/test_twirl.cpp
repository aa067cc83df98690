// The twirl scene: trig tables, twirl field, lens window and the final
// scene's frame procedure, in-process on the recording host; and the final
// scene as intro-capture records it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assets/loaders.h"
#include "hw/testa.h"
#include "scenes/scroller.h"
#include "scenes/twirl.h"
#include "tests/capture_fixture.h"
#include "tests/fake_host.h"
#include "tests/straight_scene.h"

namespace {

// The scene's state as the program starts it, with a fresh trig table and
// the start-up field (slot 1, strength 10) and no text.
void ResetScene() {
    fake::Reset();
    FillTrigTables();
    std::memset(decalage, 0, sizeof decalage);
    decdes = 0;
    for (int etap = 0; etap < 4; ++etap) InitDec(10, 1, etap);
    alph = 0;
    median = 0;
    dir = 1;
    cptdec = 0;
    CurentI = 0;
    scrlpos = 0;
    tictac = 1;
    ATexteSize = 0;
    std::memset(Texte, 0, sizeof Texte);
    std::memset(Font, 0, sizeof Font);
}

void BuildField(int strength, int slot) {
    for (int etap = 0; etap < 4; ++etap) InitDec(strength, slot, etap);
}

// A background in which nearby pixels differ, so a wrong source shows.
void FillBackground() {
    for (int k = 0; k < FRAME_BYTES; ++k) picbuf[k] = static_cast<unsigned char>((k * 2654435761u) >> 24);
}

TEST(TrigTables, TellingEntriesRangesAndAlpha) {
    alpha = 0;
    FillTrigTables();
    struct Entry {
        int k, cos, sin;
    };
    for (const Entry& e :
         {Entry{0, 32768, 0}, Entry{1, 32758, 804}, Entry{32, 23170, 23170}, Entry{64, 0, 32767}, Entry{128, -32767, 0},
          Entry{192, 0, -32767}, Entry{255, 32758, -804}, Entry{256, 32767, 0}}) {
        EXPECT_EQ(coss[e.k], e.cos) << "k = " << e.k;
        EXPECT_EQ(sinn[e.k], e.sin) << "k = " << e.k;
    }
    for (int k = 0; k <= 256; ++k) {
        EXPECT_GE(coss[k], -32767);
        EXPECT_LE(coss[k], 32768);
        EXPECT_GE(sinn[k], -32767);
        EXPECT_LE(sinn[k], 32767);
    }
    EXPECT_EQ(alpha, 2 * PI);
    EXPECT_EQ(alpha, 6.2831855f);
}

TEST(TwirlField, RayonAndAngle) {
    EXPECT_EQ(Rayon(50, 50, 50), 0);
    EXPECT_EQ(Rayon(0, 50, 50), 50);
    EXPECT_EQ(Rayon(15, 15, 50), 49);   // sqrt(2450) = 49.49
    EXPECT_EQ(Rayon(99, 99, 50), 69);
    struct Case {
        int a, b;
        double angle;
    };
    for (const Case& c : {Case{51, 50, 0}, Case{50, 50, 804}, Case{50, 99, 804}, Case{49, 50, 1608}, Case{50, 0, 2412},
                          Case{51, 49, -403}, Case{51, 51, 402}}) {
        EXPECT_EQ(Angle(c.a, c.b), c.angle) << c.a << ", " << c.b;
    }
    // Over the inside points the angle stays within -794..2412.
    double lowest = 1e9, highest = -1e9;
    for (int a = 0; a < 100; ++a)
        for (int b = 0; b < 100; ++b)
            if (Rayon(a, b, 50) < 50) {
                lowest = std::min(lowest, Angle(a, b));
                highest = std::max(highest, Angle(a, b));
            }
    EXPECT_EQ(lowest, -794);
    EXPECT_EQ(highest, 2412);
}

TEST(TwirlField, StrengthTenEntries) {
    std::memset(decalage, 0, sizeof decalage);
    BuildField(10, 0);
    const int row50[21] = {-3191, -2871, -2551, -2232, -1913, -1594, -1275, -956, -637, -319, 0,
                           -2,    316,   635,   954,   1273,  1592,  1911,  2230, 2550, 2870};
    for (int column = 40; column <= 60; ++column)
        EXPECT_EQ(decalage[column][50][0], row50[column - 40]) << "column " << column;
    EXPECT_EQ(decalage[25][50][0], -4796);   // 4 columns right, 15 rows up
    BuildField(-10, 0);
    EXPECT_EQ(decalage[25][50][0], 4484);   // 4 columns right, 14 rows down
}

TEST(TwirlField, StrengthZeroMovesOnlyByTruncation) {
    BuildField(0, 1);
    int moved = 0;
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 100; ++j) {
            const int entry = decalage[i][j][1];
            if (entry == 0) continue;
            ++moved;
            EXPECT_TRUE(entry == -1 || entry == -320 || entry == -321) << i << ", " << j << ": " << entry;
        }
    EXPECT_EQ(moved, 5800);
}

// For every strength the scene uses: outside points, column 0, row 0 and the
// centre map onto themselves, and every source lies in the window's square
// (rows and columns 1..99 for inside points). The other slot is left alone.
TEST(TwirlField, EverySourceInsideTheSquare) {
    for (int strength = -11; strength <= 11; ++strength) {
        for (int i = 0; i < 100; ++i)
            for (int j = 0; j < 100; ++j) decalage[i][j][1] = 777777;
        BuildField(strength, 0);
        int inside = 0;
        for (int i = 0; i < 100; ++i)
            for (int j = 0; j < 100; ++j) {
                ASSERT_EQ(decalage[i][j][1], 777777);
                const int entry = decalage[i][j][0];
                const int dx = (entry % 320 + 320 + 160) % 320 - 160;   // column offset, -160..159
                const int dy = (entry - dx) / 320;
                ASSERT_EQ(dy * 320 + dx, entry);
                const bool in = (i - 50) * (i - 50) + (j - 50) * (j - 50) < 2500;
                inside += in;
                if (!in || i == 0 || j == 0) {
                    ASSERT_EQ(entry, 0) << "strength " << strength << " at " << i << ", " << j;
                    continue;
                }
                ASSERT_GE(i + dx, 1) << "strength " << strength << " at " << i << ", " << j;
                ASSERT_LE(i + dx, 99);
                ASSERT_GE(j + dy, 1);
                ASSERT_LE(j + dy, 99);
            }
        EXPECT_EQ(inside, 7825);
        EXPECT_EQ(decalage[50][50][0], 0);
    }
}

TEST(TwirlField, EachQuarterWritesItsOwnColumns) {
    for (int etap = 0; etap < 4; ++etap) {
        for (auto& column : decalage)
            for (auto& row : column) row[0] = row[1] = 999999;
        InitDec(10, 0, etap);
        for (int i = 0; i < 100; ++i) {
            const bool mine = i >= 25 * etap && i < 25 * etap + 25;
            for (int j = 0; j < 100; ++j) {
                ASSERT_EQ(decalage[i][j][0] != 999999, mine) << "etap " << etap << " column " << i;
                ASSERT_EQ(decalage[i][j][1], 999999);
            }
        }
    }
}

// FNV-1a over the entries of one slot, column by column.
std::uint64_t FieldChecksum(int slot) {
    std::uint64_t h = 14695981039346656037ull;
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 100; ++j) {
            const auto entry = static_cast<std::uint32_t>(decalage[i][j][slot]);
            for (int b = 0; b < 4; ++b) h = (h ^ ((entry >> (8 * b)) & 0xFF)) * 1099511628211ull;
        }
    return h;
}

// Every quarter of every strength the scene can use, built into either slot
// over a field of garbage, against the straightforward point-by-point build:
// the same entries to the bit, the other columns and the other slot left as
// they were. The whole fields' checksums were recorded from the point-by-point
// build before the field build was changed.
TEST(TwirlField, SameFieldsAsPointByPoint) {
    // strength -11, -10, ..., 11
    const std::uint64_t recorded[23] = {
        0xa53924bce9479193ull, 0xdeee1856df6710b1ull, 0xf90fa924de2ccefcull, 0x4e369deca3ae32e0ull,
        0x04d399c36b5684e7ull, 0x8031c95d96146af6ull, 0x87acdb780c4ec7e2ull, 0xa43f89d580ada531ull,
        0x171404896525899eull, 0xcdba71ebc2e9c862ull, 0xd416fa28f975f696ull, 0xd4904b8b65143ccaull,
        0xce7866c340eee494ull, 0xb5784a3b922a888eull, 0x6fad766657d39fa3ull, 0xf6cced151b56c8c7ull,
        0x15bb8db8d54335d8ull, 0x0458a1591f28347bull, 0x25a2b7f64735978dull, 0xef8fb452272069feull,
        0xe6e9232f0ce72030ull, 0x26435df0f77e5916ull, 0x0aa8d01fbe6c13e9ull,
    };
    static std::int32_t garbage[100][100][2], expected[100][100][2];
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 100; ++j)
            for (int s = 0; s < 2; ++s)
                garbage[i][j][s] = static_cast<std::int32_t>((i * 7919 + j * 104729 + s) * 2654435761u);
    for (int strength = -11; strength <= 11; ++strength) {
        for (int slot = 0; slot < 2; ++slot) {
            std::memcpy(decalage, garbage, sizeof decalage);
            std::memcpy(expected, garbage, sizeof expected);
            for (int etap = 0; etap < 4; ++etap) {
                std::memcpy(decalage, expected, sizeof decalage);
                StraightInitDec(strength, slot, etap);
                std::memcpy(expected, decalage, sizeof expected);
                // Back to the state before this quarter, then the show's build.
                for (int i = 25 * etap; i < 25 * etap + 25; ++i)
                    for (int j = 0; j < 100; ++j) decalage[i][j][slot] = garbage[i][j][slot];
                InitDec(strength, slot, etap);
                ASSERT_EQ(std::memcmp(decalage, expected, sizeof decalage), 0)
                    << "strength " << strength << ", slot " << slot << ", quarter " << etap;
            }
            EXPECT_EQ(FieldChecksum(slot), recorded[strength + 11]) << "strength " << strength;
        }
    }
}

// Strengths the scene never reaches still give the point-by-point field.
TEST(TwirlField, StrengthsBeyondTheSwing) {
    static std::int32_t expected[100][100][2];
    for (int strength : {-1000, -200, -40, -12, 12, 19, 20, 40, 200, 1000}) {
        std::memset(decalage, 0x5A, sizeof decalage);
        for (int etap = 0; etap < 4; ++etap) StraightInitDec(strength, 1, etap);
        std::memcpy(expected, decalage, sizeof expected);
        std::memset(decalage, 0x5A, sizeof decalage);
        for (int etap = 0; etap < 4; ++etap) InitDec(strength, 1, etap);
        ASSERT_EQ(std::memcmp(decalage, expected, sizeof decalage), 0) << "strength " << strength;
    }
}

// The bounding box of what Animate writes over a zero target, with a field
// of zeros and a background with no zero pixel: the window's origin.
struct Box {
    int left = 1000, top = 1000, right = -1, bottom = -1;
    long written = 0;
};
Box WrittenBox(const unsigned char* frame) {
    Box box;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (frame[y * 320 + x] != 0) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
                ++box.written;
            }
    return box;
}

TEST(LensWindow, PathTable) {
    ResetScene();
    std::memset(decalage, 0, sizeof decalage);
    std::memset(picbuf, 7, sizeof picbuf);
    struct Point {
        int alph, x, y;
    };
    for (const Point& p : {Point{0, 175, 50}, Point{1, 175, 51}, Point{2, 175, 52}, Point{3, 174, 53},
                           Point{32, 110, 83}, Point{64, 45, 96}, Point{96, 110, 83}, Point{128, 175, 50},
                           Point{160, 110, 17}, Point{192, 45, 4}, Point{224, 110, 17}, Point{255, 175, 49}}) {
        std::memset(scr1, 0, sizeof scr1);
        alph = p.alph;
        Animate(scr1);
        const Box box = WrittenBox(scr1);
        EXPECT_EQ(box.left, p.x) << "alph " << p.alph;
        EXPECT_EQ(box.top, p.y) << "alph " << p.alph;
        EXPECT_EQ(box.right, p.x + 99);
        EXPECT_EQ(box.bottom, p.y + 99);
        EXPECT_EQ(box.written, 10000);
        EXPECT_EQ(alph, (p.alph + 1) & 255);
    }
}

// Over a whole pass of the path the window stays within columns 45..274 and
// rows 4..195 (with every source in the window's own square, so does every
// pixel it reads) and moves at most 4 pixels from one window to the next.
TEST(LensWindow, StaysInsideItsRange) {
    ResetScene();
    std::memset(decalage, 0, sizeof decalage);
    std::memset(picbuf, 7, sizeof picbuf);
    std::vector<unsigned char> covered(FRAME_BYTES, 0);
    Box last;
    for (int step = 0; step < 256; ++step) {
        std::memset(scr2, 0, sizeof scr2);
        Animate(scr2);
        const Box box = WrittenBox(scr2);
        if (step > 0) {
            EXPECT_LE(std::abs(box.left - last.left), 4) << "alph " << step;
            EXPECT_LE(std::abs(box.top - last.top), 4) << "alph " << step;
        }
        last = box;
        for (int k = 0; k < FRAME_BYTES; ++k) covered[k] |= scr2[k];
    }
    EXPECT_EQ(alph, 0);
    const Box all = WrittenBox(covered.data());
    EXPECT_EQ(all.left, 45);
    EXPECT_EQ(all.right, 274);
    EXPECT_EQ(all.top, 4);
    EXPECT_EQ(all.bottom, 195);
}

// The window samples the background through the shown slot: at strength 10
// column 25, row 50 of the window shows the pixel 4 columns right and 15 rows
// up; the slot being built is not read; the rest of the target is untouched.
TEST(LensWindow, SamplesTheBackgroundThroughTheShownSlot) {
    ResetScene();
    FillBackground();
    for (int shownSlot = 0; shownSlot < 2; ++shownSlot) {
        BuildField(10, shownSlot);
        for (auto& column : decalage)
            for (auto& row : column) row[1 - shownSlot] = 5000000;   // would read far outside
        decdes = 1 - shownSlot;
        alph = 0;
        std::memset(scr1, 3, sizeof scr1);
        Animate(scr1);
        const int X = 175, Y = 50;
        EXPECT_EQ(scr1[(Y + 50) * 320 + X + 25], picbuf[(Y + 35) * 320 + X + 29]);
        EXPECT_EQ(scr1[(Y + 50) * 320 + X + 50], picbuf[(Y + 50) * 320 + X + 50]);
        EXPECT_EQ(scr1[(Y + 50) * 320 + X + 49], picbuf[(Y + 50) * 320 + X + 49 - 319]);   // entry -319
        EXPECT_EQ(scr1[Y * 320 + X], picbuf[Y * 320 + X]);                                 // corner: outside the circle
        for (int k = 0; k < FRAME_BYTES; ++k) {
            const int x = k % 320, y = k / 320;
            const bool inSquare = x >= X && x < X + 100 && y >= Y && y < Y + 100;
            if (!inSquare) {
                ASSERT_EQ(scr1[k], 3) << x << ", " << y;
            }
        }
    }
}

// The strength shown in displayed frame f of the scene, as the scene's
// timeline lays it out: the start-up slot, then the step values in blocks of
// four frames with 80-frame holds at the extremes, repeating every 328.
int ShownStrength(int f) {
    if (f <= 2) return 10;
    if (f <= 6) return 0;
    if (f <= 46) return 1 + (f - 7) / 4;
    const int p = (f - 47) % 328;
    if (p < 80) return 11;
    if (p < 164) return 10 - (p - 80) / 4;
    if (p < 244) return -11;
    return -10 + (p - 244) / 4;
}

// Every path position, through either slot, over a target that already holds
// a picture: the same frame as the window drawn pixel by pixel.
TEST(LensWindow, SameFramesAsPixelByPixel) {
    ResetScene();
    FillBackground();
    BuildField(-7, 0);   // slot 1 keeps strength 10
    static unsigned char expected[FRAME_BYTES];
    for (int slot = 0; slot < 2; ++slot) {
        decdes = 1 - slot;
        for (int position = 0; position < 256; ++position) {
            for (int k = 0; k < FRAME_BYTES; ++k) scr1[k] = expected[k] = static_cast<unsigned char>(k * 3 + position);
            alph = position;
            StraightAnimate(expected);
            alph = position;
            Animate(scr1);
            ASSERT_EQ(alph, (position + 1) & 255);
            ASSERT_EQ(std::memcmp(scr1, expected, FRAME_BYTES), 0) << "slot " << slot << ", alph " << position;
        }
    }
}

TEST(FinalScene, StrengthSequence) {
    ResetScene();
    std::vector<int> values;   // median after steps 1, 2, 3, ...
    for (int call = 1; call <= 2 * 200; ++call) {
        balance();
        ASSERT_EQ(cptdec, call % 2 == 1 ? 2 : 0) << "call " << call;
        ASSERT_EQ(decdes, (call / 2) % 2);
        ASSERT_NE(dir, 0);
        ASSERT_GE(median, -11);
        ASSERT_LE(median, 11);
        ASSERT_TRUE(dir == 1 || dir == -1 || (std::abs(dir) >= 2 && std::abs(dir) <= 20)) << dir;
        if (call % 2 == 0) values.push_back(median);
    }
    std::vector<int> expected;
    for (int v = 1; v <= 11; ++v) expected.push_back(v);      // steps 1..11
    for (int s = 12; s <= 30; ++s) expected.push_back(11);    // held
    for (int v = 10; v >= -11; --v) expected.push_back(v);    // steps 31..52
    for (int s = 53; s <= 71; ++s) expected.push_back(-11);   // held
    for (int v = -10; v <= 11; ++v) expected.push_back(v);    // steps 72..93
    for (std::size_t s = 0; s < expected.size(); ++s) EXPECT_EQ(values[s], expected[s]) << "step " << s + 1;
    for (std::size_t s = 10; s + 82 < values.size(); ++s) ASSERT_EQ(values[s + 82], values[s]) << "step " << s + 1;
    EXPECT_EQ(fake::presents.size(), 800u);
}

// Each presented frame's window is matched against the window of every
// strength's field: exactly the timeline's strength must match.
TEST(FinalScene, StrengthShownInEachFrame) {
    ResetScene();
    FillBackground();
    static std::int32_t fields[23][100][100];
    for (int strength = -11; strength <= 11; ++strength) {
        BuildField(strength, 0);
        for (int i = 0; i < 100; ++i)
            for (int j = 0; j < 100; ++j) fields[strength + 11][i][j] = decalage[i][j][0];
    }
    ResetScene();
    FillBackground();
    SETBG1();
    fake::keepFrames = true;
    const int frames = 460;
    for (int call = 0; call < frames / 2; ++call) balance();
    ASSERT_EQ(fake::presents.size(), static_cast<std::size_t>(frames));
    for (int f = 0; f < frames; ++f) {
        const auto& frame = fake::presents[f].frame;
        const int X = coss[(2 * f) & 255] / 500 + 110, Y = sinn[f & 255] / 700 + 50;
        std::vector<int> matches;
        for (int s = -11; s <= 11; ++s) {
            bool same = true;
            for (int i = 0; i < 100 && same; ++i)
                for (int j = 0; j < 100 && same; ++j) {
                    const int d = (Y + j) * 320 + X + i;
                    same = frame[d] == picbuf[d + fields[s + 11][i][j]];
                }
            if (same) matches.push_back(s);
        }
        ASSERT_EQ(matches, std::vector<int>{ShownStrength(f)}) << "frame " << f;
        EXPECT_EQ(fake::presents[f].retraces, f + 1);
    }
    // Between calls scr1 holds the background again.
    EXPECT_EQ(std::memcmp(scr1, picbuf, FRAME_BYTES), 0);
}

TEST(FinalScene, OneCallDrawsTwoFramesInOrder) {
    ResetScene();
    FillBackground();
    fake::keepFrames = true;
    balance();
    EXPECT_EQ(fake::calls, (std::vector<std::string>{"S_VBL", "COPY1", "S_VBL", "COPY2"}));
    ASSERT_EQ(fake::presents.size(), 2u);
    // Window at (175, 50), then (175, 51); both through slot 1 (strength 10).
    EXPECT_EQ(fake::presents[0].frame[(50 + 50) * 320 + 175 + 25], picbuf[(50 + 35) * 320 + 175 + 29]);
    EXPECT_EQ(fake::presents[1].frame[(51 + 50) * 320 + 175 + 25], picbuf[(51 + 35) * 320 + 175 + 29]);
    EXPECT_EQ(alph, 2);
    EXPECT_EQ(cptdec, 2);
    EXPECT_EQ(decdes, 0);
    EXPECT_EQ(scrlpos, -640);   // the text scrolled once per frame
}

// The final scene through intro-capture, on the fixture's data files. Up held
// from the clear after the title skips both model phases, so the scene starts
// right after present 303.
constexpr int BLOCK = 90;   // the fixture font's glyph colour

TEST(FinalSceneCapture, EscEndsTheShowTwoFramesAfterItsRead) {
    const auto folder = fixture::MakeDataFolder("twirl-esc");
    // Reads come before each call, after presents 303, 305, 307, ...: the one
    // after present 311 is the first to see Esc.
    const auto run = fixture::RunCapture(folder, "0 0x1C\n303 0x48\n310 0x01\n", "--from 304");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Bye !\n");
    EXPECT_EQ(run.commands, (std::vector<std::string>{"MMI saturne.MOD", "MMI -MD STOP ENDMD"}));
    ASSERT_EQ(run.frames.size(), 10u);
    for (long k = 0; k < 10; ++k) EXPECT_EQ(run.frames[k], std::make_pair(304 + k, 301 + k));

    const auto first = fixture::ReadPng(fixture::FramePath(run, 304));
    const auto second = fixture::ReadPng(fixture::FramePath(run, 305));
    ASSERT_EQ(first.pixels.size(), 64000u);
    ASSERT_EQ(second.pixels.size(), 64000u);
    const auto at = [](const fixture::Png& png, int x, int y) { return png.pixels[y * 320 + x]; };
    // The first frame is drawn over the cleared scr1, the second over the background.
    EXPECT_EQ(at(first, 150, 150), 0);
    EXPECT_EQ(at(second, 150, 150), fixture::FondPixel(150, 150));
    // The lens centre shows itself; at strength 10 column 25, row 50 of the
    // window shows the pixel 4 columns right and 15 rows up.
    EXPECT_EQ(at(first, 225, 100), fixture::FondPixel(225, 100));
    EXPECT_EQ(at(first, 200, 100), fixture::FondPixel(204, 85));
    EXPECT_EQ(at(second, 200, 101), fixture::FondPixel(204, 86));
    // "Bonjour 0" from row 0, then one row higher.
    EXPECT_EQ(at(first, 1, 0), BLOCK);
    EXPECT_EQ(at(first, 1, 6), BLOCK);
    EXPECT_EQ(at(first, 1, 7), 0);
    EXPECT_EQ(at(second, 1, 5), BLOCK);
    EXPECT_EQ(at(second, 1, 6), fixture::FondPixel(1, 6));
    EXPECT_EQ(fixture::FondPalette()[3 * 200], first.palette[3 * 200] >> 2);
}

TEST(FinalSceneCapture, EscAlreadyHeldGivesOneCall) {
    const auto folder = fixture::MakeDataFolder("twirl-esc-held");
    // Esc from the clear after the title on: the model phases run in full and
    // the scene's first read sees Esc. Only the final frames matter here.
    const auto run = fixture::RunCapture(folder, "0 0x1C\n303 0x01\n", "--from 304", {"x"}, true);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Bye !\n");
    EXPECT_TRUE(run.commands.empty());
    ASSERT_GE(run.frames.size(), 2u);
    const long last = run.frames.back().first;
    const auto before = fixture::ReadPng(fixture::FramePath(run, last - 1));
    const auto after = fixture::ReadPng(fixture::FramePath(run, last));
    const auto at = [](const fixture::Png& png, int x, int y) { return png.pixels[y * 320 + x]; };
    // The text of the first scene frame stands at row 0, of the second at
    // row -1: a second call would have moved it further.
    EXPECT_EQ(at(before, 1, 0), BLOCK);
    EXPECT_EQ(at(before, 1, 6), BLOCK);
    EXPECT_EQ(at(after, 1, 5), BLOCK);
    EXPECT_NE(at(after, 1, 6), BLOCK);
    EXPECT_EQ(at(after, 225, 101), fixture::FondPixel(225, 101));   // lens centre at (175, 51)
}

}   // namespace
