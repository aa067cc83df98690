// The twirl scene: fixed-point trig tables, the two twirl-field slots, the
// lens window and the final scene's frame procedure `balance`.
//
// Trig tables: coss[k], sinn[k] = cos, sin of k/128 of a half turn, times
// 32768, truncated; 0..255 is one turn, 256 closes it.
//
// Twirl field: decalage[column][row][slot] holds, for each pixel of the
// 100x100 window, the Frame-index offset to the background pixel that shows
// through it. Inside the circle of radius 50 around (50, 50) a pixel looks at
// the pixel at the same (truncated) distance, turned by a twist that is
// 125 x strength at the centre and falls with the square of the distance to
// the rim; outside it looks at itself (offset 0). A field is built a quarter
// (25 columns) at a time, so the scene can rebuild one slot over four frames
// while it shows the other.
//
// Arithmetic: every floating-point step is double precision, in the order
// written; only `alpha` is single precision. Integer conversions truncate.
// The build turns off fused multiply-add contraction so the results match.
//
// Tables of the field build: a point's radius and angle depend only on the
// point, and the turned angle is a whole number of 1/512 radian, so the first
// InitDec call (the start-up field fill) fills, once, the radius and angle of
// every window point and the cosine and sine of every whole angle a strength
// of -11..11 can reach. They hold the results of the very same calls on the
// very same arguments, so a field built from them is the one computed point by
// point, to the bit; a stronger twist, which the scene never uses, is computed
// point by point as before.
#include "scenes/twirl.h"

#include <cmath>
#include <cstring>

#include "hw/testa.h"
#include "scenes/scroller.h"

float alpha;
std::int32_t coss[257];
std::int32_t sinn[257];
std::int32_t decalage[100][100][2];
int decdes;
int alph;
int median;
int dir = 1;
int cptdec;

namespace {

constexpr int WINDOW = 100;   // the lens window is WINDOW x WINDOW pixels
constexpr int CENTRE = 50;    // circle centre, column and row, and radius

// Whole angles the field build can meet: the angles of the inside points
// (-794..2412) turned by a twist of at most 125 x 11 either way, 11 being the
// strongest twist the scene swings to.
constexpr int TABLED_STRENGTH = 11;
constexpr int MAX_TWIST = 125 * TABLED_STRENGTH;
constexpr int LOWEST_ANGLE = -794 - MAX_TWIST;
constexpr int HIGHEST_ANGLE = 2412 + MAX_TWIST;
constexpr int TURNED_ANGLES = HIGHEST_ANGLE - LOWEST_ANGLE + 1;

// One window point inside the circle, as the field build needs it.
struct InsidePoint {
    double radius;     // Rayon(i, j, 50)
    int rimDistance;   // 50 - radius
    int angleIndex;    // Angle(i, j) - LOWEST_ANGLE
};

bool fieldTablesFilled;
int insideFrom[WINDOW], insideTo[WINDOW];   // column i: rows insideFrom..insideTo - 1 are inside
InsidePoint insidePoint[WINDOW][WINDOW];    // [column][row], inside points only
double cosOfAngle[TURNED_ANGLES];           // cos(a * 0.001953125), a = LOWEST_ANGLE + index
double sinOfAngle[TURNED_ANGLES];

}   // namespace

void FillTrigTables() {
    for (int k = 0; k <= 256; ++k) {
        alpha = static_cast<float>(static_cast<double>(k) * static_cast<double>(PI) * 0.0078125);
        coss[k] = static_cast<std::int32_t>(std::cos(static_cast<double>(alpha)) * 32768.0);
        sinn[k] = static_cast<std::int32_t>(std::sin(static_cast<double>(alpha)) * 32768.0);
    }
}

int Rayon(int a, int b, int c) {
    const int d = (a - c) * (a - c) + (b - c) * (b - c);
    return static_cast<int>(std::sqrt(static_cast<double>(d)));
}

// Direction of (a, b) seen from the centre, clockwise on screen from the
// direction of increasing column, in whole 1/512 radian rounded down.
double Angle(int a, int b) {
    const int x = a - CENTRE;
    const int y = b - CENTRE;
    double theta;
    if (x != 0) {
        theta = std::atan(static_cast<double>(y) / static_cast<double>(x));
        if (x < 0) theta = static_cast<double>(PI) + theta;
    } else {
        theta = static_cast<double>(PI) * 0.5;   // the centre itself counts as pointing down
        if (y < 0) theta = static_cast<double>(PI) + theta;
    }
    return std::floor(theta * 512.0);
}

namespace {

// The inside rows of a column are one run, the circle being convex.
void FillFieldTables() {
    for (int i = 0; i < WINDOW; ++i) {
        insideFrom[i] = insideTo[i] = 0;
        for (int j = 0; j < WINDOW; ++j) {
            const int r = Rayon(i, j, CENTRE);
            if (r >= CENTRE) continue;
            if (insideTo[i] == 0) insideFrom[i] = j;
            insideTo[i] = j + 1;
            insidePoint[i][j] = {static_cast<double>(r), CENTRE - r, static_cast<int>(Angle(i, j)) - LOWEST_ANGLE};
        }
    }
    for (int k = 0; k < TURNED_ANGLES; ++k) {
        const double a = LOWEST_ANGLE + k;
        cosOfAngle[k] = std::cos(a * 0.001953125);
        sinOfAngle[k] = std::sin(a * 0.001953125);
    }
    fieldTablesFilled = true;
}

// The field build point by point, for a strength beyond the tables.
void InitDecPointByPoint(int par, int decpt, int first, int end) {
    for (int i = first; i < end; ++i) {
        for (int j = 0; j < WINDOW; ++j) {
            const int r = Rayon(i, j, CENTRE);
            if (r >= CENTRE) {
                decalage[i][j][decpt] = 0;
                continue;
            }
            const int t = ((CENTRE - r) * par * (CENTRE - r)) / 20;
            const double a = Angle(i, j) + t;
            const int x = static_cast<int>(std::cos(a * 0.001953125) * r + 50.0);
            const int y = static_cast<int>(std::sin(a * 0.001953125) * r + 50.0);
            decalage[i][j][decpt] = (y - j) * FRAME_WIDTH + (x - i);
        }
    }
}

}   // namespace

// For each point of the quarter: r = Rayon(i, j, 50); outside the circle the
// offset is 0; else a = Angle(i, j) + t with the twist
// t = ((50 - r) par (50 - r)) / 20, and the source is
// (cos(a / 512) r + 50, sin(a / 512) r + 50), truncated. For a strength of
// -11..11 (|t| <= 125 |par|) radius, angle, cosine and sine come from the
// tables (see the top of the file).
void InitDec(int par, int decpt, int etap) {
    if (!fieldTablesFilled) FillFieldTables();
    const int first = etap * 50 / 2;   // quarter etap: columns 25 etap .. 25 etap + 24
    const int end = (etap + 1) * 50 / 2;
    if (par < -TABLED_STRENGTH || par > TABLED_STRENGTH) {
        InitDecPointByPoint(par, decpt, first, end);
        return;
    }
    int twist[CENTRE + 1];   // t by the distance 50 - r from the rim
    for (int d = 0; d <= CENTRE; ++d) twist[d] = (d * par * d) / 20;
    for (int i = first; i < end; ++i) {
        std::int32_t(*column)[2] = decalage[i];
        const int from = insideFrom[i], to = insideTo[i];
        for (int j = 0; j < from; ++j) column[j][decpt] = 0;
        for (int j = from; j < to; ++j) {
            const InsidePoint& p = insidePoint[i][j];
            const int t = twist[p.rimDistance];
            const int x = static_cast<int>(cosOfAngle[p.angleIndex + t] * p.radius + 50.0);
            const int y = static_cast<int>(sinOfAngle[p.angleIndex + t] * p.radius + 50.0);
            column[j][decpt] = (y - j) * FRAME_WIDTH + (x - i);
        }
        for (int j = to; j < WINDOW; ++j) column[j][decpt] = 0;
    }
}

// The window's origin follows one parabola-shaped arc: the column term turns
// twice as fast as the row term. The window always samples the untouched
// background, so the twist never accumulates from frame to frame.
// Each window pixel d = (Y + j) 320 + X + i gets picbuf[d + decalage[i][j]],
// two neighbouring columns at a time, stored together.
void Animate(unsigned char* scr) {
    const int X = coss[(2 * alph) & 255] / 500 + 110;
    const int Y = sinn[alph] / 700 + 50;
    const int shown = 1 - decdes;
    const int origin = Y * FRAME_WIDTH + X;
    for (int i = 0; i < WINDOW; i += 2) {
        const unsigned char* const from = picbuf + origin + i;
        unsigned char* const to = scr + origin + i;
        const std::int32_t(*const left)[2] = decalage[i];
        const std::int32_t(*const right)[2] = decalage[i + 1];
        for (int j = 0; j < WINDOW; ++j) {
            const int row = j * FRAME_WIDTH;
            const unsigned char pair[2] = {from[row + left[j][shown]], from[row + 1 + right[j][shown]]};
            std::memcpy(to + row, pair, 2);
        }
    }
    alph = (alph + 1) & 255;
}

namespace {

// One step of the swinging strength: move median by dir, or count a pause
// down toward the direction that follows it. Limits are tested after the
// move, so the strength swings between 11 and -11.
void StrengthStep() {
    if (dir == 1 || dir == -1) {
        median += dir;
        if (median > 10) dir = -20;
        if (median < -10) dir = 20;
    } else if (dir > 0) {
        --dir;
    } else {
        ++dir;
    }
}

}   // namespace

// Two frames. Each frame builds one quarter of the slot not shown; after the
// fourth quarter (tested in the second frame only) the slots swap and the
// strength steps, so the finished slot is shown from that frame on.
void balance() {
    S_VBL();
    InitDec(median, decdes, cptdec);
    ++cptdec;
    Animate(scr1);
    Afftexte(scr1, scrlpos, tictac);
    COPY1();
    SETBG2();

    S_VBL();
    InitDec(median, decdes, cptdec);
    ++cptdec;
    if (cptdec > 3) {
        cptdec = 0;
        decdes = 1 - decdes;
        StrengthStep();
    }
    Animate(scr2);
    Afftexte(scr2, scrlpos, tictac);
    COPY2();
    SETBG1();
}
