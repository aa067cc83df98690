// Picture files in the show's layout: an 8-bit BMP with a 40-byte information
// header, a 256-entry colour table at byte 54 (blue, green, red, 0) and the
// pixels at byte 1078, stored top row first under a negative height so that
// ordinary viewers show them the same way up as the show does.
//
// Colours are kept as the show sees them, six bits a component. A component
// is stored widened as every host shows it (WidenComponent, hw/testa.h): the
// show's loader shifts it right by 2 and gets it back, and a viewer sees what
// the show's screen shows.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/file_layout.h"
#include "hw/testa.h"

namespace assets {

struct Colour6 {
    std::uint8_t r = 0, g = 0, b = 0;   // each 0..63
    bool operator==(const Colour6&) const = default;
};

using Palette6 = std::array<Colour6, 256>;

// The six-bit component nearest to an eight-bit one.
constexpr std::uint8_t Reduce8(std::uint8_t c) { return static_cast<std::uint8_t>((c * 63 + 127) / 255); }

// The whole file: width x height pixels, top row first, each row padded to a
// multiple of four bytes as the format asks (none for 320).
std::vector<std::uint8_t> EncodeBmp(int width, int height, const std::uint8_t* pixels, const Palette6& palette);

}   // namespace assets
