// The project's own 8x8 typeface: one glyph for each text byte 0x20..0x97 in
// code page 437 order (the accented letters French needs sit at 0x80..0x97),
// plus a few marks used only in the pictures.
//
// A glyph is 8 rows of 8 bits, bit 7 the leftmost pixel. Letters stand in
// columns 1..5, capitals and digits in rows 0..6 on a baseline at row 6,
// small letters in rows 2..6 with descenders in row 7; column 6 and row 7 are
// left free where possible for the dark edge the font sheet adds.
#pragma once
#include <array>
#include <cstdint>

#include "assets/file_layout.h"

namespace assets {

using GlyphBits = std::array<std::uint8_t, 8>;

// The glyph of text byte `code` (0x20..0x97).
const GlyphBits& Glyph(int code);

// Picture-only marks, by Unicode code point: U+2191 and U+2193 (up and down
// arrows). Other code points: nullptr.
const GlyphBits* ExtraGlyph(char32_t codePoint);

}   // namespace assets
