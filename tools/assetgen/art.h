// The art direction of the painted pictures, in one place: the planets, the
// star fields, the lettering and the colours of each picture. pictures.cpp
// paints by these; change a value here to change the look.
//
// Positions are in screen pixels (320x200, row 0 at the top), colours as shown
// on screen, each component 0..1. An artist's own picture, art/NAME.png,
// takes the place of the painting (pictures.h).
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "assets/file_layout.h"
#include "tools/assetgen/paint.h"
#include "tools/assetgen/scene.h"

namespace assets::art {

// The tables keep the rows they are laid out in, a picture's values together.
// clang-format off

// ---------------------------------------------------------------- every picture

constexpr SkyStyle SKY{.seed = 11};
constexpr std::u32string_view TITLE = U"SATURNE";

struct StarField {
    int count;            // spread over the screen, those on the planet left out
    int bright;           // of them, bright ones with a glint
    std::uint32_t seed;
};

// Gold lettering of the title: the dark edge, the drop shadow.
constexpr int TITLE_EDGE = 2;
constexpr int TITLE_SHADOW = 3;   // pixels down and right

// The gold of the title and the bright arrow, from its top (0) to its bottom
// (1): pale at the top, a dark band below the middle as on polished metal,
// warm below.
struct GoldStop {
    double t;
    Rgb c;
};
constexpr GoldStop GOLD[] = {
    {0.00, {1.00, 0.97, 0.80}}, {0.30, {0.98, 0.80, 0.38}}, {0.50, {0.80, 0.50, 0.16}},
    {0.56, {0.50, 0.24, 0.08}}, {0.66, {0.86, 0.52, 0.18}}, {1.00, {1.00, 0.82, 0.42}},
};

// ---------------------------------------------------------------- fond.bmp

constexpr Planet BACKGROUND_PLANET{
    .cx = 232, .cy = 132, .radius = 60, .elevation = 0.30, .roll = 0.36,
    .ringInner = 1.30, .ringOuter = 2.40, .lightX = -0.70, .lightY = 0.45, .lightZ = 0.55,
    .grainDepth = 0.10, .brightness = 0.74, .seed = 21};
constexpr StarField BACKGROUND_STARS{260, 9, 5};

// The points' depth shade, palette entries 0..127: six-bit colours at some
// depths, the entries between them mixed; icy cyan to white, far to near.
struct ShadeStop {
    int k;
    double r, g, b;
};
constexpr ShadeStop SHADE[] = {
    {0, 0, 3, 6},     {24, 1, 10, 16},  {48, 4, 22, 30},   {72, 10, 38, 48},
    {96, 28, 54, 60}, {112, 46, 60, 63}, {127, 63, 63, 63},
};

// The font's colours, entries 248..254 of fond.bmp, six bits a component:
// its body from the top row down (rows 0-1, 2, 3, 4, 5, 6-7), then its dark
// edge.
constexpr std::array<Colour6, 7> FONT_COLOURS = {{{63, 63, 58}, {63, 61, 48}, {63, 57, 38}, {63, 52, 29},
                                                 {62, 47, 22}, {60, 41, 17}, {1, 0, 5}}};

// ---------------------------------------------------------------- debut.bmp

constexpr Planet START_PLANET{
    .cx = 160, .cy = 98, .radius = 29, .elevation = 0.34, .roll = -0.16,
    .lightX = 0.70, .lightY = 0.40, .lightZ = 0.60, .seed = 21};
constexpr StarField START_STARS{230, 10, 9};
constexpr int START_TITLE_ROW = 14;   // top of the title's lettering

// The panel under the language names, the arrows and the key hint, corners
// included; its flat field is one palette entry, the one under the arrows.
constexpr int PANEL_X0 = 22, PANEL_Y0 = 149, PANEL_X1 = 297, PANEL_Y1 = 199;
constexpr Rgb PANEL_FIELD{0.05, 0.04, 0.13};
constexpr Rgb PANEL_RIM{0.78, 0.58, 0.26};
constexpr Rgb PANEL_INNER_RIM{0.02, 0.01, 0.05};

// The language names, at twice the font's size, right-aligned this many
// pixels left of the arrows and centred on them.
constexpr std::u32string_view FRENCH_NAME = U"Fran\u00E7ais";
constexpr std::u32string_view ENGLISH_NAME = U"English";
constexpr int NAME_GAP = 10;
constexpr Rgb NAME_TOP{0.98, 0.94, 0.86}, NAME_BOTTOM{0.80, 0.72, 0.92}, NAME_EDGE{0.01, 0.0, 0.04};

// The key hint, centred between the arrows and the panel's right rim.
struct Hint {
    std::u32string_view text;
    int row;         // top of the lettering
    int doublings;   // 1: twice the font's size
};
constexpr Hint HINTS[] = {
    {U"\u2191 \u2193", UPPER_ROW, 1},
    {U"ENTR\u00C9E", 176, 0},
    {U"ENTER", 186, 0},
};
constexpr Rgb HINT_TOP{0.95, 0.80, 0.45}, HINT_BOTTOM{0.85, 0.55, 0.22};

// The arrows: the bright one gold, the dark one grey-violet, each with a rim.
constexpr Rgb BRIGHT_ARROW_RIM{0.30, 0.13, 0.04};
constexpr Rgb DARK_ARROW_RIM{0.10, 0.08, 0.20};
constexpr Rgb DARK_ARROW_TOP{0.42, 0.38, 0.58}, DARK_ARROW_BOTTOM{0.24, 0.20, 0.38};

// ---------------------------------------------------------------- tb0..tb9

// The rings' grain turns once a loop, the stars twinkle, a sheen runs over
// the letters.
constexpr Planet TITLE_PLANET{
    .cx = 160, .cy = 132, .radius = 44, .elevation = 0.33, .roll = -0.16,
    .lightX = 0.70, .lightY = 0.40, .lightZ = 0.60, .grainMotion = 1, .grainDepth = 0.35, .seed = 21};
constexpr StarField TITLE_STARS{260, 12, 9};
constexpr double TITLE_TWINKLE = 0.6;
constexpr int TITLE_ROW = 22;
constexpr double TITLE_SHEEN_PERIOD = 40;   // pixels between the sheen's bands

// clang-format on

}   // namespace assets::art
