// Colour reduction for the show's 256-colour pictures, shared by the asset
// generator and png2bmp.
//
// Colours are compared in a luma/chroma space (a fixed linear transform of
// the eight-bit values), which is closer to how different two colours look
// than plain red, green, blue distances. ChooseColours runs a median cut over
// the weighted histogram, then a few k-means passes, and hands back six-bit
// colours, as the show's colour table holds them. Everything is plain
// arithmetic with fixed orders and tie-breaks, so the same input always gives
// the same palette on every machine.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "tools/assetgen/bmp.h"

namespace assets {

// An eight-bit colour packed as 0xRRGGBB.
using Rgb24 = std::uint32_t;

constexpr Rgb24 PackRgb(int r, int g, int b) {
    return (static_cast<Rgb24>(r) << 16) | (static_cast<Rgb24>(g) << 8) | static_cast<Rgb24>(b);
}

// The distinct colours of a picture and how much each one counts.
struct Histogram {
    std::vector<Rgb24> colours;    // ascending, no repeats
    std::vector<double> weights;   // same length
};

// Adds `weight` for each of the pixels to the entries being gathered, then
// Finish sorts and merges them.
struct HistogramBuilder {
    std::vector<std::pair<Rgb24, double>> entries;
    void Add(const std::vector<Rgb24>& pixels, double weight = 1.0);
    Histogram Finish();
};

// Up to `count` new colours for the histogram, darkest first. `fixed` colours
// are already in the palette: pixels may use them, they are never moved. With
// no more distinct colours than `count`, the colours themselves come back
// (reduced to six bits). `passes` k-means refinement passes follow the cut.
std::vector<Colour6> ChooseColours(const Histogram& histogram, int count, const std::vector<Colour6>& fixed,
                                   int passes = 6);

// Finds the nearest entry among some slots of a palette; ties go to the slot
// listed first.
class Matcher {
public:
    Matcher(const Palette6& palette, std::vector<int> slots);
    int Nearest(Rgb24 colour) const;
    int Nearest(double r, double g, double b) const;   // eight-bit scale, may be fractional
    const std::vector<int>& Slots() const { return slots_; }
    // The eight-bit colour a slot is shown as.
    std::array<double, 3> Shown(int slot) const { return shown_[static_cast<std::size_t>(slot)]; }

private:
    std::vector<int> slots_;
    std::vector<double> y_, u_, v_;
    std::array<std::array<double, 3>, 256> shown_{};
};

// Maps every pixel to its nearest slot. With `dither` > 0, Floyd-Steinberg
// error diffusion carries that fraction of each pixel's error to its
// neighbours (serpentine order).
std::vector<std::uint8_t> MapPixels(const std::vector<Rgb24>& pixels, int width, int height, const Matcher& matcher,
                                    double dither = 0.0);

}   // namespace assets
