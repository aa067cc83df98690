/*
 * Builds a whole picture file in memory, appending from front to back to one vector: headers,
 * colour table, then rows. Put16 and Put32 emit the low byte first by shifting, so the output does
 * not depend on the host's byte order. Nothing is patched afterwards, so the sizes are worked out
 * before the first byte.
 */
#include "tools/assetgen/bmp.h"

namespace assets {

namespace {

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

}   // namespace

std::vector<std::uint8_t> EncodeBmp(int width, int height, const std::uint8_t* pixels, const Palette6& palette) {
    // Rounds up to the next multiple of four: 320 stays 320, 321 becomes 324.
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) + 3) & ~3u;
    const std::uint32_t imageBytes = stride * static_cast<std::uint32_t>(height);
    std::vector<std::uint8_t> out;
    out.reserve(BMP_PIXEL_OFFSET + imageBytes);
    // File header.
    out.push_back('B');
    out.push_back('M');
    Put32(out, BMP_PIXEL_OFFSET + imageBytes);
    Put32(out, 0);
    Put32(out, BMP_PIXEL_OFFSET);
    // Information header; the negative height says "top row first".
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(width));
    // Wraps to two's complement: 200 rows are stored as 0xFFFFFF38, which a reader takes as -200.
    Put32(out, static_cast<std::uint32_t>(-height));
    Put16(out, 1);   // planes
    Put16(out, 8);   // bits per pixel
    Put32(out, 0);   // no compression
    Put32(out, imageBytes);
    Put32(out, 2835);   // 72 dots per inch, both ways
    Put32(out, 2835);
    Put32(out, BMP_COLOURS);   // colours used
    Put32(out, 0);             // all of them important
    for (const Colour6& c : palette) {
        out.push_back(WidenComponent(c.b));
        out.push_back(WidenComponent(c.g));
        out.push_back(WidenComponent(c.r));
        out.push_back(0);
    }
    for (int y = 0; y < height; ++y) {
        // The source rows are packed at `width` bytes; only the output has padding.
        const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * width;
        out.insert(out.end(), row, row + width);
        for (std::uint32_t pad = width; pad < stride; ++pad) out.push_back(0);
    }
    return out;
}

}   // namespace assets
