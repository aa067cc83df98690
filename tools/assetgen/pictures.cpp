/*
 * Makes the show's pictures, arrow sprites and font sheet. A scene is painted in fractional
 * colours on a Canvas and turned into 24-bit pixels, then ChoosePalette fills the free palette
 * entries and its matcher maps the pixels to indices. Supplied artwork replaces the painting
 * alone; the palette steps stay the same. Lettering goes from font glyphs to a one-bit Mask, is
 * doubled in size, and is then coloured by DrawGold or DrawPlain. Images that share a palette must
 * be chosen for together, and a plan's palette may be copied into a picture only after the choice,
 * which writes into it.
 */
#include "tools/assetgen/pictures.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "tools/assetgen/art.h"
#include "tools/assetgen/cp437.h"
#include "tools/assetgen/glyphs.h"
#include "tools/assetgen/paint.h"
#include "tools/assetgen/quantize.h"
#include "tools/assetgen/scene.h"

namespace assets {

namespace {

// ---------------------------------------------------------------- lettering

// A one-bit picture of some lettering.
struct Mask {
    int w = 0, h = 0;
    std::vector<std::uint8_t> m;
    Mask(int width, int height) : w(width), h(height), m(static_cast<std::size_t>(width) * height) {}
    // Outside the mask counts as empty, so scaling, edges and shadows can look past the border
    // without tests of their own.
    std::uint8_t At(int x, int y) const {
        return (x < 0 || y < 0 || x >= w || y >= h) ? 0 : m[static_cast<std::size_t>(y) * w + x];
    }
    // Unlike At, this has no range check: the caller must stay inside the mask.
    void Set(int x, int y) { m[static_cast<std::size_t>(y) * w + x] = 1; }
};

// Looks among the extra glyphs first, then in the font by its code page byte. A character found in
// neither stops the program, so new lettering needs its glyphs in place first.
const GlyphBits& GlyphOf(char32_t c) {
    if (const GlyphBits* extra = ExtraGlyph(c)) return *extra;
    const int byte = Cp437Byte(c);
    if (byte < FONT_FIRST_BYTE) std::abort();   // the pictures only use the font's letters
    return Glyph(byte);
}

// The text in 8x8 cells `advance` pixels apart.
Mask TextMask(std::u32string_view text, int advance) {
    // The last letter needs its full 8 columns whatever the advance: five letters at advance 7
    // take 4 * 7 + 8 = 36. The text must not be empty.
    Mask mask(static_cast<int>(text.size() - 1) * advance + 8, 8);
    for (std::size_t k = 0; k < text.size(); ++k) {
        const GlyphBits& bits = GlyphOf(text[k]);
        // The top bit of a row is its leftmost pixel. At advance 7 neighbouring cells share a
        // column, which is harmless because Set only adds ink.
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 8; ++col)
                if (bits[row] & (0x80 >> col)) mask.Set(static_cast<int>(k) * advance + col, row);
    }
    return mask;
}

// Twice the size, with the corners of diagonal strokes filled in so that
// they stay diagonal instead of turning into stairs (the EPX rule).
Mask Scale2x(const Mask& in) {
    Mask out(in.w * 2, in.h * 2);
    for (int y = 0; y < in.h; ++y) {
        for (int x = 0; x < in.w; ++x) {
            const int p = in.At(x, y), a = in.At(x, y - 1), b = in.At(x + 1, y);
            const int c = in.At(x - 1, y), d = in.At(x, y + 1);
            // A quarter takes its two touching neighbours' value when they agree and the opposite
            // ones differ. With ink above and to the left only, an empty pixel gains its top-left
            // quarter, while an inked one loses its bottom-right quarter.
            const int e0 = (c == a && c != d && a != b) ? a : p;
            const int e1 = (a == b && a != c && b != d) ? b : p;
            const int e2 = (d == c && d != b && c != a) ? c : p;
            const int e3 = (b == d && b != a && d != c) ? d : p;
            if (e0) out.Set(2 * x, 2 * y);
            if (e1) out.Set(2 * x + 1, 2 * y);
            if (e2) out.Set(2 * x, 2 * y + 1);
            if (e3) out.Set(2 * x + 1, 2 * y + 1);
        }
    }
    return out;
}

// The advance is in glyph pixels before doubling: 7 with one doubling puts letters 14 pixels apart
// and makes them 16 rows high.
Mask Lettering(std::u32string_view text, int advance, int doublings) {
    Mask mask = TextMask(text, advance);
    for (int k = 0; k < doublings; ++k) mask = Scale2x(mask);
    return mask;
}

// Heavier strokes: each inked pixel also inks the one to its right.
Mask Embolden(const Mask& in) {
    // One column wider, to hold the ink added to the right of the last column.
    Mask out(in.w + 1, in.h);
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < out.w; ++x)
            if (in.At(x, y) || in.At(x - 1, y)) out.Set(x, y);
    return out;
}

// Columns actually inked, to centre or align lettering.
std::pair<int, int> InkColumns(const Mask& mask) {
    // Both ends are inclusive. A mask without ink gives {w, -1}, a negative width, so callers need
    // lettering that has some.
    int first = mask.w, last = -1;
    for (int y = 0; y < mask.h; ++y)
        for (int x = 0; x < mask.w; ++x)
            if (mask.At(x, y)) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

// The added `radius` rounds the disc out: radius 1 takes in the diagonals (2 <= 2), while radius 2
// takes (2, 1) but leaves out (2, 2), as 8 > 6. Radius 0 tests the pixel alone.
bool Near(const Mask& mask, int x, int y, int radius) {
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (dx * dx + dy * dy <= radius * radius + radius && mask.At(x + dx, y + dy)) return true;
    return false;
}

// Gold lettering: a dark edge `edge` pixels wide, a soft drop shadow, a
// vertical metal gradient with a bevel, and an optional sheen (a bright
// diagonal band every `sheenPeriod` pixels, moved by `sheenPhase` periods).
struct GoldStyle {
    int edge = 1;
    int shadowX = 2, shadowY = 2;
    double sheenPhase = 0;
    double sheenPeriod = 0;   // 0: no sheen
    // How far a pixel moves towards the sheen colour at the crest of the band.
    double sheenStrength = 0.55;
};

// Blends between the two stops around t; past the last stop its colour holds. The stops must rise
// in t, and t must not lie below the first one.
Rgb GoldAt(double t) {
    const auto& stops = art::GOLD;
    for (std::size_t k = 1; k < std::size(stops); ++k)
        if (t <= stops[k].t)
            return Mix(stops[k - 1].c, stops[k].c, (t - stops[k - 1].t) / (stops[k].t - stops[k - 1].t));
    return stops[std::size(stops) - 1].c;
}

// Works pixel by pixel in the order shadow, edge, metal, with the later ones covering the earlier.
// The mask is only read, so the result does not depend on pixels drawn before. The loops run past
// the mask to leave room for edge and shadow, and a larger edge or offset may need wider margins.
void DrawGold(Canvas& canvas, const Mask& mask, int ox, int oy, const GoldStyle& style) {
    // Rows that hold ink, for the gradient (descenders run past the band).
    int top = mask.h, bottom = -1;
    for (int y = 0; y < mask.h; ++y)
        for (int x = 0; x < mask.w; ++x)
            if (mask.At(x, y)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // Seven eighths of the inked height: 32 rows give 28, and the rows below keep the last gold.
    // The floor of 1 keeps the divisor positive for an empty mask.
    const double capHeight = std::max(1.0, (bottom - top + 1) * 7.0 / 8.0);
    const Rgb edgeColour{0.16, 0.06, 0.05};
    for (int y = -4; y < mask.h + 6; ++y) {
        for (int x = -4; x < mask.w + 6; ++x) {
            const int cx = ox + x, cy = oy + y;
            if (cx < 0 || cy < 0 || cx >= canvas.width || cy >= canvas.height) continue;
            // Soft shadow first, from the mask moved down and right.
            double shade = 0;
            // Nine shifted tests soften the shadow's border. Three hits darken the pixel to 1 -
            // 0.55 * 3 / 9 = 0.82 of its light, nine to 0.45.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    shade += Near(mask, x - style.shadowX + dx, y - style.shadowY + dy, style.edge) ? 1 : 0;
            if (shade > 0) canvas.At(cx, cy) = canvas.At(cx, cy) * (1 - 0.55 * shade / 9);
            if (!mask.At(x, y)) {
                if (Near(mask, x, y, style.edge)) canvas.At(cx, cy) = edgeColour;
                continue;
            }
            Rgb c = GoldAt(Clamp01((y - top + 0.5) / capHeight));
            // The bevel: pixels with no ink above or up-left are lit, those with none below or
            // down-right are darkened. A stroke one pixel high gets both.
            if (!mask.At(x - 1, y - 1) || !mask.At(x, y - 1)) c = Mix(c, Rgb{1, 0.98, 0.88}, 0.35);
            if (!mask.At(x + 1, y + 1) || !mask.At(x, y + 1)) c = c * 0.72;
            if (style.sheenPeriod > 0) {
                // Position in periods along a slanted axis, so the band leans by 0.55 pixel per
                // row. Raising the phase by 1 moves it one whole period and gives the same
                // picture.
                const double s = (x + 0.55 * y) / style.sheenPeriod - style.sheenPhase;
                // Takes the fraction of s. The cast truncates, so 1000 is added first to make s
                // positive: -0.25 becomes 999.75, then 999 - 1000 = -1, which leaves 0.75.
                const double f = s - static_cast<double>(static_cast<long long>(s + 1000.0) - 1000);
                // Rises over the first tenth of the period, is gone at 0.24 and stays zero for the
                // rest. A period of 100 pixels gives a band 24 wide.
                const double band = Smooth(0.0, 0.10, f) * (1 - Smooth(0.10, 0.24, f));
                c = Mix(c, Rgb{1, 1, 0.94}, band * style.sheenStrength);
            }
            canvas.At(cx, cy) = c;
        }
    }
}

// Plain lettering with a one-pixel dark edge below and to the right, colour
// running from `top` to `bottom` over the eight glyph rows (times `scale`).
void DrawPlain(Canvas& canvas, const Mask& mask, int ox, int oy, Rgb top, Rgb bottom, Rgb edge, int scale) {
    // One row and one column more than the mask, for the edge of its last pixels.
    for (int y = 0; y < mask.h + 1; ++y) {
        for (int x = 0; x < mask.w + 1; ++x) {
            const int cx = ox + x, cy = oy + y;
            if (cx < 0 || cy < 0 || cx >= canvas.width || cy >= canvas.height) continue;
            if (mask.At(x, y)) {
                // The last colour is reached at row 7 * scale: at scale 2, rows 14 and 15 are both
                // `bottom`.
                canvas.At(cx, cy) = Mix(top, bottom, Clamp01(y / (7.0 * scale)));
            } else if (mask.At(x - 1, y - 1) || mask.At(x - 1, y) || mask.At(x, y - 1)) {
                canvas.At(cx, cy) = edge;
            }
        }
    }
}

// ---------------------------------------------------------------- palettes

struct PalettePlan {
    // An entry listed in neither vector keeps its preset colour but is not offered to the matcher,
    // so no pixel can land on it.
    Palette6 palette{};
    std::vector<int> fixedSlots;   // already filled; pixels may use them
    std::vector<int> freeSlots;    // filled by the colour choice
};

// Fills the free slots from the pictures' colours and returns the matcher
// over every slot the pictures may use.
Matcher ChoosePalette(PalettePlan& plan, const std::vector<std::vector<Rgb24>>& images,
                      const std::vector<double>& weights) {
    // Pools all the images into one histogram, so they share the palette. `weights` needs an entry
    // for each image.
    HistogramBuilder builder;
    for (std::size_t k = 0; k < images.size(); ++k) builder.Add(images[k], weights[k]);
    const Histogram histogram = builder.Finish();
    std::vector<Colour6> fixed;
    for (int s : plan.fixedSlots) fixed.push_back(plan.palette[s]);
    const std::vector<Colour6> chosen = ChooseColours(histogram, static_cast<int>(plan.freeSlots.size()), fixed);
    std::vector<int> slots = plan.fixedSlots;
    // Should fewer colours come back than there are free slots, the remaining slots stay black and
    // are not given to the matcher.
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        plan.palette[plan.freeSlots[k]] = chosen[k];
        slots.push_back(plan.freeSlots[k]);
    }
    return Matcher(plan.palette, slots);
}

// ---------------------------------------------------------------- scenery

// Stars, kept off the planet's disc.
std::vector<Star> StarsAround(const Planet& planet, const art::StarField& field) {
    std::vector<Star> stars;
    // The stars are spread over the whole screen and then filtered, so the planet's place changes
    // which ones remain but not where they stand.
    for (const Star& s : MakeStars(SCREEN_W, SCREEN_H, field.count, field.bright, field.seed))
        if (!CoversPlanet(planet, s.x, s.y)) stars.push_back(s);
    return stars;
}

// Bold at twice the size, then doubled again: 4x, strokes 6 pixels wide.
Mask TitleMask() { return Scale2x(Embolden(Lettering(art::TITLE, 7, 1))); }

void DrawTitle(Canvas& canvas, int y, double sheenPhase, double sheenPeriod) {
    const Mask mask = TitleMask();
    const auto [first, last] = InkColumns(mask);
    // Centres the ink rather than the mask: on a 320-pixel screen, ink in columns 2 to 301 gives x
    // = 10 - 2 = 8, so it starts at column 10.
    const int x = (SCREEN_W - (last - first + 1)) / 2 - first;
    GoldStyle style;
    style.edge = art::TITLE_EDGE;
    style.shadowX = art::TITLE_SHADOW;
    style.shadowY = art::TITLE_SHADOW;
    style.sheenPhase = sheenPhase;
    style.sheenPeriod = sheenPeriod;
    DrawGold(canvas, mask, x, y, style);
}

}   // namespace

// ---------------------------------------------------------------- shade and font

Colour6 ShadeColour(int k) {
    // Finds the first stop at or above k and blends each component from the stop before it,
    // rounded to the nearest step. Past the last stop the shade is full white.
    const auto& stops = art::SHADE;
    for (std::size_t s = 1; s < std::size(stops); ++s) {
        if (k <= stops[s].k) {
            const double t = static_cast<double>(k - stops[s - 1].k) / (stops[s].k - stops[s - 1].k);
            auto one = [&](double a, double b) { return static_cast<std::uint8_t>(Mix(a, b, t) + 0.5); };
            return {one(stops[s - 1].r, stops[s].r), one(stops[s - 1].g, stops[s].g), one(stops[s - 1].b, stops[s].b)};
        }
    }
    return {63, 63, 63};
}

std::array<Colour6, 7> FontColours() { return art::FONT_COLOURS; }

std::vector<std::uint8_t> FontSheet() {
    std::vector<std::uint8_t> sheet(FONT_BYTES, 0);
    // Colour offset for each glyph row, light running down the letter in six steps; the top two
    // rows share one, as do the bottom two.
    static const int kRowColour[8] = {0, 0, 1, 2, 3, 4, 5, 5};
    for (int n = 0; n < FONT_GLYPHS; ++n) {
        const GlyphBits& bits = Glyph(FONT_FIRST_BYTE + n);
        const int x0 = (n % FONT_GLYPHS_PER_BAND) * GLYPH_SIZE, y0 = (n / FONT_GLYPHS_PER_BAND) * GLYPH_SIZE;
        auto ink = [&](int row, int col) {
            // Pixels outside the 8x8 cell count as empty, so a shadow never comes from, or spills
            // into, the neighbouring glyph.
            return row >= 0 && col >= 0 && row < 8 && col < 8 && (bits[row] & (0x80 >> col));
        };
        for (int row = 0; row < 8; ++row) {
            for (int col = 0; col < 8; ++col) {
                std::uint8_t& px = sheet[static_cast<std::size_t>(y0 + row) * SCREEN_W + x0 + col];
                // Ink wins over shadow; the shadow lies right, below and diagonally below the ink,
                // as in DrawPlain.
                if (ink(row, col)) px = static_cast<std::uint8_t>(FONT_FIRST_COLOUR + kRowColour[row]);
                else if (ink(row - 1, col - 1) || ink(row, col - 1) || ink(row - 1, col)) px = FONT_SHADOW_COLOUR;
            }
        }
    }
    return sheet;
}

// The sheet holds palette indices, so `palette` must carry the font colours in the entries
// FontSheet uses, as the background's palette does.
Picture MakeFontFile(const Palette6& palette) {
    Picture picture;
    picture.width = SCREEN_W;
    picture.height = FONT_FILE_ROWS;
    picture.palette = palette;
    picture.pixels.assign(static_cast<std::size_t>(SCREEN_W) * FONT_FILE_ROWS, 0);
    const std::vector<std::uint8_t> sheet = FontSheet();
    // The pixels before FONT_SKIP_PIXELS stay 0. The file's rows must have room for that gap plus
    // the whole sheet.
    std::copy(sheet.begin(), sheet.end(), picture.pixels.begin() + FONT_SKIP_PIXELS);
    return picture;
}

// ---------------------------------------------------------------- fond.bmp

namespace {

// The background as painted.
std::vector<Rgb24> PaintBackground() {
    const Planet& planet = art::BACKGROUND_PLANET;
    Canvas canvas(SCREEN_W, SCREEN_H);
    // Back to front: the planet is painted last, over sky and stars.
    PaintSky(canvas, art::SKY);
    PaintStars(canvas, StarsAround(planet, art::BACKGROUND_STARS), 0, 0);
    PaintPlanet(canvas, planet);
    return canvas.ToRgb24();
}

}   // namespace

Picture MakeBackground(const Artwork& artwork, double dither) {
    PalettePlan plan;
    // The shade entries go into neither slot list: they are reserved, and no background pixel is
    // mapped to them.
    for (int k = 0; k < SHADE_COLOURS; ++k) plan.palette[k] = ShadeColour(k);
    const auto font = FontColours();
    for (int k = 0; k < 7; ++k) {
        plan.palette[FONT_FIRST_COLOUR + k] = font[k];
        plan.fixedSlots.push_back(FONT_FIRST_COLOUR + k);
    }
    // What lies between the shade and the font is free for the picture's own colours, and so is
    // entry 255.
    for (int k = SHADE_COLOURS; k < FONT_FIRST_COLOUR; ++k) plan.freeSlots.push_back(k);
    plan.freeSlots.push_back(255);

    const std::vector<Rgb24> rgb = artwork.empty() ? PaintBackground() : artwork;
    const Matcher matcher = ChoosePalette(plan, {rgb}, {1.0});
    Picture picture;
    // Copied after ChoosePalette, which has just filled the free entries.
    picture.palette = plan.palette;
    picture.pixels = MapPixels(rgb, SCREEN_W, SCREEN_H, matcher, dither);
    return picture;
}

// ---------------------------------------------------------------- debut.bmp

namespace {

const Rgb kPanel = art::PANEL_FIELD;

// The arrow, pointing left at its language name, on the panel's colour.
Canvas ArrowSprite(bool bright) {
    Canvas sprite(ARROW_WIDTH, ARROW_HEIGHT, kPanel);
    const Rgb edge = bright ? art::BRIGHT_ARROW_RIM : art::DARK_ARROW_RIM;
    // Sixteen samples per pixel are averaged, so slanted sides come out as blends of arrow, rim
    // and panel colour.
    constexpr int kSamples = 4;
    for (int y = 0; y < ARROW_HEIGHT; ++y) {
        for (int x = 0; x < ARROW_WIDTH; ++x) {
            Rgb sum{};
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double px = x + (sx + 0.5) / kSamples, py = y + (sy + 0.5) / kSamples;
                    const double dy = py - ARROW_HEIGHT / 2.0;
                    // Head: a triangle from the tip at x = 1.5 to its base at x = 14.
                    const double half = (px - 1.5) * (6.0 / 12.5);
                    // The half-height grows from 0 at the tip to (14 - 1.5) * 6 / 12.5 = 6 at the
                    // base. The shaft starts at 13, one pixel inside the head, so no gap can open
                    // between them.
                    const bool head = px >= 1.5 && px <= 14 && (dy < 0 ? -dy : dy) <= half;
                    const bool shaft = px > 13 && px <= 26.5 && (dy < 0 ? -dy : dy) <= 2.6;
                    // The dark rim: the same shape grown by one pixel.
                    const double halfOut = (px - 0.2) * (6.5 / 12.8);
                    const bool headOut = px >= 0.2 && px <= 15 && (dy < 0 ? -dy : dy) <= halfOut;
                    const bool shaftOut = px > 13 && px <= 27.6 && (dy < 0 ? -dy : dy) <= 3.6;
                    Rgb c = kPanel;
                    if (head || shaft) {
                        // Runs from 0 near the top of the sprite to 1 near its bottom, and the
                        // bright arrow uses 0.05 to 0.95 of the gold scale.
                        const double t = Clamp01((py - 0.5) / (ARROW_HEIGHT - 1.0));
                        c = bright ? GoldAt(0.05 + 0.9 * t) : Mix(art::DARK_ARROW_TOP, art::DARK_ARROW_BOTTOM, t);
                    } else if (headOut || shaftOut) {
                        c = edge;
                    }
                    sum = sum + c;
                }
            }
            sprite.At(x, y) = sum * (1.0 / (kSamples * kSamples));
        }
    }
    return sprite;
}

void DrawPanel(Canvas& canvas, int x0, int y0, int x1, int y1) {
    // Soft shadow, then the rim, then the flat field.
    for (int y = y0 - 3; y <= y1 + 4; ++y)
        for (int x = x0 - 3; x <= x1 + 4; ++x) {
            if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height) continue;
            // Distance outside the panel along each axis, 0 within it. Both corners given to
            // DrawPanel belong to the panel.
            const double dx = std::max({x0 - x, x - x1, 0}), dy = std::max({y0 - y, y - y1, 0});
            const double d = Sqrt(dx * dx + dy * dy);
            // Against the panel 0.45 of the light is left, at distance 2 it is 0.725, and from 4
            // on the picture is untouched.
            canvas.At(x, y) = canvas.At(x, y) * (0.45 + 0.55 * Smooth(0, 4, d));
        }
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            // The four corner pixels keep the shadowed background, which rounds the panel
            // slightly.
            const bool corner = (x == x0 || x == x1) && (y == y0 || y == y1);
            if (corner) continue;
            const bool rim = x == x0 || x == x1 || y == y0 || y == y1;
            const bool inner = x == x0 + 1 || x == x1 - 1 || y == y0 + 1 || y == y1 - 1;
            canvas.At(x, y) = rim ? art::PANEL_RIM : inner ? art::PANEL_INNER_RIM : kPanel;
        }
}

// The start screen as painted, its panel's field in the colour `panel`.
std::vector<Rgb24> PaintStartScreen(const Rgb& panel) {
    using namespace art;
    Canvas canvas(SCREEN_W, SCREEN_H);
    PaintSky(canvas, SKY);
    PaintStars(canvas, StarsAround(START_PLANET, START_STARS), 0, 0);
    PaintPlanet(canvas, START_PLANET);
    // A sheen period of 0 leaves the sheen out, so the phase has no effect here.
    DrawTitle(canvas, START_TITLE_ROW, 0, 0);

    // The panel: names at the left of the arrows, the keys at the right.
    DrawPanel(canvas, PANEL_X0, PANEL_Y0, PANEL_X1, PANEL_Y1);
    auto name = [&](std::u32string_view text, int arrowY) {
        // Names are aligned on the right: the last inked column falls NAME_GAP before the arrows.
        // Half of the 14 main rows of doubled lettering, 7, centres the name on its arrow.
        const Mask mask = Lettering(text, 7, 1);
        const auto [first, last] = InkColumns(mask);
        (void)first;
        DrawPlain(canvas, mask, ARROW_COLUMN - NAME_GAP - last, arrowY + ARROW_HEIGHT / 2 - 7, NAME_TOP, NAME_BOTTOM,
                  NAME_EDGE, 2);
    };
    name(FRENCH_NAME, UPPER_ROW);
    name(ENGLISH_NAME, LOWER_ROW);
    for (const Hint& hint : HINTS) {
        // Small hints keep the full 8-pixel cell; doubled ones are set closer, at 7.
        const Mask mask = Lettering(hint.text, hint.doublings ? 7 : 8, hint.doublings);
        const auto [first, last] = InkColumns(mask);
        // Middle of the space between the arrows' right end and the panel's right edge, moved 2
        // pixels right.
        const int centre = (ARROW_COLUMN + ARROW_WIDTH + PANEL_X1) / 2 + 2;
        DrawPlain(canvas, mask, centre - (first + last + 1) / 2, hint.row, HINT_TOP, HINT_BOTTOM, NAME_EDGE,
                  hint.doublings ? 2 : 1);
    }
    // Covers the field inside both rims. Pixels that round to the panel's six-bit colour get
    // exactly the colour that the palette entry shows, so the field and its entry agree; lettering
    // keeps its own colours.
    for (int y = PANEL_Y0 + 2; y < PANEL_Y1 - 1; ++y)
        for (int x = PANEL_X0 + 2; x < PANEL_X1 - 1; ++x) {
            Rgb& p = canvas.At(x, y);
            if (ToSix(p) == ToSix(kPanel)) p = panel;
        }
    return canvas.ToRgb24();
}

}   // namespace

StartScreen MakeStartScreen(const Artwork& artwork, double dither) {
    PalettePlan plan;
    plan.palette[0] = {0, 0, 0};
    plan.palette[1] = ToSix(kPanel);
    // Both entries are set before the choice and stay usable by pixels; the other 254 are chosen.
    plan.fixedSlots = {1, 0};
    for (int k = 2; k < 256; ++k) plan.freeSlots.push_back(k);
    // The panel's colour is one palette entry exactly, and the arrows' field.
    const Rgb panel = FromColour6(plan.palette[1]);
    // The sprites are drawn before the palette is chosen, because their colours take part in the
    // choice. Their field gets the same exact panel colour as the screen's.
    Canvas brightSprite = ArrowSprite(true), darkSprite = ArrowSprite(false);
    for (Canvas* s : {&brightSprite, &darkSprite})
        for (Rgb& p : s->pixels)
            if (ToSix(p) == ToSix(kPanel)) p = panel;

    const std::vector<Rgb24> rgb = artwork.empty() ? PaintStartScreen(panel) : artwork;
    // The arrows are tiny beside the screen's 64000 pixels, so their weight of 12 keeps their
    // golds and darks from being outvoted.
    const Matcher matcher = ChoosePalette(plan, {rgb, brightSprite.ToRgb24(), darkSprite.ToRgb24()}, {1.0, 12.0, 12.0});
    StartScreen screen;
    // Must name the entry that was given the panel's colour above.
    screen.field = 1;
    screen.picture.palette = plan.palette;
    screen.picture.pixels = MapPixels(rgb, SCREEN_W, SCREEN_H, matcher, dither);
    // Under the arrows: the field colour and nothing else.
    for (int arrowY : {UPPER_ROW, LOWER_ROW})
        for (int y = 0; y < ARROW_HEIGHT; ++y)
            for (int x = 0; x < ARROW_WIDTH; ++x)
                screen.picture.pixels[static_cast<std::size_t>(arrowY + y) * SCREEN_W + ARROW_COLUMN + x] =
                    static_cast<std::uint8_t>(screen.field);
    // The same matcher serves picture and sprites, so their indices refer to one palette and a
    // sprite can be laid straight onto the screen's pixels.
    const auto brightIdx = MapPixels(brightSprite.ToRgb24(), ARROW_WIDTH, ARROW_HEIGHT, matcher);
    const auto darkIdx = MapPixels(darkSprite.ToRgb24(), ARROW_WIDTH, ARROW_HEIGHT, matcher);
    std::copy(brightIdx.begin(), brightIdx.end(), screen.bright.begin());
    std::copy(darkIdx.begin(), darkIdx.end(), screen.dark.begin());
    return screen;
}

// ---------------------------------------------------------------- tb0..tb9

std::array<Picture, TITLE_STEPS> MakeTitle(const std::array<Artwork, TITLE_STEPS>& artwork) {
    // A copy, because the loop position changes from frame to frame.
    Planet planet = art::TITLE_PLANET;
    // Made once for all frames, so the stars keep their places and only their twinkle moves.
    const std::vector<Star> stars = StarsAround(planet, art::TITLE_STARS);

    std::vector<std::vector<Rgb24>> frames;
    for (int step = 0; step < TITLE_STEPS; ++step) {
        // Artwork can replace single frames; the painted ones around it keep their own step, and
        // all still share one palette.
        if (!artwork[step].empty()) {
            frames.push_back(artwork[step]);
            continue;
        }
        // With ten steps this runs from 0 to 0.9. It stops short of 1 because the sheen would then
        // stand where it does in frame 0, and the loop would show that position twice.
        const double loop = static_cast<double>(step) / TITLE_STEPS;
        Canvas canvas(SCREEN_W, SCREEN_H);
        PaintSky(canvas, art::SKY);
        PaintStars(canvas, stars, loop, art::TITLE_TWINKLE);
        planet.loop = loop;
        PaintPlanet(canvas, planet);
        DrawTitle(canvas, art::TITLE_ROW, loop, art::TITLE_SHEEN_PERIOD);
        frames.push_back(canvas.ToRgb24());
    }
    PalettePlan plan;
    plan.palette[0] = {0, 0, 0};
    plan.fixedSlots = {0};
    for (int k = 1; k < 256; ++k) plan.freeSlots.push_back(k);
    // Equal weights, as every frame is a full screen. One choice over all the frames lets them
    // follow each other without a change of palette.
    const Matcher matcher = ChoosePalette(plan, frames, std::vector<double>(TITLE_STEPS, 1.0));
    std::array<Picture, TITLE_STEPS> pictures;
    for (int step = 0; step < TITLE_STEPS; ++step) {
        pictures[step].palette = plan.palette;
        pictures[step].pixels = MapPixels(frames[step], SCREEN_W, SCREEN_H, matcher);
    }
    return pictures;
}

}   // namespace assets
