// The window's software path: the 320x200 Frame, through a table of 256
// 32-bit colours, enlarged onto a 32-bit picture of any size, on the
// processor. No SDL here: plain buffers in, plain buffers out.
//
//   AspectRect(width, height)   the largest 4:3 rectangle centred in an
//                               output of that size (where the Frame goes;
//                               the rest is black bars)
//   PictureRect(width, height, tall)
//                               where the Frame goes: AspectRect, or, on an
//                               output whose pixels are shown 1.2 times as
//                               tall as wide (`tall`: a 400-line display
//                               mode, which a monitor spreads over its 4:3
//                               height), the largest 8:5 rectangle centred
//                               in it: 640x400 on 640x400, the same between
//                               40-pixel bars on 720x400
//   MapAxis(axis, output, source)
//                               how the output pixels along one axis sample
//                               the source (below)
//   Draw(scaler, frame, colours, out, full, areas)
//                               puts the Frame on `out`; returns the number
//                               of pixels it wrote and the areas of `out` to
//                               send for it to be seen
//
// Sampling, along each axis alike: as if the source were enlarged by the
// whole factor k = ceil(output / source) with nearest sampling (every source
// pixel a sharp k-pixel block), then sampled linearly at the output pixel
// centres. An output pixel inside one enlarged block takes that source pixel
// alone; one that straddles two blocks mixes the two, the second counting
// w/256 (w the fraction in 256ths, rounded down), each byte of the 32-bit
// pixels as (a * (256 - w) + b * w) >> 8. Rows are mixed across first, then
// the mixed rows down.
//
// Draw redraws only what changed since its last call on the same scaler:
// on each output line fed by a Frame row that differs from the one drawn
// last, the columns fed by the changed parts of that row (runs of whole
// quads, four pixels from a multiple of four, that differ; runs a few quads
// apart are taken as one). It draws
// everything, bars included, on its first call, when `full` is set, and
// when the output size or the colours changed. Whatever it skips, `out`
// ends exactly as a full draw would leave it, provided nothing else wrote
// to `out` in between (if something did, pass `full`). The areas cover
// every pixel written (on each line, from its first run to its last), top
// to bottom, each line in one area only; a full draw gives one area, the
// whole picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hw/testa.h"

namespace scale {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

Rect AspectRect(int width, int height);
Rect PictureRect(int width, int height, bool tall);

struct Axis {
    int length = 0;                      // output pixels
    std::vector<std::uint16_t> from;     // first source pixel
    std::vector<std::uint16_t> to;       // second source pixel (== from when not mixed)
    std::vector<std::uint16_t> weight;   // of `to`, in 256ths; 0 when from == to
};

void MapAxis(Axis& axis, int output, int source);

// A 32-bit picture: `pitch` pixels from the start of one line to the next.
struct Picture {
    std::uint32_t* pixels = nullptr;
    std::ptrdiff_t pitch = 0;
    int width = 0, height = 0;
    std::uint32_t black = 0;   // the bars' colour in the picture's layout
    bool tall = false;         // its pixels are shown 1.2 times as tall as wide (PictureRect)
};

// The layout for one output size and what was drawn last. Keep one per
// output picture; `valid` false makes the next Draw a full one.
struct Scaler {
    int width = 0, height = 0;
    bool tall = false;
    Rect target;
    Axis columns, rows;
    struct Blend {
        std::uint16_t at, from, to, weight;
    };
    std::vector<Blend> blendedColumns;   // the columns that mix two source pixels
    int wholeFactor = 0;                 // the width's factor when 1 to 4 and whole, else 0
    int firstOutput[FRAME_WIDTH];        // the output columns each Frame column feeds
    int lastOutput[FRAME_WIDTH];
    std::vector<std::uint32_t> across[2];   // two Frame rows scaled across
    int acrossRow[2] = {-1, -1};
    struct Made {
        int first, last;
    };
    Made acrossMade[2];   // the output columns made of each
    bool valid = false;
    unsigned char drawn[FRAME_BYTES];   // the Frame on the picture
    std::uint32_t drawnColours[256];
    // Each row's changed columns since the last draw, as runs of whole
    // quads (four Frame pixels from a multiple of four), left to right.
    struct Run {
        std::int16_t first, last;
    };
    static constexpr int MAX_RUNS = FRAME_WIDTH / 8;
    Run runs[FRAME_HEIGHT][MAX_RUNS];
    std::uint8_t runCount[FRAME_HEIGHT];
};

// `areas` is cleared first.
int Draw(Scaler& scaler, const unsigned char* frame, const std::uint32_t* colours, const Picture& out, bool full,
         std::vector<Rect>& areas);

// out = a and b mixed byte by byte, b counting w/256 (0 < w < 256).
void MixRows(std::uint32_t* out, const std::uint32_t* a, const std::uint32_t* b, std::uint32_t w, int length);

}   // namespace scale
