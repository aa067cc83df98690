// The point-cloud scene: two built-in models turned over the background.
//
// ScaleModels   once at start-up: every coordinate of MOLEC2 and MOLEC3 becomes
//               v / 2.5 truncated, so that one unit is one pixel. Scaling twice
//               would shrink the models again.
// Rotate        turns n points of a model by b in the X-Y plane, then by c in
//               the X-Z plane, into MOLEC1. Every call starts from the model at
//               rest, so rounding never builds up between frames.
// DesMol        draws n turned points into a Frame: X to the right, Z up, the
//               origin at the frame centre plus (x, y); Y (depth) sets the colour.
// FillCircle    one pixel of colour depth + 64, held to 0..127.
// balance1/2    one call of a model phase: two frames, each after a retrace,
//               drawn into scr1 and then scr2 while the other is refilled.
//
// The rounding of Rotate is part of its result and is kept exactly: products
// and sums are formed in double; the new X goes through float before it is
// truncated, the new Y and Z are truncated straight from double. The build
// forbids contracting a*b+c into one fused operation, which would change it.
#include "scenes/pointcloud.h"

#include <cmath>
#include <cstdint>

#include "hw/testa.h"

ATOM MOLEC1[MOLEC3_POINTS];
float beta;

static void ScaleModel(ATOM* model, int count) {
    for (int n = 0; n < count; ++n) {
        model[n].X = static_cast<std::int32_t>(model[n].X / 2.5);
        model[n].Y = static_cast<std::int32_t>(model[n].Y / 2.5);
        model[n].Z = static_cast<std::int32_t>(model[n].Z / 2.5);
    }
}

void ScaleModels() {
    ScaleModel(MOLEC2, MOLEC2_POINTS);
    ScaleModel(MOLEC3, MOLEC3_POINTS);
}

void Rotate(const ATOM* a, float b, float c, int l) {
    const float co = static_cast<float>(std::cos(static_cast<double>(b)));
    const float si = static_cast<float>(std::sin(static_cast<double>(b)));
    const float cu = static_cast<float>(std::cos(static_cast<double>(c)));
    const float su = static_cast<float>(std::sin(static_cast<double>(c)));
    for (int n = 0; n < l; ++n) {
        const double x = a[n].X;
        const double y = a[n].Y;
        const double z = a[n].Z;
        float d = static_cast<float>(x * co - y * si);
        MOLEC1[n].Y = static_cast<std::int32_t>(y * co + x * si);
        const std::int32_t x1 = static_cast<std::int32_t>(d);
        d = static_cast<float>(x1 * static_cast<double>(cu) - z * su);
        MOLEC1[n].Z = static_cast<std::int32_t>(z * cu + x1 * static_cast<double>(su));
        MOLEC1[n].X = static_cast<std::int32_t>(d);
    }
}

void DesMol(unsigned char* scr, const ATOM* a, int x, int y, int l) {
    for (int n = 0; n < l; ++n) FillCircle(scr, a[n].X + x + 160, 100 - a[n].Z - y, a[n].Y);
}

void FillCircle(unsigned char* scr, int cx, int cy, int cz) {
    int coul = cz + 64;
    if (coul > 127) coul = 127;
    if (coul < 0) coul = 0;
    // The built-in models never leave the frame; a point that would is dropped.
    if (cx < 0 || cx >= FRAME_WIDTH || cy < 0 || cy >= FRAME_HEIGHT) return;
    scr[cy * FRAME_WIDTH + cx] = static_cast<unsigned char>(coul);
}

// One step of both angles. A single float addition rounds exactly as the sum
// formed in double and stored in float would. Past 2*PI an angle restarts at
// exactly 0, dropping the excess; an angle equal to the limit stays.
static void StepAngles() {
    alpha += 0.01f;
    if (alpha > PI * 2) alpha = 0;
    beta += 0.03f;
    if (beta > PI * 2) beta = 0;
}

// The two frames of one call, shared by both phases.
static void TwoFrames(const ATOM* model, int count) {
    S_VBL();
    StepAngles();
    Rotate(model, beta, alpha, count);
    DesMol(scr1, MOLEC1, 0, 0, count);
    COPY1();
    SETBG2();
    S_VBL();
    StepAngles();
    Rotate(model, beta, alpha, count);
    DesMol(scr2, MOLEC1, 0, 0, count);
    COPY2();
    SETBG1();
}

void balance1() { TwoFrames(MOLEC2, MOLEC2_POINTS); }
void balance2() { TwoFrames(MOLEC3, MOLEC3_POINTS); }
