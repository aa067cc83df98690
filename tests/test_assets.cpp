// The generated data files, the generator's text layout and png2bmp.
//
// The staged files are read the way the show reads them (the real loaders)
// and, where ImageMagick is installed, by an independent reader as well.
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/loaders.h"
#include "hw/testa.h"
#include "tests/capture_fixture.h"
#include "tools/assetgen/cp437.h"
#include "tools/assetgen/glyphs.h"
#include "tools/assetgen/song.h"
#include "tools/assetgen/textlayout.h"

namespace {

namespace fs = std::filesystem;

// STAGE_DIR is a string literal set by the build, so name is a bare file name such as "fond.bmp".
// Names are matched as written, which is why the module is asked for as "saturne.MOD" with its
// capitals.
std::string Staged(const std::string& name) { return std::string(STAGE_DIR) + "/" + name; }

// Reads four bytes, lowest first, as BMP headers store them. The top byte is widened to unsigned
// before its shift, because a value of 128 or more shifted by 24 would not fit a signed int. The
// vector's operator[] checks no bounds, so the caller must know that at + 3 lies inside the file.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// The same low-byte-first order for the 16-bit header fields; the cast narrows the int that the
// promotion produces.
std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// What one command left behind. The status is its exit code, or -1 when it ended without exiting
// normally, so comparing it with 0 also catches a program killed by a signal.
struct Output {
    int status = -1;
    std::string out, err;
};

// Runs a shell command line, keeping its standard output and error.
Output Shell(const std::string& command, const std::string& scratch) {
    // The two capture files have fixed names, so the next run in the same folder overwrites them.
    // Their content is copied into the result before returning, which keeps an earlier Output
    // valid after later calls.
    const std::string out = scratch + "/run.out", err = scratch + "/run.err";
    Output result;
    // The redirections are appended to the end of the text, so in a pipeline they bind to the last
    // command. A caller that needs the output of an earlier stage has to redirect it itself.
    const int raw = std::system((command + " >" + out + " 2>" + err).c_str());
    // std::system returns a wait status, not an exit code, and WEXITSTATUS has a meaning only if
    // WIFEXITED holds.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const auto o = fixture::ReadFile(out), e = fixture::ReadFile(err);
    result.out.assign(o.begin(), o.end());
    result.err.assign(e.begin(), e.end());
    return result;
}

// Within single quotes the shell leaves spaces, $ and % alone, which the '%w %h' format and
// scratch paths depend on. The string itself must hold no single quote, since that would end the
// quoting early.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// A scratch folder of its own for each test, removed afterwards.
class AssetTest : public ::testing::Test {
protected:
    // The folder name joins the process id and the test name, so tests running at the same time in
    // separate processes do not share one. Clearing it first matters when an earlier process with
    // the same id died before TearDown: tests such as the one for refused input check that files
    // are absent.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        scratch =
            (fs::temp_directory_path() / ("intro_assets_" + std::to_string(::getpid()) + "_" + info->name())).string();
        fs::remove_all(scratch);
        fs::create_directories(scratch);
    }
    void TearDown() override { fs::remove_all(scratch); }
    std::string scratch;
};

// The twelve full-screen pictures: background, start screen and the ten title steps. The list is
// built on the first call and then shared by reference. font-4.bmp is left out because it is 26
// rows tall, so callers add it themselves.
const std::vector<std::string>& PictureNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n = {"fond.bmp", "debut.bmp"};
        for (int k = 0; k < 10; ++k) n.push_back("tb" + std::to_string(k) + ".bmp");
        return n;
    }();
    return names;
}

// The header fields a viewer needs, for a picture `height` rows tall, and
// colour components stored so that shifting right by 2 gives the six-bit
// value back and a viewer shows what the show shows.
void ExpectPictureLayout(const std::vector<std::uint8_t>& b, int height, const std::string& name) {
    SCOPED_TRACE(name);
    // 1078 is 14 bytes of file header, 40 of info header and 256 colour entries of 4 bytes; one
    // byte per pixel follows. A 200-row picture therefore has 65078 bytes and the font sheet 9398.
    // The ASSERT must come first: it leaves this function on a wrong size, before the fixed
    // offsets below are read.
    ASSERT_EQ(b.size(), 1078u + 320u * height);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(U32(b, 2), b.size());
    EXPECT_EQ(U32(b, 10), 1078u);
    EXPECT_EQ(U32(b, 14), 40u);
    EXPECT_EQ(static_cast<std::int32_t>(U32(b, 18)), 320);
    // BMP rows normally run from the bottom up; a negative height marks the first stored row as
    // the top one. That lets the pixels be copied to the screen in file order.
    EXPECT_EQ(static_cast<std::int32_t>(U32(b, 22)), -height);   // top row first
    EXPECT_EQ(U16(b, 26), 1);
    EXPECT_EQ(U16(b, 28), 8);
    EXPECT_EQ(U32(b, 30), 0u);
    EXPECT_EQ(U32(b, 46), 256u);
    for (int k = 0; k < 256; ++k) {
        for (int c = 0; c < 3; ++c) {
            const std::uint8_t v = b[54 + 4 * k + c];
            // A six-bit value c is stored as c << 2 with its own top two bits repeated at the
            // bottom. For c = 49 that is 196 + 3 = 199, and 199 & 3 equals 199 >> 6, both 3. A
            // plain shift would give 196 and fail here, and 63 would come out as 252 instead of
            // full 255.
            EXPECT_EQ(v & 3, v >> 6) << "entry " << k;
        }
        // Colour entries are four bytes long: blue, green, red and a reserved byte that must be
        // zero. 57 is the reserved byte of entry 0.
        EXPECT_EQ(b[57 + 4 * k], 0) << "entry " << k;
    }
}

// Weighted brightness of one entry in a loaded palette, whose components are red, green, blue in
// six bits. The weights add up to 1000, so white (63, 63, 63) gives 63, and pure green gives 587 *
// 63 / 1000 = 36 after rounding down. The brightness limits in the tests below are on this scale.
int Luma(const unsigned char* palette, int index) {
    const unsigned char* c = palette + 3 * index;
    return (299 * c[0] + 587 * c[1] + 114 * c[2]) / 1000;   // 0..63
}

// ------------------------------------------------------------------ files

TEST_F(AssetTest, PicturesHaveTheLayoutTheLoadersRead) {
    for (const std::string& name : PictureNames()) ExpectPictureLayout(fixture::ReadFile(Staged(name)), 200, name);
    // The font sheet: 26 rows, so that the 1399 skipped bytes end one pixel
    // into the second row.
    ExpectPictureLayout(fixture::ReadFile(Staged("font-4.bmp")), 26, "font-4.bmp");
    // The arrow sprites are bare pixels with neither header nor palette: 28 columns by 13 rows
    // make 364 bytes. Their colours come from the start screen's palette.
    EXPECT_EQ(fixture::ReadFile(Staged("fclairl.bmp")).size(), 364u);
    EXPECT_EQ(fixture::ReadFile(Staged("fsmbrl.bmp")).size(), 364u);
}

TEST_F(AssetTest, AnIndependentReaderSeesThePicturesTheRightWayUp) {
    const std::string convert = IMAGEMAGICK_CONVERT;
    // GTEST_SKIP returns from the test, so a machine without the tool reports a skip instead of a
    // failure.
    if (convert.empty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    std::vector<std::string> names = PictureNames();
    names.push_back("font-4.bmp");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const auto file = fixture::ReadFile(Staged(name));
        // The stored height is negative, so the sign is turned here: ImageMagick reports a
        // positive 200 or 26 whichever way the rows are stored.
        const int height = -static_cast<std::int32_t>(U32(file, 22));
        const Output size = Shell(Quote(convert) + " " + Quote(Staged(name)) + " -format '%w %h' info:", scratch);
        ASSERT_EQ(size.status, 0) << size.err;
        EXPECT_EQ(size.out, "320 " + std::to_string(height));
        const std::string raw = scratch + "/raw.rgb";
        // The rgb: output has no header, just three bytes a pixel from the top left. That allows
        // the direct comparison by pixel number below.
        const Output dump = Shell(Quote(convert) + " " + Quote(Staged(name)) + " -depth 8 rgb:" + Quote(raw), scratch);
        ASSERT_EQ(dump.status, 0) << dump.err;
        const auto rgb = fixture::ReadFile(raw);
        ASSERT_EQ(rgb.size(), 320u * height * 3);
        // Every pixel, in the reader's order, has the colour of the index the
        // show reads at the same place.
        int wrong = 0;
        for (int p = 0; p < 320 * height; ++p) {
            // Rows of 320 bytes are already a multiple of four, so BMP adds no padding and pixel p
            // sits at 1078 + p. The colour entry runs blue, green, red while the dump runs red,
            // green, blue, hence the crossed indexes. Mismatches are counted so that a flipped
            // picture gives one failure instead of thousands.
            const int index = file[1078 + p];
            const std::uint8_t* entry = &file[54 + 4 * index];
            if (rgb[3 * p] != entry[2] || rgb[3 * p + 1] != entry[1] || rgb[3 * p + 2] != entry[0]) ++wrong;
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Two runs into separate folders are compared with each other and with the staged files. The first
// comparison catches output that varies from run to run, the second catches staged files that no
// longer match the generator. No art folder is passed, so the generator's own pictures are the
// ones compared.
TEST_F(AssetTest, GeneratorWritesTheSameBytesOnEveryRun) {
    const std::string a = scratch + "/a", b = scratch + "/b";
    fs::create_directories(a);
    fs::create_directories(b);
    for (const std::string& dir : {a, b}) {
        const Output run =
            Shell(Quote(ASSETGEN) + " " + Quote(dir) + " " + Quote(ASSET_TEXT_DIR) + " " + Quote(ASSET_SONG), scratch);
        ASSERT_EQ(run.status, 0) << run.err;
    }
    int files = 0;
    for (const auto& entry : fs::directory_iterator(a)) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const auto first = fixture::ReadFile(entry.path().string());
        EXPECT_EQ(first, fixture::ReadFile(b + "/" + name));
        EXPECT_EQ(first, fixture::ReadFile(Staged(name)));
        ++files;
    }
    EXPECT_EQ(files, 18);   // 12 pictures, the font sheet, 2 sprites, 2 texts, the module
}

// ------------------------------------------------------------------ background and font

TEST_F(AssetTest, BackgroundLeavesTheDepthShadeToThePoints) {
    Litbmp(Staged("fond.bmp").c_str(), picbuf, pal);
    // Entries 0..127 are set aside for the shade in which points are drawn by depth, so the
    // picture itself must use 128 and up. A pixel below that would share its colour with some
    // depth of the points.
    EXPECT_GE(*std::min_element(picbuf, picbuf + FRAME_BYTES), 128) << "the picture uses a shade entry";
    // The shade may stay level from one entry to the next but must not get darker, and it has to
    // run from nearly black to nearly white. Equal neighbours are accepted because six bits leave
    // just 64 levels for 128 entries.
    for (int k = 1; k < 128; ++k) EXPECT_GE(Luma(pal, k), Luma(pal, k - 1)) << "shade entry " << k;
    EXPECT_LE(Luma(pal, 0), 4);
    EXPECT_GE(Luma(pal, 127), 60);
    // A point from the middle depth on is brighter than most of the picture.
    std::vector<int> lumas;
    for (int p = 0; p < FRAME_BYTES; ++p) lumas.push_back(Luma(pal, picbuf[p]));
    // Finds the brightness at the three-quarter mark without a full sort. After nth_element that
    // position holds the value a sorted list would have there, with nothing brighter before it;
    // the order elsewhere is unspecified. Shade entry 64 must be brighter than this value.
    std::nth_element(lumas.begin(), lumas.begin() + lumas.size() * 3 / 4, lumas.end());
    EXPECT_GT(Luma(pal, 64), lumas[lumas.size() * 3 / 4]);
}

TEST_F(AssetTest, FontSheetHoldsEachGlyphInItsScrollerCell) {
    // The font has no palette of its own here: LitFont takes just the pixel buffer, and the glyphs
    // are judged in the background's colours. fond.bmp therefore has to be loaded into pal before
    // the brightness checks.
    Litbmp(Staged("fond.bmp").c_str(), picbuf, pal);
    LitFont(Staged("font-4.bmp").c_str(), Font);
    int darkest_body = 63, brightest_edge = 0;
    for (int n = 0; n < FONT_GLYPHS; ++n) {
        SCOPED_TRACE("glyph " + std::to_string(n));
        const assets::GlyphBits& bits = assets::Glyph(0x20 + n);
        // The sheet holds 40 cells of 8x8 in a row of 320 pixels, and one row of cells takes 8 *
        // 320 = 2560 bytes. Glyph 41 thus begins at 2560 + 8 = 2568, in the second row and second
        // column. Numbering starts at the space, 0x20.
        const int base = (n / 40) * 2560 + (n % 40) * 8;
        int ink = 0;
        for (int row = 0; row < 8; ++row) {
            for (int col = 0; col < 8; ++col) {
                const int v = Font[base + row * 320 + col];
                // The highest bit of a glyph row is its leftmost pixel. Set bits must carry a body
                // colour from 248..253; a clear bit may be 0, for nothing drawn, or 254, the dark
                // edge around the letter.
                if (bits[row] & (0x80 >> col)) {
                    ++ink;
                    ASSERT_GE(v, 248);
                    ASSERT_LE(v, 253);
                    darkest_body = std::min(darkest_body, Luma(pal, v));
                } else if (v != 0) {
                    ASSERT_EQ(v, 254);
                    brightest_edge = std::max(brightest_edge, Luma(pal, v));
                }
            }
        }
        // Compares two truths, so it fails both for a space with ink and for another glyph that
        // came out blank.
        EXPECT_EQ(ink == 0, n == 0) << "only the space is empty";
    }
    // The two extremes started at 63 and 0, the ends of the scale, so that the first pixel seen
    // replaces them. The wide gap between the limits keeps the letters readable over whatever lies
    // behind them.
    EXPECT_GE(darkest_body, 40);
    EXPECT_LE(brightest_edge, 4);
}

// ------------------------------------------------------------------ start screen

TEST_F(AssetTest, ArrowsSitOnAFieldOfTheirOwnColour) {
    Litbmp(Staged("debut.bmp").c_str(), pbuf0, pal3);
    Litfleche(Staged("fclairl.bmp").c_str(), Flc);
    Litfleche(Staged("fsmbrl.bmp").c_str(), Fls);
    // The field colour is sampled at the top left of the upper arrow's box, column 180 and row
    // 158. Both 28x13 boxes must consist of this one index, otherwise a sprite put there would
    // show a rim of another colour.
    const int field = pbuf0[158 * 320 + 180];
    for (int top : {158, 182})
        for (int y = top; y < top + 13; ++y)
            for (int x = 180; x < 208; ++x) ASSERT_EQ(pbuf0[y * 320 + x], field) << x << "," << y;
    long lumaSum[2] = {0, 0}, count[2] = {0, 0};
    int side = 0;
    for (const unsigned char* sprite : {Flc, Fls}) {
        // The four corners of a 28x13 sprite: 12 * 28 = 336 starts the last row and 363 is the
        // last byte. They must have the field's index for the arrow to blend into the panel.
        for (int corner : {0, 27, 12 * 28, 12 * 28 + 27}) EXPECT_EQ(sprite[corner], field);
        for (int k = 0; k < 364; ++k)
            if (sprite[k] != field) {
                // Side 0 gathers the bright arrow and side 1 the shaded one, following the order
                // of the list above. Pixels in the field colour are left out, since they would
                // pull both averages towards the same value.
                lumaSum[side] += Luma(pal3, sprite[k]);
                ++count[side];
            }
        ++side;
    }
    EXPECT_GT(count[0], 100);
    EXPECT_GT(count[1], 100);
    EXPECT_GT(lumaSum[0] / count[0], lumaSum[1] / count[1] + 8) << "the bright arrow is brighter";
    // The clear after the menu shows colour 0, and so does the title's.
    Litbmp(Staged("tb0.bmp").c_str(), pbuf0, pal2);
    // These are components of entry 0, so both palettes must begin with pure black. Loading
    // tb0.bmp overwrote the start screen in pbuf0, which is why this check comes after those that
    // read the panel.
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(pal3[c], 0);
        EXPECT_EQ(pal2[c], 0);
    }
}

TEST_F(AssetTest, LanguageNamesStandBesideTheirArrows) {
    Litbmp(Staged("debut.bmp").c_str(), pbuf0, pal3);
    const int field = pbuf0[158 * 320 + 180];
    // Light lettering on the panel, left of the arrows, by row.
    std::vector<int> rows;
    int rightmost = 0;
    for (int y = 150; y < 200; ++y)
        for (int x = 24; x < 180; ++x) {
            const int v = pbuf0[y * 320 + x];
            // Besides differing from the field, a pixel needs a brightness of 40 of 63 to count as
            // lettering, so darker decoration on the panel is ignored. A row is recorded once for
            // each such pixel, which makes the two counts further down pixel counts.
            if (v != field && Luma(pal3, v) >= 40) {
                rows.push_back(y);
                rightmost = std::max(rightmost, x);
            }
        }
    ASSERT_FALSE(rows.empty());
    EXPECT_LT(rightmost, 180);
    int upper = 0, lower = 0;
    for (int y : rows) {
        // Each band is the arrow's 13 rows with three to spare on both sides: 158..170 becomes
        // 155..173, and 182..194 becomes 179..197. The rows between and around the bands must hold
        // no light lettering, as it would belong to neither choice.
        if (y >= 155 && y <= 173) ++upper;
        else if (y >= 179 && y <= 197) ++lower;
        else ADD_FAILURE() << "lettering at row " << y << ", beside neither arrow";
    }
    EXPECT_GT(upper, 50);
    EXPECT_GT(lower, 50);
}

// ------------------------------------------------------------------ title

TEST_F(AssetTest, TitleStepsShareOnePaletteAndLoopWithoutAJump) {
    std::vector<std::vector<std::uint8_t>> files;
    for (int k = 0; k < 10; ++k) files.push_back(fixture::ReadFile(Staged("tb" + std::to_string(k) + ".bmp")));
    std::vector<int> changed;
    for (int k = 0; k < 10; ++k) {
        const auto& a = files[k];
        const auto& b = files[(k + 1) % 10];
        // Bytes 54..1077 are the colour table. With one table for all ten steps, the show can
        // change the pixels alone and leave the palette as it is.
        EXPECT_TRUE(std::equal(a.begin() + 54, a.begin() + 1078, b.begin() + 54)) << "tb" << k;
        int n = 0;
        // Counts pixels that differ between one step and the next, over the 64000 bytes behind the
        // headers. The index (k + 1) % 10 pairs tb9 with tb0, so changed[9] is the step that
        // closes the loop.
        for (int p = 1078; p < 65078; ++p) n += a[p] != b[p];
        changed.push_back(n);
    }
    // Every step moves, and the step from tb9 back to tb0 is no bigger a
    // change than the others.
    const auto [least, most] = std::minmax_element(changed.begin(), changed.end());
    EXPECT_GT(*least, 500);
    // The largest step may be at most twice the smallest, which keeps the movement even. The next
    // line searches only the first nine steps, so that the closing step is not compared with
    // itself.
    EXPECT_LE(*most, *least * 2);
    EXPECT_LE(changed[9], *std::max_element(changed.begin(), changed.begin() + 9));
}

// ------------------------------------------------------------------ texts

TEST_F(AssetTest, TextsFitTheScroller) {
    const struct {
        const char* name;
        std::size_t size;
    } texts[] = {{"francais.txt", 6698}, {"anglais.txt", 6240}};
    for (const auto& t : texts) {
        SCOPED_TRACE(t.name);
        const auto b = fixture::ReadFile(Staged(t.name));
        ASSERT_EQ(b.size(), t.size);
        // The loop below measures a line when it meets its line feed, so a text without a final
        // one would leave its last line unmeasured.
        EXPECT_EQ(b.back(), 0x0A);
        int cells = 0, longest = 0;
        for (std::uint8_t c : b) {
            if (c == 0x0A) {
                longest = std::max(longest, cells);
                cells = 0;
                continue;
            }
            // The font covers bytes 0x20 to 0x97, so anything else except the line feed would have
            // no glyph. The value is printed through int because a uint8_t would appear as a
            // character.
            ASSERT_TRUE(c >= 0x20 && c <= 0x97) << "byte " << int(c);
            ++cells;
        }
        // 39 cells, counting the blank margin, is the widest line the layout accepts. The lower
        // limit of 30 catches a text that was wrapped far too narrow.
        EXPECT_LE(longest, 39);
        EXPECT_GE(longest, 30);
    }
}

TEST_F(AssetTest, TextsSayTheWordsWritten) {
    const struct {
        const char* name;
        const char* words;   // UTF-8
    } cases[] = {
        {"francais.txt", "bienvenue à bord"}, {"francais.txt", "rafraîchissement"},      {"francais.txt", "Échap"},
        {"francais.txt", "démoscène"},        {"francais.txt", "l'équipe de ce projet"}, {"francais.txt", "Entrée"},
        {"francais.txt", "où vous"},          {"anglais.txt", "this project's team"},    {"anglais.txt", "Esc"},
        {"anglais.txt", "emulators"},
    };
    for (const auto& c : cases) {
        std::u32string decoded;
        // The staged texts hold one CP437 byte per character while the expected words are UTF-8.
        // Each byte is turned into its code point and the whole is encoded again, so that accents
        // can be compared: 0x82 becomes é, which UTF-8 writes in two bytes.
        for (std::uint8_t b : fixture::ReadFile(Staged(c.name))) decoded.push_back(assets::Cp437CodePoint(b));
        EXPECT_NE(assets::EncodeUtf8(decoded).find(c.words), std::string::npos) << c.name << ": " << c.words;
    }
}

// Splits at line feeds and keeps empty lines, so "ab\n\n" gives "ab" and "". The input must end in
// a line feed: the last element is dropped, and any bytes after the final line feed would go with
// it.
std::vector<std::string> Lines(const std::vector<std::uint8_t>& b) {
    std::vector<std::string> lines(1);
    for (std::uint8_t c : b) {
        if (c == 0x0A) lines.emplace_back();
        else lines.back().push_back(static_cast<char>(c));
    }
    lines.pop_back();   // after the last line feed
    return lines;
}

TEST_F(AssetTest, TextLayoutWrapsCentresAndPads) {
    std::vector<std::uint8_t> out;
    std::string error;
    // "!" would end the first line at cell 40: it moves down with its word.
    const std::string source =
        "^ ABC\n"
        "| keep   this\n"
        "\n"
        "aaaaaaaaa bbbbbbbbb ccccccccc ddddddd ! eee\n"
        "fff\n";
    // The source shows the layout's rules: "^" centres, "|" keeps the spacing as typed, an empty
    // line stays, and neighbouring plain lines are joined and wrapped again. The margin and three
    // words take 30 cells and "ddddddd" brings them to 38, which would fit, but " !" makes 40. So
    // the word and its mark move down together, and "fff" joins them from the next source line.
    ASSERT_TRUE(assets::LayOutText(source, 140, out, error)) << error;
    ASSERT_EQ(out.size(), 140u);
    EXPECT_TRUE(
        std::all_of(out.begin(), out.begin() + assets::TEXT_LEAD_IN_LINES, [](std::uint8_t b) { return b == 0x0A; }));
    const auto lines = Lines(out);
    const std::vector<std::string> body(lines.begin() + assets::TEXT_LEAD_IN_LINES,
                                        lines.begin() + assets::TEXT_LEAD_IN_LINES + 5);
    const std::vector<std::string> expected = {
        std::string(18, ' ') + "ABC", " keep   this", "", " aaaaaaaaa bbbbbbbbb ccccccccc", " ddddddd ! eee fff",
    };
    EXPECT_EQ(body, expected);
    // The size asked for is met exactly by filling up with line feeds, so whatever follows the
    // five written lines must be empty.
    for (std::size_t k = assets::TEXT_LEAD_IN_LINES + 5; k < lines.size(); ++k) EXPECT_EQ(lines[k], "");
    // Accents become the font's own bytes.
    // clang-format off
    ASSERT_TRUE(assets::LayOutText("\xC3\xA9t\xC3\xA9 \xC3\x87" "a\n", 40, out, error)) << error;
    EXPECT_EQ(Lines(out)[assets::TEXT_LEAD_IN_LINES], std::string(" \x82t\x82 \x80" "a"));
    // clang-format on
}

TEST_F(AssetTest, TextLayoutRefusesWhatTheScreenCannotShow) {
    // The size is a target to be met, not just a limit, so "hello" is refused both ways: 20 bytes
    // cannot hold it with the lead-in lines, and at 200 it falls too far short. A word of 39
    // letters fails because the margin makes it 40 cells. In the last case a UTF-8 lead byte is
    // followed by a line feed instead of its second byte.
    const struct {
        std::string source;
        std::size_t size;
        const char* message;
    } cases[] = {
        {"c\xC5\x93ur\n", 100, "U+0153"},                              // no glyph
        {"\xE2\x80\x99\n", 100, "U+2019"},                             // typographic apostrophe
        {"| " + std::string(39, 'x') + "\n", 200, "longer than 39"},   // 40 cells with the margin
        {std::string(39, 'x') + "\n", 200, "word too long"},
        {"hello\n", 20, "too long"},
        {"hello\n", 200, "short"},
        {"\xC3\n", 100, "UTF-8"},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> out;
        std::string error;
        EXPECT_FALSE(assets::LayOutText(c.source, c.size, out, error)) << c.source;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// ------------------------------------------------------------------ the song's notation

// `rows` tokens, then "..." up to 64.
std::string Rows(const std::string& rows, int given) {
    std::string text = rows;
    // The caller states how many tokens it wrote, and nothing here counts them. A test below uses
    // this by passing two tokens as one, which gives 65 rows and so the refusal it wants.
    for (int k = given; k < 64; ++k) text += " ...";
    return text + "\n";
}

// The position in this list, counted from 1, is the sample number in a cell: 1 for pad-minor, 2
// for synth-lead, 3 for kick. Changing the order changes the numbers expected below; 0 in a cell
// means no sample.
const std::vector<std::string> kInstruments = {"pad-minor", "synth-lead", "kick"};

TEST(SongNotation, RowsBecomeTheCellsOfATracker) {
    const std::string text =
        "title tiny\n"
        "chord Am9 pad-minor A-1   # a comment\n"
        "kit K kick C-3\n"
        "kit s kick C-3/20\n"
        "order 0 0\n"
        "pattern 0\n"
        "lead synth-lead vibrato\n" +
        Rows("E-3 --- --- --- --- --- ^^^ --- C#2/40 ...\n ---", 11) + "pad\n" + Rows("Am9/0 A10 ... Am9", 4) +
        "drums kit\n"
        "  K.s.|....\n" +
        std::string(56, '.') +
        "\n"
        "effect drums 0 F06\n";
    assets::Song song;
    std::string error;
    ASSERT_TRUE(assets::ReadSong(text, kInstruments, song, error)) << error;
    EXPECT_EQ(song.title, "tiny");
    // The order list may name a pattern more than once: pattern 0 is played twice here but stored
    // once.
    EXPECT_EQ(song.orders, (std::vector<int>{0, 0}));
    ASSERT_EQ(song.patterns.size(), 1u);
    // Cells are addressed by row, then channel. Notes count semitones from C-1 = 0, with -1 for
    // none, so E-3 is 2 * 12 + 4 = 28 and C#2 is 12 + 1 = 13. Volumes after a slash are decimal,
    // as 40 in "C#2/40", while the digits of an effect such as A10 are hexadecimal. In the drum
    // line "|" is a divider and takes no row, so 8 signs and 56 dots fill the 64 rows.
    const auto& c = song.patterns[0].cells;
    const int lead = 2, pad = 1, drums = 3;
    struct Expected {
        int row, channel, sample, note, effect, param;
    } cases[] = {
        {0, lead, 2, 28, 0, 0},                                  // E-3 of the line's instrument
        {3, lead, 0, -1, 0, 0},                                  // held, no vibrato yet
        {4, lead, 0, -1, 4, 0x34},                               // the fourth held row on: vibrato
        {5, lead, 0, -1, 4, 0x34},  {6, lead, 0, -1, 0xC, 0},    // note off
        {7, lead, 0, -1, 0, 0},                                  // held again from the start: no vibrato
        {8, lead, 2, 13, 0xC, 40},                               // C#2 at volume 40
        {10, lead, 0, -1, 0, 0},                                 // "..." in between does not end the count
        {0, pad, 1, 9, 0xC, 0},                                  // a chord: its instrument and root
        {1, pad, 0, -1, 0xA, 0x10},                              // an effect alone
        {3, pad, 1, 9, 0, 0},       {0, drums, 3, 24, 0xF, 6},   // the kit's note, the effect added on top
        {2, drums, 3, 24, 0xC, 20}, {4, drums, 0, -1, 0, 0},
    };
    for (const auto& e : cases) {
        SCOPED_TRACE("row " + std::to_string(e.row) + " channel " + std::to_string(e.channel));
        const assets::Cell& cell = c[e.row][e.channel];
        EXPECT_EQ(cell.sample, e.sample);
        EXPECT_EQ(cell.note, e.note);
        EXPECT_EQ(cell.effect, e.effect);
        EXPECT_EQ(cell.param, e.param);
    }
}

TEST(SongNotation, MistakesAreRefusedWithTheirLine) {
    const std::string head = "order 0\npattern 0\n";
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {head + "lead synth-lead\n" + Rows("E-3 ...", 1), "line 4: more than 64 rows"},
        {head + "lead synth-lead\nE-3 ...\n", "line 4: the channel ends after 2 of 64 rows"},
        {head + "lead flute\n", "line 3: no instrument 'flute'"},
        {head + "lead\n" + Rows("E-3", 1), "a note needs an instrument"},
        {head + "lead synth-lead\n" + Rows("E-4", 1), "'E-4' is no note"},
        {head + "lead synth-lead\n" + Rows("E-3/65", 1), "bad volume"},
        {head + "drums kit\n" + std::string(64, 'X') + "\n", "no kit letter 'X'"},
        {"order 1\npattern 0\n", "order plays pattern 1, not written"},
        {"order 0\npattern 1\n", "line 2: pattern 0 comes next"},
        {"pattern 0\n", "no order"},
        {"chord E-3 pad-minor A-1\n", "reads as a note or effect"},
        {"tempo 125\n", "line 1: cannot read 'tempo' here"},
        {head + "effect lead 64 F06\n", "no row 64"},
    };
    for (const auto& c : cases) {
        assets::Song song;
        std::string error;
        EXPECT_FALSE(assets::ReadSong(c.text, kInstruments, song, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// ------------------------------------------------------------------ png2bmp

// Writes a 320x200 PNG of the given libpng format from raw samples.
void WritePng(const std::string& path, std::uint32_t format, int width, int height,
              const std::vector<std::uint8_t>& samples) {
    // libpng's simplified interface wants the structure zeroed and its version set before use; the
    // braces do the first. A row stride of 0 means rows packed without gaps, so samples must hold
    // width * height * channels bytes. The format decides the channels: three for RGB, two for
    // grey with alpha.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, samples.data(), 0, nullptr)) << image.message;
}

// The generator's run into `out`, with the artist's pictures of `art`.
Output Generate(const std::string& out, const std::string& art, const std::string& scratch) {
    // The art folder is an optional fourth argument; the test that compares two plain runs leaves
    // it out. A picture with no PNG in that folder is still painted by the generator.
    return Shell(
        Quote(ASSETGEN) + " " + Quote(out) + " " + Quote(ASSET_TEXT_DIR) + " " + Quote(ASSET_SONG) + " " + Quote(art),
        scratch);
}

// The six-bit table and the pixels of a picture file, through the loader.
struct Loaded {
    std::vector<std::uint8_t> pixels;
    unsigned char palette[PALETTE_BYTES];
};

Loaded LoadPicture(const std::string& path) {
    Loaded l;
    // The loader gets a bare pointer and cannot enlarge the vector, so the space for a whole frame
    // has to exist before the call.
    l.pixels.resize(FRAME_BYTES);
    Litbmp(path.c_str(), l.pixels.data(), l.palette);
    return l;
}

TEST_F(AssetTest, Png2bmpKeepsFewColoursExactly) {
    // 200 colours that six bits a component can hold.
    std::vector<std::uint8_t> rgb(320 * 200 * 3);
    for (int p = 0; p < 320 * 200; ++p) {
        // Divides the picture into 20 by 10 tiles of 16x20 pixels, numbered 0..199. The pixel at x
        // = 40, y = 45 is in tile 2 + 2 * 20 = 42 and gets the six-bit colour (42, 38, 21). Red
        // repeats after 64 tiles and blue after 50, but never both within 200, so no two tiles
        // share a colour.
        const int n = ((p % 320) / 16 + (p / 320) / 20 * 20) % 200;
        const int c[3] = {n % 64, (n * 7) % 64, 63 - n % 50};
        for (int k = 0; k < 3; ++k) rgb[3 * p + k] = fixture::Widen(static_cast<std::uint8_t>(c[k]));
    }
    const std::string in = scratch + "/few.png", out = scratch + "/few.bmp";
    WritePng(in, PNG_FORMAT_RGB, 320, 200, rgb);
    const Output run = Shell(Quote(PNG2BMP) + " " + Quote(in) + " " + Quote(out), scratch);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, out + ": 320x200, 200 colours (exact)\n");
    ExpectPictureLayout(fixture::ReadFile(out), 200, "few.bmp");
    const Loaded l = LoadPicture(out);
    int wrong = 0;
    for (int p = 0; p < 320 * 200; ++p)
        for (int k = 0; k < 3; ++k) wrong += fixture::Widen(l.palette[3 * l.pixels[p] + k]) != rgb[3 * p + k];
    EXPECT_EQ(wrong, 0);
}

TEST_F(AssetTest, Png2bmpLaysTransparencyOnBlack) {
    // Grey with alpha: left half opaque grey 200, right half transparent.
    std::vector<std::uint8_t> ga(320 * 200 * 2);
    for (int p = 0; p < 320 * 200; ++p) {
        ga[2 * p] = 200;
        // Columns 0..159 are opaque and the rest fully transparent, although the grey beneath is
        // 200 everywhere. Dropping the alpha channel would make both halves grey, and the check of
        // the right half would fail.
        ga[2 * p + 1] = (p % 320) < 160 ? 255 : 0;
    }
    const std::string in = scratch + "/ga.png", out = scratch + "/ga.bmp";
    WritePng(in, PNG_FORMAT_GA, 320, 200, ga);
    const Output run = Shell(Quote(PNG2BMP) + " " + Quote(in) + " " + Quote(out), scratch);
    ASSERT_EQ(run.status, 0) << run.err;
    const Loaded l = LoadPicture(out);
    const unsigned char* left = &l.palette[3 * l.pixels[100 * 320 + 10]];
    const unsigned char* right = &l.palette[3 * l.pixels[100 * 320 + 300]];
    // 200 * 63 / 255 is 49.4, so 49 is the nearest.
    EXPECT_EQ(left[0], 49);   // the six-bit value nearest to 200 / 255
    EXPECT_EQ(left[0], left[2]);
    EXPECT_EQ(right[0] + right[1] + right[2], 0);
}

TEST_F(AssetTest, Png2bmpReducesManyColoursCloseToTheOriginal) {
    std::vector<std::uint8_t> rgb(320 * 200 * 3);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            std::uint8_t* p = &rgb[3 * (y * 320 + x)];
            // The divisors are the largest values of x, y and x + y, namely 319, 199 and 518, so
            // each component runs the full 0..255. This gives far more colours than 256 entries
            // can hold and forces a reduction.
            p[0] = static_cast<std::uint8_t>(x * 255 / 319);
            p[1] = static_cast<std::uint8_t>(y * 255 / 199);
            p[2] = static_cast<std::uint8_t>((x + y) * 255 / 518);
        }
    const std::string in = scratch + "/many.png";
    WritePng(in, PNG_FORMAT_RGB, 320, 200, rgb);
    for (const bool dither : {false, true}) {
        SCOPED_TRACE(dither ? "dithered" : "plain");
        const std::string out = scratch + (dither ? "/d.bmp" : "/p.bmp");
        const Output run =
            Shell(Quote(PNG2BMP) + (dither ? " --dither " : " ") + Quote(in) + " " + Quote(out), scratch);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("256 colours from "), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(dither ? "(median cut, dithered)" : "(median cut)"), std::string::npos) << run.out;
        ExpectPictureLayout(fixture::ReadFile(out), 200, out);
        const Loaded l = LoadPicture(out);
        // Mean error per component, in eight-bit steps, over 4x4 blocks (which
        // is what the eye averages, and what dithering is for).
        double error = 0;
        for (int by = 0; by < 200; by += 4)
            for (int bx = 0; bx < 320; bx += 4)
                for (int k = 0; k < 3; ++k) {
                    // Sums over a block are compared, not single pixels, so errors of opposite
                    // sign within it cancel. If half the pixels are 4 too bright and half 4 too
                    // dark, the block counts as exact. This is why the dithered run must meet the
                    // stricter limit of 2.5.
                    int want = 0, got = 0;
                    for (int y = by; y < by + 4; ++y)
                        for (int x = bx; x < bx + 4; ++x) {
                            want += rgb[3 * (y * 320 + x) + k];
                            got += fixture::Widen(l.palette[3 * l.pixels[y * 320 + x] + k]);
                        }
                    error += std::abs(want - got) / 16.0;
                }
        // The picture holds 80 * 50 blocks with three components each; together with the division
        // by 16 pixels this gives the mean error per component.
        error /= 80 * 50 * 3;
        EXPECT_LT(error, dither ? 2.5 : 5.0);
    }
}

TEST_F(AssetTest, Png2bmpRefusesBadInput) {
    const std::string good = scratch + "/good.png", small = scratch + "/small.png";
    const std::string text = scratch + "/text.png", cut = scratch + "/cut.png";
    WritePng(good, PNG_FORMAT_RGB, 320, 200, std::vector<std::uint8_t>(320 * 200 * 3, 9));
    WritePng(small, PNG_FORMAT_RGB, 64, 48, std::vector<std::uint8_t>(64 * 48 * 3, 9));
    // Nine bytes, one more than a PNG signature, so the file is long enough to be compared with it
    // and is refused for its content.
    fixture::WriteFile(text, {'h', 'e', 'l', 'l', 'o', '\n', 0, 0, 0});
    auto bytes = fixture::ReadFile(good);
    // Half of a real PNG still starts with the right signature. It therefore gets past the check
    // that stops the text file and has to be refused while the picture is being read.
    bytes.resize(bytes.size() / 2);
    fixture::WriteFile(cut, bytes);
    const std::string out = scratch + "/out.bmp", fifo = scratch + "/fifo.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The status tells two kinds of refusal apart: 1 when a file cannot be read, used or written,
    // and 2 when the arguments themselves are wrong, where the usage line is expected.
    const struct {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {Quote(small) + " " + Quote(out), 1, "64x48, but the show's pictures are 320x200"},
        {Quote(text) + " " + Quote(out), 1, "not a PNG file"},
        {Quote(scratch + "/missing.png") + " " + Quote(out), 1, "cannot open"},
        {Quote(cut) + " " + Quote(out), 1, "unreadable PNG"},
        {Quote(good) + " " + Quote(scratch + "/no/such/folder.bmp"), 1, "cannot write"},
        {Quote(fifo) + " " + Quote(out), 1, fifo + ": cannot open: a FIFO with no writer"},
        {Quote(scratch) + " " + Quote(out), 1, scratch + ": cannot open: not a regular file but a directory"},
        // Files of the show that are no pictures, and a title step with no
        // tb0.bmp beside it to take its colours from.
        {Quote(good) + " " + Quote(scratch + "/font-4.bmp"), 1, "font-4.bmp is not a picture of the show's"},
        {Quote(good) + " " + Quote(scratch + "/FSMBRL.BMP"), 1, "FSMBRL.BMP is not a picture of the show's"},
        {Quote(good) + " " + Quote(scratch + "/tb3.bmp"), 1,
         "tb3.bmp is shown in tb0.bmp's colours, which cannot be had: cannot read " + scratch + "/tb0.bmp"},
        {"", 2, "usage: png2bmp"},
        {Quote(good), 2, "usage: png2bmp"},
        {"--fast " + Quote(good) + " " + Quote(out), 2, "usage: png2bmp"},
        {Quote(good) + " " + Quote(out) + " extra", 2, "usage: png2bmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // The FIFO here has no writer, so a program that simply waited on it would hang the whole
        // test run. The timeout command ends it after 20 seconds with status 124, which matches
        // none of the expected values.
        const Output run = Shell("timeout 20 " + Quote(PNG2BMP) + " " + c.args, scratch);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        // A refusal must leave no output behind, not even an empty or partial file. All cases
        // share one folder, so a file left by one case would make the later ones fail too.
        EXPECT_FALSE(fs::exists(out));
        for (const char* name : {"font-4.bmp", "FSMBRL.BMP", "tb3.bmp"}) EXPECT_FALSE(fs::exists(scratch + "/" + name));
    }
}

// The input is read once, so that whatever can be read once will do: a
// pipe, /dev/stdin fed by one or by a file, a FIFO a writer holds. The
// FIFO's writer may come after png2bmp has opened it, whenever the shell
// gets to it: its first bytes are waited for (os::FIFO_WRITER_WAIT_MS).
// tests/tool_output_faults.sh has the writer that comes late, or never.
TEST_F(AssetTest, Png2bmpReadsItsInputOnceFromAPipeOrAFifo) {
    std::vector<std::uint8_t> rgb(320 * 200 * 3);
    // The conversion keeps the low eight bits, so the values wrap round again and again. After 768
    // samples, or 256 pixels, the sequence repeats, because 768 * 7 / 3 = 1792 is seven times 256.
    for (std::size_t k = 0; k < rgb.size(); ++k) rgb[k] = static_cast<std::uint8_t>(k * 7 / 3);
    const std::string in = scratch + "/in.png", fifo = scratch + "/fifo";
    WritePng(in, PNG_FORMAT_RGB, 320, 200, rgb);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const Output plain = Shell(Quote(PNG2BMP) + " " + Quote(in) + " plain.bmp", scratch);
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string run = "timeout 20 " + Quote(PNG2BMP) + " ";
    for (const std::string& command :
         {"cat " + Quote(in) + " | " + run + "/dev/stdin out.bmp", run + "/dev/stdin out.bmp < " + Quote(in),
          "(cat " + Quote(in) + " > fifo &) && " + run + "fifo out.bmp"}) {
        SCOPED_TRACE(command);
        fs::remove(scratch + "/out.bmp");
        const Output r = Shell(command, scratch);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(fixture::ReadFile(scratch + "/out.bmp"), fixture::ReadFile(scratch + "/plain.bmp"));
    }
}

// A picture written under the name of one of the show's keeps what the show
// needs of its colours, exactly as the generator makes it from art/: the
// final scene's font and the points' shade in fond.bmp, the arrows with the
// start screen; a title step is put in the colours of tb0.bmp beside it.
TEST_F(AssetTest, Png2bmpMakesTheShowsPicturesAsTheArtFolderDoes) {
    // art holds the PNGs, made receives the generator's pictures from them, and show is a copy of
    // the staged pictures in which png2bmp replaces single files. The same PNG must give the same
    // bytes in made and in show.
    const std::string art = scratch + "/art", made = scratch + "/made", show = scratch + "/show";
    for (const std::string& d : {art, made, show}) fs::create_directories(d);
    std::vector<std::uint8_t> warm(320 * 200 * 3);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            std::uint8_t* p = &warm[3 * (y * 320 + x)];
            p[0] = static_cast<std::uint8_t>(150 + x * 105 / 319);   // reds, as the font's are
            p[1] = static_cast<std::uint8_t>(y * 90 / 199);
            // The exclusive or gives blue a fine pattern of 0..63 that changes from pixel to
            // pixel. Together with the two slopes it makes many more colours than the palette has
            // room for, so both programs have to reduce them in the same way.
            p[2] = static_cast<std::uint8_t>((x ^ y) & 63);
        }
    WritePng(art + "/fond.png", PNG_FORMAT_RGB, 320, 200, warm);
    WritePng(art + "/debut.png", PNG_FORMAT_RGB, 320, 200, warm);
    const Output generated = Generate(made, art, scratch);
    ASSERT_EQ(generated.status, 0) << generated.err;
    // The copies must be in place before the conversions start: a title step takes its colours
    // from the tb0.bmp beside it and is refused if there is none.
    for (const auto& entry : fs::directory_iterator(STAGE_DIR))
        if (entry.path().extension() == ".bmp")
            fs::copy_file(entry.path(), show + "/" + entry.path().filename().string());

    const struct {
        const char* picture;
        // The files that must equal the generator's after one conversion. Writing debut.bmp also
        // rewrites the two arrow sprites next to it, because their pixels are indexes into the
        // start screen's palette and would point at wrong colours once that changes.
        std::vector<const char*> sameAsGenerated;
        const char* said;
    } cases[] = {
        {"fond",
         {"fond.bmp"},
         "as the background: entries 0..127 kept for the points' depth shade and 248..254 for the font"},
        {"debut", {"debut.bmp", "fclairl.bmp", "fsmbrl.bmp"}, "as the start screen, with its arrows in "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        const std::string out = show + "/" + c.picture + ".bmp";
        const Output r =
            Shell(Quote(PNG2BMP) + " " + Quote(art + "/" + c.picture + ".png") + " " + Quote(out), scratch);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
        for (const char* name : c.sameAsGenerated)
            EXPECT_EQ(fixture::ReadFile(show + "/" + name), fixture::ReadFile(made + "/" + name)) << name;
    }

    const std::string tb3 = show + "/tb3.bmp";
    const Output title = Shell(Quote(PNG2BMP) + " " + Quote(art + "/fond.png") + " " + Quote(tb3), scratch);
    ASSERT_EQ(title.status, 0) << title.err;
    EXPECT_NE(title.out.find("as a title step in the colours of " + show + "/tb0.bmp"), std::string::npos) << title.out;
    const auto tb0 = fixture::ReadFile(show + "/tb0.bmp"), step = fixture::ReadFile(tb3);
    ASSERT_EQ(step.size(), tb0.size());
    // The first 1078 bytes are the headers and the colour table, so they must equal those of
    // tb0.bmp. The check after this one makes sure the pixels really changed and the staged
    // tb3.bmp was not simply left in place.
    EXPECT_TRUE(std::equal(tb0.begin(), tb0.begin() + 1078, step.begin())) << "the header and tb0.bmp's colours";
    EXPECT_NE(step, fixture::ReadFile(Staged("tb3.bmp")));
}

// ------------------------------------------------------------------ an artist's pictures

TEST_F(AssetTest, ArtPicturesTakeThePlaceOfThePaintedOnesAroundTheShowsColours) {
    const std::string art = scratch + "/art", out = scratch + "/out";
    fs::create_directories(art);
    fs::create_directories(out);
    // A background and one title step of the artist's own.
    std::vector<std::uint8_t> gradient(320 * 200 * 3), stripes(320 * 200 * 3);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            std::uint8_t* g = &gradient[3 * (y * 320 + x)];
            g[0] = static_cast<std::uint8_t>(x * 255 / 319);
            g[1] = static_cast<std::uint8_t>(y * 255 / 199);
            g[2] = 128;
            std::uint8_t* s = &stripes[3 * (y * 320 + x)];
            // Stripes 16 pixels wide alternate between (240, 240, 90) and (20, 20, 90). Two
            // colours are few enough to be kept almost exactly, while the gradient has to be
            // reduced to what the background's reserved entries leave over.
            s[0] = s[1] = (x / 16) % 2 ? 240 : 20;
            s[2] = 90;
        }
    WritePng(art + "/fond.png", PNG_FORMAT_RGB, 320, 200, gradient);
    WritePng(art + "/tb3.png", PNG_FORMAT_RGB, 320, 200, stripes);
    const Output run = Generate(out, art, scratch);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("fond.bmp from " + art + "/fond.png"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("tb3.bmp from " + art + "/tb3.png"), std::string::npos) << run.out;

    // Close to the artist's colours, never in the points' depth shade, with
    // the show's own colours kept where they were (the font's may serve the
    // picture too).
    const Loaded painted = LoadPicture(Staged("fond.bmp"));
    const Loaded fond = LoadPicture(out + "/fond.bmp");
    // Palette positions count three bytes an entry. Entries 0..127 and 248..254 must equal those
    // of the staged background, since the points and the scroller draw with fixed indexes whatever
    // picture lies behind them.
    EXPECT_TRUE(std::equal(fond.palette, fond.palette + 3 * 128, painted.palette)) << "the depth shade";
    EXPECT_TRUE(std::equal(fond.palette + 3 * 248, fond.palette + 3 * 255, painted.palette + 3 * 248)) << "the font";
    double error = 0;
    for (int p = 0; p < 320 * 200; ++p) {
        const int index = fond.pixels[p];
        // Stops at the first pixel in the depth shade, as one such pixel already breaks the rule
        // and the rest would add up to 64000 more messages.
        ASSERT_GE(index, 128) << "pixel " << p;
        for (int k = 0; k < 3; ++k)
            error += std::abs(fixture::Widen(fond.palette[3 * index + k]) - gradient[3 * p + k]);
    }
    EXPECT_LT(error / (320 * 200 * 3), 6.0);
    const Loaded tb3 = LoadPicture(out + "/tb3.bmp");
    int wrong = 0;
    // Storing six bits a component moves a value slightly: 90 can at best come back as 89. A
    // difference of up to 3 therefore passes, and a larger one means the pixel got a different
    // colour.
    for (int p = 0; p < 320 * 200; ++p)
        for (int k = 0; k < 3; ++k)
            wrong += std::abs(fixture::Widen(tb3.palette[3 * tb3.pixels[p] + k]) - stripes[3 * p + k]) > 3;
    EXPECT_EQ(wrong, 0);
    // The other title steps share its palette; what has no PNG is painted as before.
    const auto tb0 = fixture::ReadFile(out + "/tb0.bmp"), tb3File = fixture::ReadFile(out + "/tb3.bmp");
    // Just tb3 came from a PNG, yet the painted tb0 of the same run must carry the same colour
    // table, because the ten title steps are shown with one palette.
    EXPECT_TRUE(std::equal(tb0.begin() + 54, tb0.begin() + 1078, tb3File.begin() + 54));
    EXPECT_EQ(fixture::ReadFile(out + "/debut.bmp"), fixture::ReadFile(Staged("debut.bmp")));
    EXPECT_EQ(fixture::ReadFile(out + "/saturne.MOD"), fixture::ReadFile(Staged("saturne.MOD")));

    // A PNG there that cannot be read fails the run and says which.
    fixture::WriteFile(art + "/debut.png", {'h', 'e', 'l', 'l', 'o', '\n', 0, 0, 0});
    const Output bad = Generate(out, art, scratch);
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find(art + "/debut.png: not a PNG file"), std::string::npos) << bad.err;
}

}   // namespace
