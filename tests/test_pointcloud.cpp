// The point-cloud scene: the stored models and their scaling, the exact
// rounding of Rotate, the depth-shaded drawing, the turning angles, the frame
// procedures on the recording host, and both phases as intro-capture records
// them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "hw/testa.h"
#include "scenes/pointcloud.h"
#include "tests/capture_fixture.h"
#include "tests/fake_host.h"

// The model lists once more, exactly as stored and never scaled: the data
// files are plain array definitions, so they can be compiled again in here.
namespace stored {
#include "data/molec2.cpp"
#include "data/molec3.cpp"
}   // namespace stored

static bool operator==(const ATOM& a, const ATOM& b) { return a.X == b.X && a.Y == b.Y && a.Z == b.Z; }
static void PrintTo(const ATOM& a, std::ostream* out) { *out << "(" << a.X << ", " << a.Y << ", " << a.Z << ")"; }

namespace {

using Frame = std::vector<unsigned char>;

// The models as the show holds them after its one start-up scaling. Another
// test in this program may have scaled them already, and scaling twice would
// shrink them, so only models still at their stored values are scaled.
void UseScaledModels() {
    if (MOLEC3[0].X == 227) ScaleModels();
    ASSERT_EQ(MOLEC3[0].X, 90) << "the models were scaled more than once";
}

double Distance(const ATOM& p) { return std::sqrt(double(p.X) * p.X + double(p.Y) * p.Y + double(p.Z) * p.Z); }

// ---------------------------------------------------------------------------
// The models

TEST(PointCloudModels, ScalingIsTwoFifthsTruncatedTowardZero) {
    UseScaledModels();
    struct Case {
        int entry;
        ATOM before, after;
    };
    const Case second[] = {
        {0, {227, 0, 0}, {90, 0, 0}},    {1, {220, -12, 0}, {88, -4, 0}},   // -12 gives -4, not -5
        {2, {220, -12, 5}, {88, -4, 2}}, {113, {39, 0, 0}, {15, 0, 0}},
        {114, {0, 0, 227}, {0, 0, 90}},  {115, {12, 0, 220}, {4, 0, 88}},
    };
    for (const auto& c : second) {
        EXPECT_EQ(stored::MOLEC3[c.entry], c.before) << "entry " << c.entry;
        EXPECT_EQ(MOLEC3[c.entry], c.after) << "entry " << c.entry;
    }
    EXPECT_EQ(stored::MOLEC2[0], (ATOM{-39, -123, 90}));
    EXPECT_EQ(MOLEC2[0], (ATOM{-15, -49, 36}));
    // Every coordinate: v / 2.5 in double, truncated, is 2v / 5 in integers.
    for (int n = 0; n < MOLEC2_POINTS; ++n) {
        const ATOM& s = stored::MOLEC2[n];
        ASSERT_EQ(MOLEC2[n], (ATOM{s.X * 2 / 5, s.Y * 2 / 5, s.Z * 2 / 5})) << "MOLEC2 entry " << n;
    }
    for (int n = 0; n < MOLEC3_POINTS; ++n) {
        const ATOM& s = stored::MOLEC3[n];
        ASSERT_EQ(MOLEC3[n], (ATOM{s.X * 2 / 5, s.Y * 2 / 5, s.Z * 2 / 5})) << "MOLEC3 entry " << n;
    }
}

TEST(PointCloudModels, BoundsBeforeAndAfterScaling) {
    UseScaledModels();
    struct Bounds {
        int x0, x1, y0, y1, z0, z1;
        double farthest;   // to one decimal
    };
    auto measure = [](const ATOM* m, int count) {
        Bounds b{m[0].X, m[0].X, m[0].Y, m[0].Y, m[0].Z, m[0].Z, 0};
        for (int n = 0; n < count; ++n) {
            b.x0 = std::min(b.x0, m[n].X), b.x1 = std::max(b.x1, m[n].X);
            b.y0 = std::min(b.y0, m[n].Y), b.y1 = std::max(b.y1, m[n].Y);
            b.z0 = std::min(b.z0, m[n].Z), b.z1 = std::max(b.z1, m[n].Z);
            b.farthest = std::max(b.farthest, Distance(m[n]));
        }
        return b;
    };
    struct Case {
        const char* name;
        const ATOM* model;
        int count;
        Bounds want;
    };
    const Case cases[] = {
        {"MOLEC2 before", stored::MOLEC2, MOLEC2_POINTS, {-158, 218, -159, 155, 0, 114, 237.8}},
        {"MOLEC2 after", MOLEC2, MOLEC2_POINTS, {-63, 87, -63, 62, 0, 45, 94.9}},
        {"MOLEC3 before", stored::MOLEC3, MOLEC3_POINTS, {-227, 227, -227, 227, -227, 227, 227}},
        {"MOLEC3 after", MOLEC3, MOLEC3_POINTS, {-90, 90, -90, 90, -90, 90, 90}},
    };
    for (const auto& c : cases) {
        const Bounds got = measure(c.model, c.count);
        EXPECT_EQ(got.x0, c.want.x0) << c.name;
        EXPECT_EQ(got.x1, c.want.x1) << c.name;
        EXPECT_EQ(got.y0, c.want.y0) << c.name;
        EXPECT_EQ(got.y1, c.want.y1) << c.name;
        EXPECT_EQ(got.z0, c.want.z0) << c.name;
        EXPECT_EQ(got.z1, c.want.z1) << c.name;
        EXPECT_NEAR(got.farthest, c.want.farthest, 0.05) << c.name;
    }
}

TEST(PointCloudModels, SecondModelIsSixLobesOfSevenRings) {
    struct Ring {
        int h, a0, a1, b1, a2;
    };
    const Ring rings[7] = {{220, 12, 12, 5, 9},  {200, 25, 24, 10, 18}, {169, 38, 35, 15, 27}, {133, 47, 44, 18, 33},
                           {97, 49, 45, 19, 35}, {66, 41, 38, 16, 29},  {46, 24, 22, 9, 17}};
    using Turn = ATOM (*)(int h, int u, int v);
    // clang-format off
    const Turn lobes[6] = {
        [](int h, int u, int v) { return ATOM{h, u, v}; },     // +X
        [](int h, int u, int v) { return ATOM{-u, -v, h}; },   // +Z
        [](int h, int u, int v) { return ATOM{-u, -h, v}; },   // -Y
        [](int h, int u, int v) { return ATOM{-h, u, v}; },    // -X
        [](int h, int u, int v) { return ATOM{-u, -v, -h}; },  // -Z
        [](int h, int u, int v) { return ATOM{-u, h, v}; },    // +Y
    };
    // clang-format on
    for (int lobe = 0; lobe < 6; ++lobe) {
        const ATOM* stored = stored::MOLEC3 + 114 * lobe;
        EXPECT_EQ(stored[0], lobes[lobe](227, 0, 0)) << "tip of lobe " << lobe;
        for (int r = 0; r < 7; ++r) {
            const Ring& g = rings[r];
            // Sixteen points from -u, passing +v first.
            const int uv[16][2] = {{-g.a0, 0}, {-g.a1, g.b1},  {-g.a2, g.a2},  {-g.b1, g.a1},
                                   {0, g.a0},  {g.b1, g.a1},   {g.a2, g.a2},   {g.a1, g.b1},
                                   {g.a0, 0},  {g.a1, -g.b1},  {g.a2, -g.a2},  {g.b1, -g.a1},
                                   {0, -g.a0}, {-g.b1, -g.a1}, {-g.a2, -g.a2}, {-g.a1, -g.b1}};
            for (int k = 0; k < 16; ++k)
                EXPECT_EQ(stored[1 + 16 * r + k], lobes[lobe](g.h, uv[k][0], uv[k][1]))
                    << "lobe " << lobe << " ring " << r + 1 << " point " << k;
        }
        EXPECT_EQ(stored[113], lobes[lobe](39, 0, 0)) << "base of lobe " << lobe;
    }
}

// The five outlines of the first model, before scaling.
struct Outline {
    int first, count;
    int x0, x1, y0, y1, z0, z1;
    ATOM firstPoint, lastPoint;
};
const Outline OUTLINES[5] = {
    {0, 134, -158, 15, -159, -16, 31, 108, {-39, -123, 90}, {-33, -120, 90}},
    {134, 94, 27, 218, -100, 11, 31, 114, {138, -74, 114}, {129, -78, 113}},
    {228, 27, 110, 161, -62, -28, 68, 97, {125, -62, 97}, {131, -60, 96}},
    {255, 109, -89, 85, 21, 155, 0, 29, {65, 44, 20}, {66, 40, 21}},
    {364, 36, -33, 15, 49, 98, 4, 15, {-12, 69, 9}, {-9, 67, 10}},
};

TEST(PointCloudModels, FirstModelIsFiveClosedOutlines) {
    const ATOM* m = stored::MOLEC2;
    for (int o = 0; o < 5; ++o) {
        const Outline& line = OUTLINES[o];
        const ATOM* p = m + line.first;
        int x0 = p[0].X, x1 = p[0].X, y0 = p[0].Y, y1 = p[0].Y, z0 = p[0].Z, z1 = p[0].Z;
        for (int n = 0; n < line.count; ++n) {
            x0 = std::min(x0, p[n].X), x1 = std::max(x1, p[n].X);
            y0 = std::min(y0, p[n].Y), y1 = std::max(y1, p[n].Y);
            z0 = std::min(z0, p[n].Z), z1 = std::max(z1, p[n].Z);
        }
        EXPECT_EQ((std::vector<int>{x0, x1, y0, y1, z0, z1}),
                  (std::vector<int>{line.x0, line.x1, line.y0, line.y1, line.z0, line.z1}))
            << "outline " << o + 1;
        EXPECT_EQ(p[0], line.firstPoint) << "outline " << o + 1;
        EXPECT_EQ(p[line.count - 1], line.lastPoint) << "outline " << o + 1;
        // Traced one point after another, 1 to about 10 units apart, and closed.
        for (int n = 0; n + 1 < line.count; ++n) {
            const double step = Distance(ATOM{p[n + 1].X - p[n].X, p[n + 1].Y - p[n].Y, p[n + 1].Z - p[n].Z});
            EXPECT_TRUE(step >= 1 && step <= 10) << "outline " << o + 1 << " step " << n << ": " << step;
        }
        const ATOM& last = p[line.count - 1];
        const double closing = Distance(ATOM{last.X - p[0].X, last.Y - p[0].Y, last.Z - p[0].Z});
        EXPECT_TRUE(closing >= 3.5 && closing <= 10) << "outline " << o + 1 << " closes over " << closing;
    }
    EXPECT_EQ(m[1], (ATOM{-45, -125, 89}));
    EXPECT_EQ(m[2], (ATOM{-49, -126, 89}));
    EXPECT_EQ(m[150], (ATOM{217, -21, 95}));
    for (int n = 0; n < MOLEC2_POINTS; ++n)
        if (n != 150) {
            EXPECT_LT(Distance(m[n]), Distance(m[150])) << "entry " << n << " is as far as entry 150";
        }
}

// Even-odd test of a point against an outline seen along Z.
bool InsideSeenAlongZ(const ATOM& q, const ATOM* outline, int count) {
    bool inside = false;
    for (int i = 0, j = count - 1; i < count; j = i++) {
        const ATOM &a = outline[i], &b = outline[j];
        if ((a.Y > q.Y) != (b.Y > q.Y) && q.X < a.X + double(b.X - a.X) * (q.Y - a.Y) / (b.Y - a.Y)) inside = !inside;
    }
    return inside;
}

// Smallest half-spread in Z of the points about a plane of this tilt, over
// all the directions it may rise in.
double FlatnessAboutTilt(const ATOM* points, int count, double tiltDegrees) {
    const double pi = std::acos(-1.0);
    const double gradient = std::tan(tiltDegrees * pi / 180);
    double best = 1e9;
    for (int tenth = 0; tenth < 3600; tenth += 5) {
        const double a = gradient * std::cos(tenth * pi / 1800), b = gradient * std::sin(tenth * pi / 1800);
        double lo = 1e9, hi = -1e9;
        for (int n = 0; n < count; ++n) {
            const double r = points[n].Z - a * points[n].X - b * points[n].Y;
            lo = std::min(lo, r), hi = std::max(hi, r);
        }
        best = std::min(best, (hi - lo) / 2);
    }
    return best;
}

TEST(PointCloudModels, FirstModelCountersAndPlanes) {
    const ATOM* m = stored::MOLEC2;
    for (auto [outer, counter] : {std::pair{1, 2}, std::pair{3, 4}})
        for (int n = 0; n < OUTLINES[counter].count; ++n)
            EXPECT_TRUE(
                InsideSeenAlongZ(m[OUTLINES[counter].first + n], m + OUTLINES[outer].first, OUTLINES[outer].count))
                << "outline " << counter + 1 << " point " << n << " lies outside outline " << outer + 1;
    EXPECT_LE(FlatnessAboutTilt(m, 255, 32), 11) << "the first three outlines";
    EXPECT_LE(FlatnessAboutTilt(m + 255, 145, 11), 7) << "the last two outlines";
}

// ---------------------------------------------------------------------------
// Rotate

TEST(PointCloudRotate, TellingCases) {
    struct Case {
        ATOM in;
        float b, c;
        ATOM out;
    };
    const Case cases[] = {
        {{90, 0, 0}, 0.03f, 0, {89, 2, 0}},   // +X turns toward +Y
        {{-15, -49, 36}, 0.03f, 0, {-13, -49, 36}},
        {{90, 0, 0}, 0.06f, 0.01f, {88, 5, 0}},   // then toward +Z
        {{-15, -49, 36}, 0.06f, 0.01f, {-12, -49, 35}},
        // Both sums are 10.9999997 in double: X passes through float and
        // becomes 11, Y is truncated from double and becomes 10.
        {{17, -7, 53}, 1.3199992f, 0, {11, 14, 53}},
        {{7, 17, 53}, 1.3199992f, 0, {-14, 10, 53}},
        // Sums within 1e-7 of 2, in either turn: products formed in float
        // would round them onto 2.
        {{-1, -75, 0}, 0.04f, 0, {1, -74, 0}},
        {{-75, 1, 0}, 0.04f, 0, {-74, -1, 0}},
        {{-75, 0, 1}, 0, 0.04f, {-74, 0, -1}},
        {{-1, 0, -75}, 0, 0.04f, {1, 0, -74}},
    };
    for (const auto& c : cases) {
        Rotate(&c.in, c.b, c.c, 1);
        EXPECT_EQ(MOLEC1[0], c.out) << "b " << c.b << " c " << c.c;
    }
}

TEST(PointCloudRotate, ZeroAnglesCopyTheScaledModel) {
    UseScaledModels();
    for (auto [model, count] : {std::pair{MOLEC2, MOLEC2_POINTS}, std::pair{MOLEC3, MOLEC3_POINTS}}) {
        Rotate(model, 0, 0, count);
        for (int n = 0; n < count; ++n) ASSERT_EQ(MOLEC1[n], model[n]) << "entry " << n;
    }
}

TEST(PointCloudRotate, WritesExactlyTheCountGiven) {
    UseScaledModels();
    const ATOM mark{1234, 5678, 9012};
    for (auto& p : MOLEC1) p = mark;
    Rotate(MOLEC3, 1.0f, 2.0f, 0);
    for (const auto& p : MOLEC1) ASSERT_EQ(p, mark);
    Rotate(MOLEC3, 1.0f, 2.0f, 3);
    EXPECT_NE(MOLEC1[2], mark);
    EXPECT_EQ(MOLEC1[3], mark);
}

// ---------------------------------------------------------------------------
// DesMol and FillCircle

TEST(PointCloudDraw, DesMolPlacesThePointAndShadesItByDepth) {
    struct Case {
        int x, y, column, row;
    };
    const ATOM turned{-13, -49, 36};
    for (const Case c : {Case{0, 0, 147, 64}, Case{5, 7, 152, 57}}) {   // offsets: right and up
        Frame frame(FRAME_BYTES, 200);
        DesMol(frame.data(), &turned, c.x, c.y, 1);
        Frame want(FRAME_BYTES, 200);
        want[c.row * FRAME_WIDTH + c.column] = 15;
        EXPECT_TRUE(frame == want) << "offsets " << c.x << ", " << c.y;
    }
    Frame frame(FRAME_BYTES, 200);
    DesMol(frame.data(), &turned, 0, 0, 0);
    EXPECT_TRUE(frame == Frame(FRAME_BYTES, 200)) << "no points, no pixels";
}

TEST(PointCloudDraw, ColourIsDepthPlus64HeldTo0Through127) {
    const int cases[][2] = {{-90, 0},  {-65, 0},  {-64, 0},  {-63, 1}, {0, 64},
                            {62, 126}, {63, 127}, {64, 127}, {90, 127}};
    for (const auto& [depth, colour] : cases) {
        Frame frame(FRAME_BYTES, 200);
        FillCircle(frame.data(), 10, 20, depth);
        EXPECT_EQ(frame[20 * FRAME_WIDTH + 10], colour) << "depth " << depth;
    }
}

TEST(PointCloudDraw, TheLaterPointOnAPixelWins) {
    for (const auto& [nearFirst, colour] : {std::pair{true, 14}, std::pair{false, 114}}) {
        const ATOM pair[2] = {{4, nearFirst ? 50 : -50, 9}, {4, nearFirst ? -50 : 50, 9}};
        Frame frame(FRAME_BYTES, 200);
        DesMol(frame.data(), pair, 0, 0, 2);
        EXPECT_EQ(frame[91 * FRAME_WIDTH + 164], colour);
    }
}

TEST(PointCloudDraw, PointsOffTheFrameAreDropped) {
    // The corners are drawn; one step past any edge draws nothing anywhere.
    const ATOM points[] = {{-160, 0, 100}, {159, 0, -99}, {-161, 0, 0}, {160, 0, 0}, {0, 0, 101}, {0, 0, -100}};
    Frame frame(FRAME_BYTES, 200);
    DesMol(frame.data(), points, 0, 0, 6);
    Frame want(FRAME_BYTES, 200);
    want[0] = 64;
    want[FRAME_BYTES - 1] = 64;
    EXPECT_TRUE(frame == want);
}

// ---------------------------------------------------------------------------
// The turning angles and the frame procedures, on the recording host

void StartPhase(float a, float b) {
    fake::Reset();
    alpha = a;
    beta = b;
}

TEST(PointCloudAngles, StepsWrapToExactlyZero) {
    UseScaledModels();
    // beta: 6.270012 after 209 steps, 0 on the 210th (not the 0.0168 left over).
    StartPhase(0, 0.03f);   // one step already taken
    for (int call = 0; call < 104; ++call) balance1();
    EXPECT_FLOAT_EQ(beta, 6.270012f);
    balance1();
    EXPECT_EQ(beta, 0.03f) << "step 210 restarts at 0, step 211 adds 0.03";
    // alpha: 6.280049 after 628 steps, 0 on the 629th.
    StartPhase(0, 0);
    for (int call = 0; call < 314; ++call) balance1();
    EXPECT_FLOAT_EQ(alpha, 6.280049f);
    balance1();
    EXPECT_EQ(alpha, 0.01f);
    // An angle landing exactly on the limit stays there for that frame.
    float onLimit = PI * 2 - 0.01f;
    while (onLimit + 0.01f > PI * 2) onLimit = std::nextafter(onLimit, 0.0f);
    while (onLimit + 0.01f < PI * 2) onLimit = std::nextafter(onLimit, 7.0f);
    ASSERT_EQ(onLimit + 0.01f, PI * 2);
    StartPhase(onLimit, 0);
    balance1();
    EXPECT_EQ(alpha, 0.0f) << "2*PI on the first frame, wrapped on the second";
}

TEST(PointCloudAngles, OverBothPhases) {
    UseScaledModels();
    StartPhase(PI * 2, 0);   // as the trig-table fill leaves alpha
    balance1();
    EXPECT_EQ(alpha, 0.01f) << "the first step wraps 2*PI to 0";
    EXPECT_EQ(beta, 0.06f);
    for (int call = 2; call <= 300; ++call) {
        balance1();
        if (call == 105 || call == 210) {
            EXPECT_EQ(beta, 0.0f) << "beta wraps on frame " << 2 * call;
        }
    }
    EXPECT_FLOAT_EQ(alpha, 5.990042f);
    EXPECT_FLOAT_EQ(beta, 5.400006f);
    // Phase B goes on from there; both angles wrap on its 30th frame.
    fake::presents.clear();
    fake::keepFrames = true;
    for (int call = 1; call <= 15; ++call) balance2();
    EXPECT_EQ(alpha, 0.0f);
    EXPECT_EQ(beta, 0.0f);
    ASSERT_EQ(fake::presents.size(), 30u);
    Rotate(MOLEC3, 6.270012f, 6.280049f, MOLEC3_POINTS);
    Frame frame29(picbuf, picbuf + FRAME_BYTES);
    DesMol(frame29.data(), MOLEC1, 0, 0, MOLEC3_POINTS);
    EXPECT_TRUE(fake::presents[28].frame == frame29) << "frame 29 turned by 6.270012 and 6.280049";
    Frame atRest(picbuf, picbuf + FRAME_BYTES);
    DesMol(atRest.data(), MOLEC3, 0, 0, MOLEC3_POINTS);
    EXPECT_TRUE(fake::presents[29].frame == atRest) << "frame 30 shows the model unturned";
}

// The frame a phase shows: the model turned by (b, c) over a background.
Frame Expected(const ATOM* model, int count, float b, float c, const unsigned char* background) {
    Frame frame(background, background + FRAME_BYTES);
    Rotate(model, b, c, count);
    DesMol(frame.data(), MOLEC1, 0, 0, count);
    return frame;
}

TEST(PointCloudPhases, EachCallShowsTwoFramesAndRefillsTheOtherBuffer) {
    UseScaledModels();
    struct Case {
        const char* name;
        void (*call)();
        const ATOM* model;
        int count;
    };
    for (const Case& c :
         {Case{"balance1", balance1, MOLEC2, MOLEC2_POINTS}, Case{"balance2", balance2, MOLEC3, MOLEC3_POINTS}}) {
        // As after the clear that follows the title: scr1 all 0, scr2 the last title picture.
        for (int k = 0; k < FRAME_BYTES; ++k) picbuf[k] = static_cast<unsigned char>(128 + (k * 7) % 128);
        std::memset(scr1, 0, FRAME_BYTES);
        std::memset(scr2, 0xEE, FRAME_BYTES);
        const Frame cleared(FRAME_BYTES, 0);
        StartPhase(PI * 2, 0);
        fake::keepFrames = true;
        c.call();
        c.call();
        EXPECT_EQ(fake::calls,
                  (std::vector<std::string>{"S_VBL", "COPY1", "S_VBL", "COPY2", "S_VBL", "COPY1", "S_VBL", "COPY2"}))
            << c.name;
        ASSERT_EQ(fake::presents.size(), 4u) << c.name;
        float b3 = 0.03f;
        b3 += 0.03f;
        b3 += 0.03f;
        const Frame want[4] = {
            Expected(c.model, c.count, 0.03f, 0.0f, cleared.data()), Expected(c.model, c.count, 0.06f, 0.01f, picbuf),
            Expected(c.model, c.count, b3, 0.02f, picbuf), Expected(c.model, c.count, b3 + 0.03f, 0.03f, picbuf)};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(fake::presents[k].retraces, k + 1) << c.name;
            EXPECT_TRUE(fake::presents[k].frame == want[k]) << c.name << " frame " << k + 1;
        }
        EXPECT_TRUE(std::memcmp(scr1, picbuf, FRAME_BYTES) == 0) << c.name << ": scr1 holds the background again";
        EXPECT_TRUE(std::memcmp(scr2, fake::presents[3].frame.data(), FRAME_BYTES) == 0) << c.name;
    }
}

// ---------------------------------------------------------------------------
// The phases as intro-capture records them. With Enter at the start the menu
// presents once, the clear is present 2, the title presents 3..302, the clear
// after it present 303: phase A's first frame is present 304.

constexpr long FIRST_OF_A = 304;

struct Angles {
    float alpha, beta;
};
// The angles of each phase frame, stepped from 2*PI and 0 as the show starts them.
std::vector<Angles> PhaseAngles(int frames) {
    std::vector<Angles> out;
    float a = PI * 2, b = 0;
    for (int k = 0; k < frames; ++k) {
        a += 0.01f;
        if (a > PI * 2) a = 0;
        b += 0.03f;
        if (b > PI * 2) b = 0;
        out.push_back({a, b});
    }
    return out;
}

// What phase frame k (from 0: phase A's first) shows, with the fixture's background.
Frame PhaseFrame(const std::vector<Angles>& angles, int k) {
    static const Frame cleared(FRAME_BYTES, 0);
    static Frame background;
    if (background.empty()) {
        background.resize(FRAME_BYTES);
        for (int y = 0; y < FRAME_HEIGHT; ++y)
            for (int x = 0; x < FRAME_WIDTH; ++x) background[y * FRAME_WIDTH + x] = fixture::FondPixel(x, y);
    }
    const bool phaseA = k < 600;
    return Expected(phaseA ? MOLEC2 : MOLEC3, phaseA ? MOLEC2_POINTS : MOLEC3_POINTS, angles[k].beta, angles[k].alpha,
                    k == 0 ? cleared.data() : background.data());
}

TEST(PointCloudCapture, BothPhasesRunTheirFullLength) {
    UseScaledModels();
    const auto folder = fixture::MakeDataFolder("pointcloud_full");
    const auto run = fixture::RunCapture(folder, "0 0x1C\n", "--from 303 --frames 1504");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.frames.size(), 1202u);
    for (long k = 303; k <= 1504; ++k)
        ASSERT_EQ(run.frames[k - 303], std::make_pair(k, k - 3)) << "one retrace before each present from 304 on";
    const auto angles = PhaseAngles(1201);
    int wrong = 0;
    for (int k = 0; k < 1200 && wrong < 3; ++k) {
        const auto png = fixture::ReadPng(fixture::FramePath(run, FIRST_OF_A + k));
        if (png.pixels != PhaseFrame(angles, k)) {
            ++wrong;
            ADD_FAILURE() << "phase " << (k < 600 ? "A frame " : "B frame ") << k % 600 + 1 << " (present "
                          << FIRST_OF_A + k << ")";
        }
    }
    // Present 1504 belongs to the final scene, not to a 601st frame of phase B.
    EXPECT_NE(fixture::ReadPng(fixture::FramePath(run, 1504)).pixels, PhaseFrame(angles, 1200));
    const auto first = fixture::ReadPng(fixture::FramePath(run, FIRST_OF_A));
    const auto fond = fixture::FondPalette();
    for (int n = 0; n < 768; ++n) ASSERT_EQ(first.palette[n], fixture::Widen(fond[n])) << "the background's palette";
}

TEST(PointCloudCapture, OnlyUpEndsAPhase) {
    UseScaledModels();
    struct Case {
        const char* keys;
        int callsA, callsB;
        long presents;   // in the whole run; the final scene adds two per read
        const char* why;
    };
    const Case cases[] = {
        {"0 0x1C\n403 0x48\n404 0x01\n", 50, 0, 407, "Up during phase A ends it, and still held skips phase B"},
        {"0 0x1C\n1003 0x48\n1004 0x01\n", 300, 50, 1007, "Up during phase B ends it"},
        {"0 0x1C\n2 0x48\n304 0x01\n", 0, 0, 307, "Up held since the title skips both phases"},
        {"0 0x1C\n403 0xC8\n1503 0x01\n", 300, 300, 1505, "Up's release code ends nothing"},
        {"0 0x1C\n404 0x01\n", 300, 300, 1505, "Esc ends no phase"},
    };
    const auto angles = PhaseAngles(1200);
    for (const auto& c : cases) {
        const long lastOfA = 303 + 2L * c.callsA, lastOfB = lastOfA + 2L * c.callsB;
        const auto folder = fixture::MakeDataFolder("pointcloud_keys");
        const auto run = fixture::RunCapture(folder, c.keys, "--from " + std::to_string(std::max(lastOfA, 304L)));
        ASSERT_EQ(run.status, 0) << c.why << ": " << run.err;
        ASSERT_FALSE(run.frames.empty()) << c.why;
        EXPECT_EQ(run.frames.back().first, c.presents) << c.why;
        EXPECT_EQ(run.out, "Bye !\n") << c.why;
        if (c.callsA > 0) {
            EXPECT_TRUE(fixture::ReadPng(fixture::FramePath(run, lastOfA)).pixels ==
                        PhaseFrame(angles, 2 * c.callsA - 1))
                << c.why << ": the last frame of phase A";
        }
        if (c.callsB > 0) {
            EXPECT_TRUE(fixture::ReadPng(fixture::FramePath(run, lastOfB)).pixels ==
                        PhaseFrame(angles, 600 + 2 * c.callsB - 1))
                << c.why << ": the last frame of phase B";
        }
    }
}

}   // namespace
