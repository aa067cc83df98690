// Types, constants and the one global that the show's subsystems share.
#pragma once
#include <cstdint>

// The single-precision constant that stands for pi throughout the show.
constexpr float PI = 3.1415927f;

// One point of a model.
struct ATOM {
    std::int32_t X;
    std::int32_t Y;
    std::int32_t Z;
};

// Angle variable of the trig-table fill, then the second turning angle of the
// model phases, which starts from the 2*PI that the fill leaves in it.
extern float alpha;
