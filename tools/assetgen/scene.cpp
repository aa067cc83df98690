#include "tools/assetgen/scene.h"

#include <algorithm>

namespace assets {

void PaintSky(Canvas& canvas, const SkyStyle& style) {
    const double ca = Cos(style.streakAngle), sa = Sin(style.streakAngle);
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            const double t = static_cast<double>(y) / (canvas.height - 1);
            Rgb c = Mix(style.top, style.bottom, t * t * 0.6 + t * 0.4);
            // Streaks: noise stretched along one direction.
            const double along = x * ca + y * sa, across = -x * sa + y * ca;
            const double n1 = Fractal(along / 90.0, across / 16.0, 5, style.seed);
            const double n2 = Fractal(along / 70.0 + 11.3, across / 11.0, 5, style.seed + 101);
            const double a = Smooth(0.48, 0.80, n1) * style.nebula;
            const double b = Smooth(0.52, 0.84, n2) * style.nebula * 0.8;
            c = c + style.nebulaA * (a * 0.55) + style.nebulaB * (b * 0.55);
            // A faint fine dust over the streaks.
            const double dust = Noise(x / 2.7, y / 2.7, style.seed + 7);
            c = c * (0.94 + 0.12 * dust * (a + b));
            canvas.At(x, y) = c;
        }
    }
}

std::vector<Star> MakeStars(int width, int height, int count, int bright, std::uint32_t seed) {
    Random random(seed);
    std::vector<Star> stars;
    for (int k = 0; k < count; ++k) {
        Star s;
        s.x = random.Uniform() * width;
        s.y = random.Uniform() * height;
        const double u = random.Uniform();
        s.brightness = 0.18 + 0.55 * u * u * u;
        const int tint = random.Below(4);
        s.tint = tint == 0 ? Rgb{1.0, 0.86, 0.62} : tint == 1 ? Rgb{0.72, 0.82, 1.0} : Rgb{0.92, 0.90, 1.0};
        s.glint = k < bright;
        if (s.glint) s.brightness = 0.85 + 0.15 * random.Uniform();
        s.phase = random.Uniform();
        stars.push_back(s);
    }
    return stars;
}

void PaintStars(Canvas& canvas, const std::vector<Star>& stars, double loop, double twinkle) {
    for (const Star& s : stars) {
        const double wave = Cos(2 * kPi * (loop + s.phase));
        const double level = s.brightness * (1 - twinkle * (s.glint ? 0.5 : 0.3) * (1 + wave));
        // Each star is a small soft dot spread over the pixels it touches.
        const int x0 = static_cast<int>(s.x), y0 = static_cast<int>(s.y);
        const double fx = s.x - x0, fy = s.y - y0;
        const double spread = s.glint ? 0.45 : 0.25;
        auto put = [&](int x, int y, double w) { canvas.Add(x, y, s.tint * (level * w)); };
        put(x0, y0, 1.0 - spread * (fx + fy) * 0.5);
        put(x0 + 1, y0, spread * fx);
        put(x0, y0 + 1, spread * fy);
        if (s.glint) {
            const int arm = 3 + static_cast<int>(2 * (1 - wave) * twinkle + 0.5);
            for (int d = 1; d <= arm; ++d) {
                const double w = 0.55 * level * (1.0 - static_cast<double>(d) / (arm + 1));
                canvas.Add(x0 + d, y0, s.tint * w);
                canvas.Add(x0 - d, y0, s.tint * w);
                canvas.Add(x0, y0 + d, s.tint * w);
                canvas.Add(x0, y0 - d, s.tint * w);
            }
            canvas.Add(x0 + 1, y0 + 1, s.tint * (0.2 * level));
            canvas.Add(x0 - 1, y0 - 1, s.tint * (0.2 * level));
            canvas.Add(x0 + 1, y0 - 1, s.tint * (0.2 * level));
            canvas.Add(x0 - 1, y0 + 1, s.tint * (0.2 * level));
        }
    }
}

namespace {

struct Frame3 {
    double cr, sr;   // roll
    double ce, se;   // elevation
    double lx, ly, lz;
};

Frame3 MakeFrame(const Planet& p) {
    const double l = Sqrt(p.lightX * p.lightX + p.lightY * p.lightY + p.lightZ * p.lightZ);
    return {Cos(p.roll), Sin(p.roll), Cos(p.elevation), Sin(p.elevation), p.lightX / l, p.lightY / l, p.lightZ / l};
}

// Opacity and brightness of the rings at in-plane radius rho (planet radii).
struct RingSample {
    double alpha, shade;
};

RingSample RingAt(const Planet& p, double rho) {
    const double span = p.ringOuter - p.ringInner;
    const double t = (rho - p.ringInner) / span;   // 0 inner edge .. 1 outer edge
    if (t <= 0 || t >= 1) return {0, 0};
    // Broad zones: a faint inner ring, a dense middle ring, a gap, an outer ring.
    double density = 0.25 + 0.45 * Smooth(0.10, 0.22, t);
    density += 0.25 * Smooth(0.30, 0.42, t) * (1 - Smooth(0.60, 0.64, t));
    density *= 1 - 0.93 * (Smooth(0.625, 0.645, t) * (1 - Smooth(0.685, 0.705, t)));   // the gap
    density *= 1 - 0.6 * (Smooth(0.90, 0.92, t) * (1 - Smooth(0.935, 0.955, t)));      // a thin one
    // Ringlets at two scales.
    const double broad = Noise(rho * 22.0, 0.5, p.seed + 31);
    const double fine = Noise(rho * 64.0, 0.5, p.seed + 37);
    density *= 0.50 + 0.50 * broad + 0.30 * (fine - 0.5);
    const double edge = Smooth(0.0, 0.03, t) * (1 - Smooth(0.975, 1.0, t));
    return {Clamp01(density * edge), 0.72 + 0.40 * broad + 0.15 * fine - 0.12 * Smooth(0.7, 1.0, t)};
}

}   // namespace

bool CoversPlanet(const Planet& planet, double x, double y) {
    const double dx = x - planet.cx, dy = y - planet.cy;
    const double r = planet.radius + 1.5;
    return dx * dx + dy * dy < r * r;
}

void PaintPlanet(Canvas& canvas, const Planet& p) {
    const Frame3 f = MakeFrame(p);
    const double reach = p.radius * p.ringOuter + 2;
    const int x0 = std::max(0, static_cast<int>(p.cx - reach));
    const int x1 = std::min(canvas.width - 1, static_cast<int>(p.cx + reach) + 1);
    const int y0 = std::max(0, static_cast<int>(p.cy - reach));
    const int y1 = std::min(canvas.height - 1, static_cast<int>(p.cy + reach) + 1);
    constexpr int kSamples = 4;

    // The ring's colour at one point of the ring plane, lit or in the
    // planet's shadow; alpha 0 off the rings.
    auto ringColour = [&](double u, double v, double z, double rho, double phi, Rgb& colour) {
        const RingSample ring = RingAt(p, rho);
        if (ring.alpha <= 0) return 0.0;
        // Grain turning about the planet: streaks along the ring, a pattern
        // of 3 cells (12 degrees) repeated all round and moved by whole
        // patterns per loop, the inner ringlets twice as fast as the outer.
        const double turns = p.grainMotion * p.loop * (rho < 1.9 ? 2 : 1);
        const double cells = phi / (2 * kPi) * 90.0 + turns * 3.0;
        const double grain = NoiseWrapX(cells, rho * 45.0, 3, p.seed + 53);
        const double qL = u * f.lx + v * f.ly + z * f.lz;
        const double q2 = u * u + v * v + z * z;
        double lit = 1.0;
        if (qL < 0) {
            const double miss = Sqrt(q2 - qL * qL);
            lit = 0.08 + 0.92 * Smooth(0.97, 1.04, miss);
        }
        const double g = 1 + p.grainDepth * (grain - 0.5);
        // Inner ring greyer and dimmer, middle ring creamy, outer ring beige.
        const double zone = (rho - p.ringInner) / (p.ringOuter - p.ringInner);
        Rgb tint = Mix(Rgb{0.62, 0.58, 0.60}, Rgb{1.04, 1.0, 0.92}, Smooth(0.08, 0.30, zone));
        tint = Mix(tint, Rgb{0.96, 0.86, 0.74}, Smooth(0.62, 0.72, zone));
        colour = p.ringColour * tint * (ring.shade * g * lit * p.brightness);
        return Clamp01(ring.alpha * g);
    };

    for (int py = y0; py <= y1; ++py) {
        for (int px = x0; px <= x1; ++px) {
            const Rgb behind = canvas.At(px, py);
            Rgb sum{};
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double X = (px + (sx + 0.5) / kSamples - p.cx) / p.radius;
                    const double Y = -(py + (sy + 0.5) / kSamples - p.cy) / p.radius;
                    const double u = X * f.cr + Y * f.sr;
                    const double v = -X * f.sr + Y * f.cr;
                    Rgb colour = behind;
                    // Ring plane: depth and in-plane coordinates.
                    const double zr = -v * f.ce / f.se;
                    const double b = -v / f.se;
                    const double rho = Sqrt(u * u + b * b);
                    Rgb ringC;
                    double ringA = 0;
                    if (rho > p.ringInner && rho < p.ringOuter) ringA = ringColour(u, v, zr, rho, Atan2(b, u), ringC);
                    const double r2 = u * u + v * v;
                    const bool onDisc = r2 < 1.0;
                    double zs = 0;
                    if (onDisc) zs = Sqrt(1.0 - r2);
                    // Off the disc the rings lie over the sky; on it they show
                    // only in front of the planet (below).
                    if (ringA > 0 && !onDisc) colour = Mix(colour, ringC, ringA);
                    if (onDisc) {
                        Rgb surface = [&] {
                            const double nx = u, ny = v, nz = zs;
                            const double lat = ny * f.ce + nz * f.se;   // sine of latitude
                            const double bands =
                                Noise(lat * 9.0, 0.3, p.seed + 3) * 0.6 + Noise(lat * 23.0, 4.1, p.seed + 5) * 0.4;
                            const double swirl =
                                Fractal(lat * 14.0 + 2.0 * Noise(nx * 3, nz * 3, p.seed), nx * 2.0, 3, p.seed + 9);
                            Rgb base = Mix(p.bandDark, p.bandLight, Clamp01(bands * 1.15 + swirl * 0.25 - 0.2));
                            // A few rust-coloured belts and a pale equatorial zone.
                            const double belt = Noise(lat * 5.0, 7.7, p.seed + 13);
                            base = Mix(base, Rgb{0.66, 0.34, 0.18}, Smooth(0.58, 0.80, belt) * 0.55);
                            base = Mix(base, Rgb{0.98, 0.90, 0.72}, Smooth(0.12, 0.0, lat < 0 ? -lat : lat) * 0.45);
                            // Pale polar hood, darker towards the poles.
                            base = Mix(base, Rgb{0.55, 0.58, 0.62}, Smooth(0.75, 0.98, lat < 0 ? -lat : lat) * 0.5);
                            const double nl = nx * f.lx + ny * f.ly + nz * f.lz;
                            double light = Smooth(-0.15, 0.55, nl) * (0.35 + 0.65 * Clamp01(nl));
                            // Limb darkening.
                            light *= 0.55 + 0.45 * Sqrt(nz);
                            // The rings' shadow: where the ray to the sun crosses them.
                            const double nN = ny * f.ce + nz * f.se;
                            const double lN = f.ly * f.ce + f.lz * f.se;
                            if (lN != 0) {
                                const double t = -nN / lN;
                                if (t > 0) {
                                    const double hx = nx + t * f.lx, hy = ny + t * f.ly, hz = nz + t * f.lz;
                                    const double hb = -hy * f.se + hz * f.ce;
                                    const double hr = Sqrt(hx * hx + hb * hb);
                                    light *= 1 - 0.75 * RingAt(p, hr).alpha;
                                }
                            }
                            // A thin dim glow on the night side's rim, from the lit rings.
                            const double rim = Smooth(0.35, 0.0, nz) * 0.10;
                            return base * (light * p.brightness) + Rgb{0.25, 0.18, 0.30} * rim;
                        }();
                        const double edge = Smooth(1.0, 0.985, r2);   // soft limb
                        colour = Mix(colour, surface, edge);
                        if (ringA > 0 && zr > zs) colour = Mix(colour, ringC, ringA);
                    }
                    sum = sum + colour;
                }
            }
            canvas.At(px, py) = sum * (1.0 / (kSamples * kSamples));
        }
    }
}

}   // namespace assets
