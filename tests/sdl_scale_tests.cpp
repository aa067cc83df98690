// The window's software scaler: where each output pixel samples the Frame,
// with which weights, and that redrawing only the changed lines leaves the
// window exactly as a full redraw would, over presents of the real show.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "hw/window/sdl_scale.h"
#include "tests/capture_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t BLACK = 0xFF000000u;

// One byte of two pixels mixed, b counting w/256, written out per byte.
std::uint32_t MixByBytes(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
    std::uint32_t mixed = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t x = (a >> shift) & 255, y = (b >> shift) & 255;
        mixed |= ((x * (256 - w) + y * w) >> 8) << shift;
    }
    return mixed;
}

struct Image {
    int width, height;
    std::vector<std::uint32_t> pixels;
    Image(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, 0x12345678u) {}
    scale::Picture Picture() { return scale::Picture{pixels.data(), width, width, height, BLACK}; }
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// 400x300 is the Frame enlarged by 2 (640x400), sampled at 400 columns and
// 300 rows. Column k's centre lies at 1.6k + 0.3 enlarged pixels, row k's at
// 4k/3 + 1/6; worked out by hand: the source pixels and the second one's
// weight in 256ths (the fraction rounded down).
TEST(WindowScale, BlendWeightsBetweenBlocks) {
    struct Sample {
        int k, from, to, weight;
    };
    const Sample columns[] = {{0, 0, 0, 0}, {1, 0, 1, 230}, {2, 1, 2, 128}, {3, 2, 3, 25},
                              {4, 3, 3, 0}, {5, 4, 4, 0},   {6, 4, 5, 230}};
    const Sample rows[] = {{0, 0, 0, 0}, {1, 0, 1, 128}, {2, 1, 1, 0}, {3, 2, 2, 0}, {4, 2, 3, 128}, {5, 3, 3, 0}};
    scale::Axis across, down;
    scale::MapAxis(across, 400, FRAME_WIDTH);
    scale::MapAxis(down, 300, FRAME_HEIGHT);
    for (const Sample& s : columns) {
        SCOPED_TRACE("column " + std::to_string(s.k));
        EXPECT_EQ(across.from[s.k], s.from);
        EXPECT_EQ(across.to[s.k], s.to);
        EXPECT_EQ(across.weight[s.k], s.weight);
    }
    for (const Sample& s : rows) {
        SCOPED_TRACE("row " + std::to_string(s.k));
        EXPECT_EQ(down.from[s.k], s.from);
        EXPECT_EQ(down.to[s.k], s.to);
        EXPECT_EQ(down.weight[s.k], s.weight);
    }
    // The last output pixel takes the last source pixel, never one past it.
    EXPECT_EQ(across.from[399], FRAME_WIDTH - 1);
    EXPECT_EQ(across.to[399], FRAME_WIDTH - 1);
    EXPECT_EQ(down.to[299], FRAME_HEIGHT - 1);

    // The drawn pixels: mixed across first, then down, every byte alike.
    unsigned char frame[FRAME_BYTES];
    for (int n = 0; n < FRAME_BYTES; ++n)
        frame[n] = static_cast<unsigned char>((n % FRAME_WIDTH) * 3 + (n / FRAME_WIDTH) * 41);
    std::uint32_t colours[256];
    for (int n = 0; n < 256; ++n) colours[n] = 0xFF000000u | (n << 16) | ((255 - n) << 8) | ((n * 97) & 255);
    const auto source = [&](int x, int y) { return colours[frame[y * FRAME_WIDTH + x]]; };
    Image out(400, 300);
    scale::Scaler scaler;
    std::vector<scale::Rect> areas;
    scale::Draw(scaler, frame, colours, out.Picture(), false, areas);
    for (const Sample& r : rows)
        for (const Sample& c : columns) {
            const std::uint32_t upper = MixByBytes(source(c.from, r.from), source(c.to, r.from), c.weight);
            const std::uint32_t lower = MixByBytes(source(c.from, r.to), source(c.to, r.to), c.weight);
            EXPECT_EQ(out.At(c.k, r.k), MixByBytes(upper, lower, r.weight)) << "pixel " << c.k << ", " << r.k;
        }
}

// At whole factors each axis is plain nearest sampling, and a window of
// another shape gets black bars around the largest 4:3 rectangle; on an
// output of tall pixels (exact fullscreen's 400 lines) the picture is the
// largest 8:5 one, 640x400 at 2x2, alone or between 40-pixel bars.
TEST(WindowScale, WholeFactorsAreSharpBlocksAndBarsAreBlack) {
    unsigned char frame[FRAME_BYTES];
    for (int n = 0; n < FRAME_BYTES; ++n) frame[n] = static_cast<unsigned char>(n * 7 + n / FRAME_WIDTH);
    std::uint32_t colours[256];
    for (int n = 0; n < 256; ++n) colours[n] = 0xFF000000u | (n * 0x010203u);
    struct Case {
        int width, height, x, y, w, h, blockWide;
        bool tall = false;
    };
    // 960x720: 3 columns a pixel, 800 rows sampled at 720. 1200x720: bars left and right.
    for (const Case& c : {Case{960, 720, 0, 0, 960, 720, 3}, Case{1200, 720, 120, 0, 960, 720, 3},
                          Case{1280, 1100, 0, 70, 1280, 960, 4}, Case{640, 400, 0, 0, 640, 400, 2, true},
                          Case{720, 400, 40, 0, 640, 400, 2, true}, Case{640, 480, 0, 40, 640, 400, 2, true}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.tall ? " tall" : ""));
        const scale::Rect target = scale::PictureRect(c.width, c.height, c.tall);
        EXPECT_EQ(target.x, c.x);
        EXPECT_EQ(target.y, c.y);
        EXPECT_EQ(target.w, c.w);
        EXPECT_EQ(target.h, c.h);
        Image out(c.width, c.height);
        scale::Scaler scaler;
        std::vector<scale::Rect> areas;
        scale::Picture picture = out.Picture();
        picture.tall = c.tall;
        EXPECT_EQ(scale::Draw(scaler, frame, colours, picture, false, areas), c.width * c.height);
        ASSERT_EQ(areas.size(), 1u);
        EXPECT_EQ(areas[0].x, 0);
        EXPECT_EQ(areas[0].y, 0);
        EXPECT_EQ(areas[0].w, c.width);
        EXPECT_EQ(areas[0].h, c.height);
        scale::Axis down;
        scale::MapAxis(down, c.h, FRAME_HEIGHT);
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
                if (!inside) {
                    wrong += out.At(x, y) != BLACK;
                    continue;
                }
                const int line = y - c.y;
                if (down.weight[line] != 0) continue;   // a mixed row, checked above
                wrong += out.At(x, y) != colours[frame[down.from[line] * FRAME_WIDTH + (x - c.x) / c.blockWide]];
            }
        EXPECT_EQ(wrong, 0);
    }
}

// The 16-bit lanes give exactly the per-byte formula, at every weight and
// for the extreme bytes, whatever the length's remainder.
TEST(WindowScale, MixedRowsAreExact) {
    const std::uint32_t values[] = {0x00000000u, 0xFFFFFFFFu, 0xFF00FF00u, 0x00FF00FFu,
                                    0x80017FFEu, 0x12345678u, 0xFEDCBA98u};
    constexpr int LENGTH = 7 * 7 + 3;
    std::vector<std::uint32_t> a(LENGTH), b(LENGTH);
    for (int k = 0; k < LENGTH; ++k) {
        a[k] = values[k % 7];
        b[k] = values[(k / 7) % 7];
    }
    std::vector<std::uint32_t> out(LENGTH + 1);
    for (int offset : {0, 1})   // aligned to 16 bytes, and not
        for (std::uint32_t w = 1; w < 256; ++w) {
            scale::MixRows(out.data() + offset, a.data(), b.data(), w, LENGTH);
            for (int k = 0; k < LENGTH; ++k)
                ASSERT_EQ(out[offset + k], MixByBytes(a[k], b[k], w))
                    << "w " << w << " pixel " << k << " offset " << offset;
        }
}

// The real show, as intro-capture records it on the staged data files: the
// menu, the title with its palette steps, part of the first model phase and
// the final scene. Each present drawn by a scaler that redraws only what
// changed must leave the window as a scaler that redraws everything does.
TEST(WindowScale, PartialRedrawShowsWhatAFullRedrawShows) {
    const std::string folder = (fs::temp_directory_path() / ("window_scale_" + std::to_string(getpid()))).string();
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(STAGE_DIR)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".bmp") || name.ends_with(".txt")) fs::copy_file(entry.path(), folder + "/" + name);
    }
    // Enter, its release; after 60 presents of the first phase, Up skips the
    // rest of both; Esc after 100 presents of the final scene.
    const auto run = fixture::RunCapture(folder, "0 0x1C\n2 0x9C\n363 0x48\n364 0xC8\n464 0x01\n", "", {"x"});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_GT(run.frames.size(), 450u);

    struct Size {
        int width, height;
    };
    // The usual window, one with mixed columns too, and one with bars.
    for (const Size size : {Size{960, 720}, Size{1001, 701}, Size{1366, 768}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        Image partial(size.width, size.height), full(size.width, size.height), before(size.width, size.height);
        scale::Scaler partialScaler, fullScaler;
        std::vector<scale::Rect> areas, fullAreas;
        std::vector<unsigned char> sent(full.pixels.size());
        long pixelsWritten = 0, pixelsShown = 0;
        int mismatches = 0, unsent = 0;
        for (const auto& [present, retraces] : run.frames) {
            const fixture::Png png = fixture::ReadPng(fixture::FramePath(run, present));
            ASSERT_EQ(png.pixels.size(), static_cast<std::size_t>(FRAME_BYTES));
            std::uint32_t colours[256];
            for (int n = 0; n < 256; ++n)
                colours[n] =
                    0xFF000000u | (png.palette[3 * n] << 16) | (png.palette[3 * n + 1] << 8) | png.palette[3 * n + 2];
            const int written = scale::Draw(partialScaler, png.pixels.data(), colours, partial.Picture(), false, areas);
            scale::Draw(fullScaler, png.pixels.data(), colours, full.Picture(), true, fullAreas);
            pixelsWritten += written;
            pixelsShown += static_cast<long>(size.width) * size.height;
            if (partial.pixels != full.pixels && ++mismatches <= 3) ADD_FAILURE() << "present " << present;
            // The areas to send: inside the picture, top to bottom, apart,
            // holding every pixel written, and every pixel that changed.
            std::fill(sent.begin(), sent.end(), 0);
            int below = 0;
            long inAreas = 0;
            for (const scale::Rect& area : areas) {
                ASSERT_TRUE(area.x >= 0 && area.w > 0 && area.x + area.w <= size.width && area.y >= below &&
                            area.h > 0 && area.y + area.h <= size.height)
                    << "present " << present;
                below = area.y + area.h;
                inAreas += static_cast<long>(area.w) * area.h;
                for (int y = area.y; y < below; ++y)
                    std::fill_n(sent.begin() + static_cast<long>(y) * size.width + area.x, area.w, 1);
            }
            EXPECT_GE(inAreas, written);
            for (std::size_t n = 0; n < sent.size(); ++n) unsent += before.pixels[n] != full.pixels[n] && sent[n] == 0;
            before.pixels = full.pixels;
        }
        EXPECT_EQ(mismatches, 0);
        EXPECT_EQ(unsent, 0) << "pixels that changed on screen but were not sent";
        // And the partial redraw did skip most of the work: the test saw it at work.
        EXPECT_LT(pixelsWritten, pixelsShown / 2);
    }
    fs::remove_all(folder);
}

}   // namespace
