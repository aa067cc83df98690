// The layouts of the data files, and the places on screen that the pictures
// are painted for: the numbers that the show's loaders and menu read by and
// that the asset generator (tools/assetgen/) writes by. Change one here and
// both sides follow; a data file made by the generator of another version may
// then no longer fit.
//
// Picture file (fond.bmp, debut.bmp, tb0..tb9.bmp), as the loader reads it:
//   bytes 0..53       the BMP file and information headers, skipped
//   bytes 54..1077    256 colour entries of blue, green, red, unused; each
//                     component shifted right by 2 into the six-bit Palette
//   bytes 1078..      64000 colour indices, the top row first
// Arrow sprite (fclairl.bmp, fsmbrl.bmp): 364 raw colour indices, 13 rows of
//   28, no header and no palette (they index debut.bmp's colours).
// Font sheet (font-4.bmp): 1399 bytes skipped, then 7680 bytes, 24 rows of 320
//   colour indices: three bands of 40 cells of 8x8, glyph n in band n / 40,
//   cell n % 40, for the text bytes 0x20 + n. Stored as a 320-wide picture,
//   the skip is the header, the colour table and the first 321 pixels, so the
//   sheet starts at the second pixel of the second stored row.
// Text (francais.txt, anglais.txt): at most 6698 bytes of text in the font's
//   own code page; the menu shows 6698 bytes of the French one and 6240 of
//   the English one.
#pragma once

#include "hw/testa.h"

// ---- picture file
constexpr int BMP_HEADER_BYTES = 54;
constexpr int BMP_COLOURS = 256;
constexpr int BMP_PALETTE_BYTES = 4 * BMP_COLOURS;                       // blue, green, red, unused
constexpr int BMP_PIXEL_OFFSET = BMP_HEADER_BYTES + BMP_PALETTE_BYTES;   // 1078
constexpr int BMP_FILE_BYTES = BMP_PIXEL_OFFSET + FRAME_BYTES;           // 65078, all the loader reads

// ---- arrow sprites, and where the menu draws them over debut.bmp
constexpr int ARROW_WIDTH = 28;
constexpr int ARROW_HEIGHT = 13;
constexpr int SPRITE_BYTES = ARROW_WIDTH * ARROW_HEIGHT;   // 364
constexpr int ARROW_COLUMN = 180;                          // left column of both arrows
constexpr int UPPER_ROW = 158;                             // top row of the arrow beside "Français"
constexpr int LOWER_ROW = 182;                             // top row of the arrow beside "English"

// ---- font sheet
constexpr int GLYPH_SIZE = 8;                                                // 8x8 pixels a glyph
constexpr int FONT_FIRST_BYTE = 0x20;                                        // the text byte of glyph 0
constexpr int FONT_GLYPHS = 120;                                             // the text bytes 0x20..0x97
constexpr int FONT_GLYPHS_PER_BAND = FRAME_WIDTH / GLYPH_SIZE;               // 40
constexpr int FONT_ROWS = GLYPH_SIZE * FONT_GLYPHS / FONT_GLYPHS_PER_BAND;   // 24
constexpr int FONT_BYTES = FONT_ROWS * FRAME_WIDTH;                          // 7680
constexpr int FONT_SKIP_BYTES = 1399;
constexpr int FONT_SKIP_PIXELS = FONT_SKIP_BYTES - BMP_PIXEL_OFFSET;   // 321
// Rows of the font sheet stored as a picture: enough to hold the skipped
// pixels and the whole sheet.
constexpr int FONT_FILE_ROWS = (FONT_SKIP_PIXELS + FONT_BYTES + FRAME_WIDTH - 1) / FRAME_WIDTH;   // 26

// ---- texts
constexpr int TEXT_BYTES = 6698;          // the Texte buffer, the most a text file gives
constexpr int FRENCH_TEXT_SIZE = 6698;    // bytes of francais.txt shown
constexpr int ENGLISH_TEXT_SIZE = 6240;   // bytes of anglais.txt shown

static_assert(BMP_PIXEL_OFFSET == 1078 && BMP_FILE_BYTES == 65078);
static_assert(SPRITE_BYTES == 364 && FONT_BYTES == 7680 && FONT_SKIP_PIXELS == 321);
static_assert(FONT_FILE_ROWS == 26);
static_assert(FRENCH_TEXT_SIZE <= TEXT_BYTES && ENGLISH_TEXT_SIZE <= TEXT_BYTES);
