// Painting helpers for the generated pictures.
//
// The pictures must come out byte for byte the same on every machine, so
// nothing here calls the maths library beyond the square root (which IEEE
// arithmetic rounds exactly): sine, cosine and arc tangent are our own
// polynomials over plain double arithmetic, noise is integer hashing, and
// the random numbers come from a fixed-seed generator of our own.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/assetgen/quantize.h"

namespace assets {

constexpr double kPi = 3.14159265358979323846;

double Sin(double x);
double Cos(double x);
double Atan2(double y, double x);   // -pi..pi
double Sqrt(double x);
double Clamp01(double x);
double Smooth(double edge0, double edge1, double x);   // smoothstep
double Mix(double a, double b, double t);

// A colour as shown, each component 0..1 on the display's scale.
struct Rgb {
    double r = 0, g = 0, b = 0;
};

inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator*(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }
inline Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
Rgb Mix(Rgb a, Rgb b, double t);
// From six-bit components, as the show's colour table holds them.
Rgb FromSix(int r, int g, int b);
Colour6 ToSix(Rgb c);
Rgb FromColour6(Colour6 c);

Rgb24 ToRgb24(Rgb c);

// Value noise: smooth, about 1 unit per feature, values 0..1.
double Noise(double x, double y, std::uint32_t seed);
// Value noise that repeats every `period` units in x (period a whole number).
double NoiseWrapX(double x, double y, int period, std::uint32_t seed);
// Sum of `octaves` noise layers, each twice as fine and half as strong.
double Fractal(double x, double y, int octaves, std::uint32_t seed);

std::uint32_t Hash(std::uint32_t a, std::uint32_t b = 0, std::uint32_t c = 0);

// A small fixed-seed random number generator (PCG32).
struct Random {
    std::uint64_t state;
    explicit Random(std::uint64_t seed);
    std::uint32_t Next();
    double Uniform();   // 0 <= u < 1
    int Below(int n);   // 0..n-1
};

// A picture being painted: 0..1 components, row-major, top row first.
struct Canvas {
    int width, height;
    std::vector<Rgb> pixels;
    Canvas(int w, int h, Rgb fill = {});
    Rgb& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    const Rgb& At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // Lays `colour` over the pixel with opacity `alpha` (clipped to the canvas).
    void Blend(int x, int y, Rgb colour, double alpha);
    void Add(int x, int y, Rgb colour);
    std::vector<Rgb24> ToRgb24() const;
};

}   // namespace assets
