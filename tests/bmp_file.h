// The tests' one writer of picture files in the show's layout, header only so
// that every test program can use it (no library to link).
//
// A picture file: the 14-byte file header and the 40-byte information header
// (320 wide, top row first under a negative height, 8 bits a pixel, 256
// colours), the colour table at byte 54 (blue, green, red, 0 for each entry),
// then the pixels at byte 1078 exactly as given. The loader reads the colour
// table shifted right by 2 and never looks at the headers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testfiles {

// `rgb`: 256 entries of eight-bit red, green, blue. `pixels` may be shorter
// (or longer) than the 320 x `rows` the header announces.
inline std::vector<std::uint8_t> BmpFile(const std::vector<std::uint8_t>& pixels, const std::uint8_t* rgb,
                                         int rows = 200) {
    constexpr int WIDTH = 320, PIXELS_AT = 54 + 1024;
    std::vector<std::uint8_t> out(PIXELS_AT, 0);
    auto put32 = [&out](std::size_t at, std::uint32_t value) {
        for (int b = 0; b < 4; ++b) out[at + b] = static_cast<std::uint8_t>(value >> (8 * b));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, static_cast<std::uint32_t>(PIXELS_AT + pixels.size()));
    put32(10, PIXELS_AT);
    put32(14, 40);
    put32(18, WIDTH);
    put32(22, static_cast<std::uint32_t>(-rows));
    out[26] = 1;   // planes
    out[28] = 8;   // bits a pixel
    put32(34, static_cast<std::uint32_t>(WIDTH * rows));
    put32(46, 256);
    for (int n = 0; n < 256; ++n) {
        out[54 + 4 * n] = rgb[3 * n + 2];
        out[55 + 4 * n] = rgb[3 * n + 1];
        out[56 + 4 * n] = rgb[3 * n];
    }
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

}   // namespace testfiles
