/*
 * Supplies the arithmetic under the generated pictures: trigonometry from folded arguments and
 * short series, colour conversion, hashed noise, a seeded generator and the canvas. Colours stay
 * unrounded doubles, and may pass 1 after an addition, until ToSix or ToRgb24 clamps and rounds
 * them. Noise runs from Hash through Lattice to a blend of four corners, which Fractal layers.
 * Constants and the order of operations decide the output bytes.
 */
#include "tools/assetgen/paint.h"

#include <algorithm>
#include <cmath>

namespace assets {

namespace {

// x reduced to -pi..pi by whole turns.
double Reduce(double x) {
    const double turn = 2 * kPi;
    // The cast truncates towards zero, so half a turn is added away from zero first to get the
    // nearest whole turn. For x = 7, 1.114 + 0.5 gives k = 1 and leaves 0.717.
    const double k = static_cast<double>(static_cast<long long>(x / turn + (x >= 0 ? 0.5 : -0.5)));
    return x - k * turn;
}

// Taylor series to x^19: below 1e-9 off on -pi..pi after the fold to -pi/2..pi/2.
double SinSeries(double x) {
    const double x2 = x * x;
    double term = x, sum = x;
    for (int n = 1; n <= 9; ++n) {
        term *= -x2 / ((2.0 * n) * (2.0 * n + 1));
        sum += term;
    }
    return sum;
}

// Arc tangent for 0 <= t <= 1.
double AtanUnit(double t) {
    // Fold t above tan(pi/12) down by the addition formula with 1/sqrt(3).
    const double tan15 = 0.26794919243112270;
    const double sqrt3 = 1.73205080756887729;
    double offset = 0;
    if (t > tan15) {
        // Keeps the series argument within tan(pi/12) either side of zero, where it converges
        // fast. t = 1 becomes 0.268, whose arc tangent pi/12 plus pi/6 is pi/4.
        t = (t * sqrt3 - 1) / (t + sqrt3);
        offset = kPi / 6;
    }
    const double t2 = t * t;
    double term = t, sum = t;
    for (int n = 1; n <= 12; ++n) {
        term *= -t2;
        sum += term / (2 * n + 1);
    }
    return offset + sum;
}

// Negative coordinates wrap to large unsigned values, which hash as well as others. Both 0 and 1
// can come out.
double Lattice(int x, int y, std::uint32_t seed) {
    return (Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), seed) & 0xFFFFFF) / 16777215.0;
}

// The slope is zero at 0 and 1, so neighbouring noise cells join without a crease.
double Fade(double t) { return t * t * (3 - 2 * t); }

// The cast rounds towards zero, so -0.5 gives 0 and has to step down to -1.
int Floor(double x) {
    const int i = static_cast<int>(x);
    return (x < i) ? i - 1 : i;
}

}   // namespace

double Sin(double x) {
    x = Reduce(x);
    // Mirrors about a quarter turn, which leaves the sine unchanged: 3.0 becomes 0.1416.
    if (x > kPi / 2) x = kPi - x;
    if (x < -kPi / 2) x = -kPi - x;
    return SinSeries(x);
}

double Cos(double x) { return Sin(x + kPi / 2); }

double Atan2(double y, double x) {
    if (x == 0 && y == 0) return 0;
    const double ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
    // Dividing the smaller by the larger keeps the argument in 0..1 and the divisor above zero.
    double a = ay <= ax ? AtanUnit(ay / ax) : kPi / 2 - AtanUnit(ax / ay);
    if (x < 0) a = kPi - a;
    return y < 0 ? -a : a;
}

double Sqrt(double x) { return x <= 0 ? 0 : std::sqrt(x); }

double Clamp01(double x) { return x < 0 ? 0 : x > 1 ? 1 : x; }

// The edges must differ; with edge0 above edge1 the curve falls instead of rising.
double Smooth(double edge0, double edge1, double x) {
    const double t = Clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}

double Mix(double a, double b, double t) { return a + (b - a) * t; }

Rgb Mix(Rgb a, Rgb b, double t) { return {Mix(a.r, b.r, t), Mix(a.g, b.g, t), Mix(a.b, b.b, t)}; }

Rgb FromSix(int r, int g, int b) { return FromColour6({std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)}); }

Rgb FromColour6(Colour6 c) {
    return {WidenComponent(c.r) / 255.0, WidenComponent(c.g) / 255.0, WidenComponent(c.b) / 255.0};
}

Colour6 ToSix(Rgb c) {
    auto one = [](double v) { return static_cast<std::uint8_t>(Clamp01(v) * 63 + 0.5); };
    return {one(c.r), one(c.g), one(c.b)};
}

Rgb24 ToRgb24(Rgb c) {
    auto one = [](double v) { return static_cast<int>(Clamp01(v) * 255 + 0.5); };
    return PackRgb(one(c.r), one(c.g), one(c.b));
}

std::uint32_t Hash(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

double Noise(double x, double y, std::uint32_t seed) {
    const int ix = Floor(x), iy = Floor(y);
    const double fx = Fade(x - ix), fy = Fade(y - iy);
    const double a = Lattice(ix, iy, seed), b = Lattice(ix + 1, iy, seed);
    const double c = Lattice(ix, iy + 1, seed), d = Lattice(ix + 1, iy + 1, seed);
    return Mix(Mix(a, b, fx), Mix(c, d, fx), fy);
}

double NoiseWrapX(double x, double y, int period, std::uint32_t seed) {
    const int ix = Floor(x), iy = Floor(y);
    const double fx = Fade(x - ix), fy = Fade(y - iy);
    // The second modulo brings negatives into range: with period 8, -1 becomes 7.
    auto wrap = [period](int v) { return ((v % period) + period) % period; };
    const double a = Lattice(wrap(ix), iy, seed), b = Lattice(wrap(ix + 1), iy, seed);
    const double c = Lattice(wrap(ix), iy + 1, seed), d = Lattice(wrap(ix + 1), iy + 1, seed);
    return Mix(Mix(a, b, fx), Mix(c, d, fx), fy);
}

double Fractal(double x, double y, int octaves, std::uint32_t seed) {
    double sum = 0, weight = 0, amplitude = 1, scale = 1;
    for (int o = 0; o < octaves; ++o) {
        // A new seed per layer keeps the layers from repeating one pattern. Dividing by the
        // weights returns the sum to 0..1, so `octaves` must be at least 1.
        sum += amplitude * Noise(x * scale, y * scale, seed + 977u * o);
        weight += amplitude;
        amplitude *= 0.5;
        scale *= 2.03;
    }
    return sum / weight;
}

Random::Random(std::uint64_t seed) : state(seed * 6364136223846793005ull + 1442695040888963407ull) {}

std::uint32_t Random::Next() {
    const std::uint64_t old = state;
    state = old * 6364136223846793005ull + 1442695040888963407ull;
    const std::uint32_t shifted = static_cast<std::uint32_t>(((old >> 18) ^ old) >> 27);
    const std::uint32_t rot = static_cast<std::uint32_t>(old >> 59);
    // Rotates right by the old state's top five bits; the mask keeps the left shift legal when rot
    // is 0.
    return (shifted >> rot) | (shifted << ((32 - rot) & 31));
}

double Random::Uniform() { return Next() / 4294967296.0; }

int Random::Below(int n) { return static_cast<int>(Uniform() * n); }

Canvas::Canvas(int w, int h, Rgb fill) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}

void Canvas::Blend(int x, int y, Rgb colour, double alpha) {
    if (x < 0 || y < 0 || x >= width || y >= height || alpha <= 0) return;
    Rgb& p = At(x, y);
    p = Mix(p, colour, alpha > 1 ? 1 : alpha);
}

void Canvas::Add(int x, int y, Rgb colour) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    At(x, y) = At(x, y) + colour;
}

std::vector<Rgb24> Canvas::ToRgb24() const {
    std::vector<Rgb24> out;
    out.reserve(pixels.size());
    // The namespace is needed here, as the member of the same name hides the free function.
    for (const Rgb& p : pixels) out.push_back(assets::ToRgb24(p));
    return out;
}

}   // namespace assets
