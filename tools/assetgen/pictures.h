// The show's pictures, sprites and font sheet, painted by code.
//
//   fond.bmp    background of the point clouds and the final scene. Palette:
//               0..127 the points' depth shade (far and dark to near and
//               bright, icy cyan to white, against a violet and gold picture),
//               128..247 and 255 the picture, 248..254 the font (the
//               picture may use those too).
//   debut.bmp   start screen: the title, the planet, and a panel holding the
//               two language names, the arrows' flat field and a key hint.
//   fclairl.bmp, fsmbrl.bmp   the bright and the dark arrow, 28x13 raw
//               indices into debut.bmp's palette, drawn over the panel's own
//               colour so that they fill their rectangles seamlessly.
//   tb0..tb9    one loop of the title: the rings' grain turns, the stars
//               twinkle and a sheen runs over the letters; one palette.
//   font-4.bmp  the font sheet, 320 wide, in fond.bmp's colours.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "assets/file_layout.h"
#include "tools/assetgen/bmp.h"
#include "tools/assetgen/quantize.h"

namespace assets {

constexpr int SCREEN_W = FRAME_WIDTH;
constexpr int SCREEN_H = FRAME_HEIGHT;

constexpr int SHADE_COLOURS = 128;   // fond.bmp entries 0..127
constexpr int FONT_FIRST_COLOUR = 248;
constexpr int FONT_SHADOW_COLOUR = 254;

constexpr int TITLE_STEPS = 10;

struct Picture {
    int width = SCREEN_W, height = SCREEN_H;
    std::vector<std::uint8_t> pixels;   // top row first
    Palette6 palette{};
};

struct StartScreen {
    Picture picture;
    std::array<std::uint8_t, SPRITE_BYTES> bright{}, dark{};
    int field = 0;   // the colour index under both arrows
};

// The depth shade of the points, entry k for depth index k (0..127).
Colour6 ShadeColour(int k);

// The font's colours, entries 248..254: the body from its top row down
// (rows 0-1, 2, 3, 4, 5, 6-7), then the dark edge.
std::array<Colour6, 7> FontColours();

// The font sheet as the show holds it: 24 rows of 320 colour indices,
// glyph n in band n / 40, cell n % 40; 0 is transparent.
std::vector<std::uint8_t> FontSheet();

// An artist's own picture in place of a painted one: 320x200 eight-bit
// colours, top row first (art/NAME.png, read by ReadScreenPng); empty: the
// picture is painted. Either way its colours are chosen by the same
// quantizer as png2bmp's, around the entries the picture's palette keeps for
// the show: fond.bmp keeps its depth shade and font colours, debut.bmp and
// tb0..tb9 black at entry 0, and debut.bmp its panel's field colour under the
// arrows, where the menu draws them. `dither` as MapPixels takes it.
using Artwork = std::vector<Rgb24>;

Picture MakeBackground(const Artwork& artwork = {}, double dither = 0.0);
StartScreen MakeStartScreen(const Artwork& artwork = {}, double dither = 0.0);
// All with tb0's palette; each step painted or taken from its artwork.
std::array<Picture, TITLE_STEPS> MakeTitle(const std::array<Artwork, TITLE_STEPS>& artwork = {});
Picture MakeFontFile(const Palette6& palette);   // FontSheet in a picture file

}   // namespace assets
