// The show's pictures as a video's: see hw/capture/video_picture.h.
#include "hw/capture/video_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "hw/testa.h"

namespace {

std::uint8_t RoundedWithin(double value, int low, int high) {
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::lround(value)), low, high));
}

}   // namespace

void ColoursToYCbCr(const unsigned char* colourTable, YCbCr out[256]) {
    // BT.709: Y = Kr R + Kg G + Kb B on 0..1; Cb = (B - Y) / (2 (1 - Kb)),
    // Cr = (R - Y) / (2 (1 - Kr)) on -0.5..0.5; then 219 and 224 steps.
    constexpr double KR = 0.2126, KB = 0.0722, KG = 1.0 - KR - KB;
    for (int n = 0; n < 256; ++n) {
        const double r = WidenComponent(colourTable[3 * n]) / 255.0;
        const double g = WidenComponent(colourTable[3 * n + 1]) / 255.0;
        const double b = WidenComponent(colourTable[3 * n + 2]) / 255.0;
        const double y = KR * r + KG * g + KB * b;
        const double cb = (b - y) / (2.0 * (1.0 - KB));
        const double cr = (r - y) / (2.0 * (1.0 - KR));
        out[n] = {RoundedWithin(16.0 + 219.0 * y, 16, 235), RoundedWithin(128.0 + 224.0 * cb, 16, 240),
                  RoundedWithin(128.0 + 224.0 * cr, 16, 240)};
    }
}

void ScaleToYuv420(const unsigned char* pixels, const YCbCr colours[256], int blockWidth, int blockHeight,
                   const Yuv420Planes& planes) {
    const int width = SHOW_WIDTH * blockWidth, height = SHOW_HEIGHT * blockHeight;
    const int chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
    // Luma: one scaled row per show row, copied down its block.
    for (int row = 0; row < SHOW_HEIGHT; ++row) {
        const unsigned char* source = pixels + row * SHOW_WIDTH;
        std::uint8_t* first = planes.y + static_cast<std::ptrdiff_t>(row) * blockHeight * planes.yStride;
        std::uint8_t* at = first;
        for (int x = 0; x < SHOW_WIDTH; ++x) {
            std::memset(at, colours[source[x]].y, static_cast<std::size_t>(blockWidth));
            at += blockWidth;
        }
        for (int k = 1; k < blockHeight; ++k)
            std::memcpy(first + k * planes.yStride, first, static_cast<std::size_t>(width));
    }
    // Chroma: sample (i, j) covers luma columns 2i, 2i + 1 and rows 2j,
    // 2j + 1 (the last ones clamped): the mean of the four show pixels
    // under them, rounded; one show pixel's own value when the blocks are even.
    std::vector<int> columnOf(static_cast<std::size_t>(2 * chromaWidth));
    for (int c = 0; c < 2 * chromaWidth; ++c)
        columnOf[static_cast<std::size_t>(c)] = std::min(c, width - 1) / blockWidth;
    int previousRow0 = -1, previousRow1 = -1;
    for (int j = 0; j < chromaHeight; ++j) {
        const int row0 = std::min(2 * j, height - 1) / blockHeight,
                  row1 = std::min(2 * j + 1, height - 1) / blockHeight;
        std::uint8_t* cb = planes.cb + static_cast<std::ptrdiff_t>(j) * planes.cbStride;
        std::uint8_t* cr = planes.cr + static_cast<std::ptrdiff_t>(j) * planes.crStride;
        // A chroma row over the same show rows as the one above is a copy of it.
        if (row0 == previousRow0 && row1 == previousRow1) {
            std::memcpy(cb, cb - planes.cbStride, static_cast<std::size_t>(chromaWidth));
            std::memcpy(cr, cr - planes.crStride, static_cast<std::size_t>(chromaWidth));
            continue;
        }
        previousRow0 = row0;
        previousRow1 = row1;
        const unsigned char* top = pixels + row0 * SHOW_WIDTH;
        const unsigned char* bottom = pixels + row1 * SHOW_WIDTH;
        for (int i = 0; i < chromaWidth; ++i) {
            const int x0 = columnOf[static_cast<std::size_t>(2 * i)],
                      x1 = columnOf[static_cast<std::size_t>(2 * i + 1)];
            const YCbCr& a = colours[top[x0]];
            const YCbCr& b = colours[top[x1]];
            const YCbCr& c = colours[bottom[x0]];
            const YCbCr& d = colours[bottom[x1]];
            cb[i] = static_cast<std::uint8_t>((a.cb + b.cb + c.cb + d.cb + 2) / 4);
            cr[i] = static_cast<std::uint8_t>((a.cr + b.cr + c.cr + d.cr + 2) / 4);
        }
    }
}

void FrameToBgr0(const unsigned char* pixels, const unsigned char* colourTable, std::uint8_t* out, int stride) {
    std::uint8_t bgr0[256][4];
    for (int n = 0; n < 256; ++n) {
        bgr0[n][0] = WidenComponent(colourTable[3 * n + 2]);
        bgr0[n][1] = WidenComponent(colourTable[3 * n + 1]);
        bgr0[n][2] = WidenComponent(colourTable[3 * n]);
        bgr0[n][3] = 0;
    }
    for (int row = 0; row < SHOW_HEIGHT; ++row) {
        std::uint8_t* at = out + static_cast<std::ptrdiff_t>(row) * stride;
        const unsigned char* source = pixels + row * SHOW_WIDTH;
        for (int x = 0; x < SHOW_WIDTH; ++x) std::memcpy(at + 4 * x, bgr0[source[x]], 4);
    }
}
