// The pictures' common scenery: a night sky with faint nebula streaks, a
// star field, and a ringed planet lit from one side, with the rings' shadow
// on the planet and the planet's shadow on the rings.
//
// Animated pictures pass a loop phase (0..1). Everything that moves repeats
// exactly after one loop: the ring grain turns by whole periods of its own
// pattern, and the stars twinkle on the loop's cycle.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/assetgen/paint.h"

namespace assets {

struct SkyStyle {
    Rgb top{0.01, 0.02, 0.10};
    Rgb bottom{0.14, 0.05, 0.22};
    Rgb nebulaA{0.30, 0.10, 0.38};   // violet streaks
    Rgb nebulaB{0.06, 0.16, 0.36};   // blue streaks
    double nebula = 0.55;            // strength of the streaks
    double streakAngle = -0.42;      // radians, direction of the streaks
    std::uint32_t seed = 1;
};

void PaintSky(Canvas& canvas, const SkyStyle& style);

struct Star {
    double x, y;
    double brightness;   // 0..1
    Rgb tint;
    bool glint;     // a bright star with a cross of light
    double phase;   // twinkle phase, 0..1
};

// `count` stars spread over the canvas, a few of them bright.
std::vector<Star> MakeStars(int width, int height, int count, int bright, std::uint32_t seed);

// Paints the stars; `loop` (0..1) is the twinkle phase, `twinkle` its depth.
void PaintStars(Canvas& canvas, const std::vector<Star>& stars, double loop, double twinkle);

struct Planet {
    double cx = 160, cy = 100;                            // centre on screen, pixels
    double radius = 40;                                   // pixels
    double elevation = 0.36;                              // viewer above the ring plane, radians
    double roll = -0.2;                                   // turn of the whole system on screen, radians
    double ringInner = 1.28, ringOuter = 2.35;            // in planet radii
    double lightX = 0.75, lightY = 0.35, lightZ = 0.55;   // towards the sun
    double loop = 0;                                      // animation phase, 0..1
    double grainMotion = 0;                               // ring grain periods turned per loop (0: still)
    double grainDepth = 0.15;                             // how much the grain varies the rings
    double brightness = 1;                                // overall exposure
    Rgb bandLight{0.93, 0.78, 0.50};
    Rgb bandDark{0.62, 0.40, 0.22};
    Rgb ringColour{0.90, 0.76, 0.52};
    std::uint32_t seed = 7;
};

// Paints planet and rings over what the canvas holds, 4x4 samples a pixel.
void PaintPlanet(Canvas& canvas, const Planet& planet);

// True where the planet's disc covers the pixel (to keep stars off it).
bool CoversPlanet(const Planet& planet, double x, double y);

}   // namespace assets
