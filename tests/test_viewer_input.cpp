// Pointer and gamepad as the keyboard (hw/viewer_input.h): where the menu's
// rows are on any picture rectangle, what a tap and a gamepad send in each
// phase, how the bytes wait their turn, and whole shows on the recording host
// driven by taps and a pad alone, with the host's view of the phase checked
// against what the show did.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "assets/loaders.h"
#include "hw/window/sdl_keyqueue.h"
#include "hw/viewer_input.h"
#include "scenes/pointcloud.h"
#include "tests/capture_fixture.h"
#include "tests/fake_host.h"

namespace {

using viewer::Area;
using viewer::Phase;

// Where a Frame pixel's centre lands in a host's picture rectangle.
double HostX(const Area& a, double fx) { return a.x + (fx + 0.5) * a.w / FRAME_WIDTH; }
double HostY(const Area& a, double fy) { return a.y + (fy + 0.5) * a.h / FRAME_HEIGHT; }

TEST(ViewerInput, MenuRowsLandWhereTheyAreSeenOnEveryPicture) {
    // Picture rectangles as hosts have them: a window at its start size, a
    // wide window letterboxed, desktop fullscreen, a phone in portrait (the
    // picture the full width, fractional CSS pixels) and in landscape.
    const struct {
        const char* name;
        Area picture;
    } pictures[] = {
        {"window 960x720", {0, 0, 960, 720}},
        {"window 1280x720, bars left and right", {160, 0, 960, 720}},
        {"fullscreen 1920x1080", {240, 0, 1440, 1080}},
        {"phone portrait 390x844", {0, 275.75, 390, 292.5}},
        {"phone landscape 844x390", {162, 0, 520, 390}},
    };
    const struct {
        const char* name;
        int fx, fy;
        int row;
    } points[] = {
        {"the middle of \"Français\"", 110, 164, UPPER_ROW},
        {"the bright arrow", 190, 160, UPPER_ROW},
        {"the middle of \"English\"", 110, 188, LOWER_ROW},
        {"the dark arrow's last column", 207, 194, LOWER_ROW},
        {"the upper row's first line", 50, UPPER_ROW - 5, UPPER_ROW},
        {"just above it", 50, UPPER_ROW - 6, 0},
        {"the line between the rows", 100, 176, 0},
        {"the lower row's last line, the picture's bottom", 0, 199, LOWER_ROW},
        {"the title", 160, 60, 0},
        {"the key hints right of the arrows", 250, 164, 0},
        {"just right of a row", viewer::ROW_RIGHT, 164, 0},
    };
    for (const auto& p : pictures)
        for (const auto& c : points) {
            int fx = -1, fy = -1;
            ASSERT_TRUE(viewer::FramePoint(p.picture, HostX(p.picture, c.fx), HostY(p.picture, c.fy), fx, fy))
                << p.name << ", " << c.name;
            EXPECT_EQ(fx, c.fx) << p.name << ", " << c.name;
            EXPECT_EQ(fy, c.fy) << p.name << ", " << c.name;
            EXPECT_EQ(viewer::MenuRowAt(fx, fy), c.row) << p.name << ", " << c.name;
        }
    // In the bars, and exactly on the picture's far edges, is off the picture.
    const Area wide{160, 0, 960, 720};
    int fx = 0, fy = 0;
    EXPECT_FALSE(viewer::FramePoint(wide, 100, 500, fx, fy));
    EXPECT_FALSE(viewer::FramePoint(wide, 1120, 500, fx, fy));
    EXPECT_FALSE(viewer::FramePoint(wide, 500, 720, fx, fy));
    EXPECT_TRUE(viewer::FramePoint(wide, 160, 0, fx, fy));
    EXPECT_FALSE(viewer::FramePoint(Area{}, 0, 0, fx, fy));
}

// The bytes waiting in the tracker, each with the time it may leave.
std::vector<std::pair<int, double>> Waiting(const viewer::Tracker& tracker) {
    std::vector<std::pair<int, double>> bytes;
    for (int k = 0; k < tracker.outCount; ++k) {
        const auto& out = tracker.outbox[(tracker.outHead + k) % viewer::OUTBOX_CAPACITY];
        bytes.emplace_back(out.byte, out.notBefore);
    }
    return bytes;
}

TEST(ViewerInput, ATapSendsWhatThePhaseWants) {
    const Area picture{0, 0, 320, 200};   // one host unit a Frame pixel
    constexpr double T = 1000, LATER = T + viewer::CHOOSE_DELAY_MS;
    // clang-format off
    const struct {
        const char* name;
        Phase phase;
        int arrowRow;
        int sentUnread;   // a byte handed out that the show has not read, or -1
        int fx, fy;
        std::vector<std::pair<int, double>> bytes;
    } cases[] = {
        {"menu, the arrow's own row: Enter", Phase::Menu, UPPER_ROW, -1, 110, 164, {{0x1C, T}, {0x9C, T}}},
        {"menu, the other row: Down, then Enter a moment later", Phase::Menu, UPPER_ROW, -1, 110, 188,
         {{0x50, T}, {0xD0, T}, {0x1C, LATER}, {0x9C, LATER}}},
        {"menu, back up: Up, then Enter", Phase::Menu, LOWER_ROW, -1, 110, 164,
         {{0x48, T}, {0xC8, T}, {0x1C, LATER}, {0x9C, LATER}}},
        {"menu, outside every row", Phase::Menu, UPPER_ROW, -1, 160, 60, {}},
        {"menu, a choice not read yet", Phase::Menu, UPPER_ROW, 0x1C, 110, 188, {}},
        {"title or a model phase, anywhere: Up", Phase::Models, UPPER_ROW, -1, 5, 5, {{0x48, T}, {0xC8, T}}},
        {"the title, Enter's release still unread: Up all the same", Phase::Models, UPPER_ROW, 0x9C, 5, 5,
         {{0x48, T}, {0xC8, T}}},
        {"a model phase, a cut not read yet", Phase::Models, UPPER_ROW, 0x48, 5, 5, {}},
        {"final scene: a stray tap ends nothing", Phase::Final, UPPER_ROW, -1, 110, 164, {}},
        {"before the first present", Phase::Unknown, UPPER_ROW, -1, 110, 164, {}},
        {"after Esc was read", Phase::Ended, UPPER_ROW, -1, 110, 164, {}},
    };
    // clang-format on
    for (const auto& c : cases) {
        viewer::Tracker tracker;
        tracker.phase = c.phase;
        tracker.arrowRow = c.arrowRow;
        if (c.sentUnread >= 0) {
            tracker.sent = c.sentUnread;
            tracker.sentRead = false;
        }
        EXPECT_EQ(viewer::Tap(tracker, picture, c.fx + 0.5, c.fy + 0.5, T), !c.bytes.empty()) << c.name;
        EXPECT_EQ(Waiting(tracker), c.bytes) << c.name;
    }
    // Off the picture, nothing in any phase.
    viewer::Tracker tracker;
    tracker.phase = Phase::Models;
    EXPECT_FALSE(viewer::Tap(tracker, Area{160, 0, 960, 720}, 100, 300, T));
}

TEST(ViewerInput, EachByteWaitsForThePreviousToBeReadAndPresented) {
    viewer::Tracker tracker;
    viewer::OnPresent(tracker);   // the menu
    ASSERT_TRUE(viewer::Tap(tracker, Area{0, 0, 320, 200}, 110.5, 188.5, 0));
    const int P = -2;   // a present, in the list of steps below
    const struct {
        int read;   // a read giving this byte, or P
        double now;
        int pending;        // what Pending then gives
        double untilNext;   // and MsUntilPending after it
    } steps[] = {
        {P, 0, 0x50, -1},                                               // Down at once; the next waits for its read
        {0x50, 1, -1, -1},                                              // read, but not presented since
        {P, 2, 0xD0, -1},                                               // presented: its release
        {0xD0, 3, -1, -1},   {P, 4, -1, 146},                           // Enter waits for its moment
        {0xD0, 149, -1, 1},  {P, 150, 0x1C, -1}, {0x1C, 151, -1, -1},   // the menu ends at this read
        {0x1C, 152, -1, -1},                     // a second read with no present between: still waiting
        {P, 153, 0x9C, -1},  {P, 154, -1, -1},   // nothing left
    };
    int n = 0;
    for (const auto& step : steps) {
        if (step.read == P) viewer::OnPresent(tracker);
        else viewer::OnRead(tracker, step.read);
        EXPECT_EQ(viewer::Pending(tracker, step.now), step.pending) << "step " << n;
        EXPECT_EQ(viewer::Pending(tracker, step.now), -1) << "step " << n << ": one byte at a time";
        EXPECT_EQ(viewer::MsUntilPending(tracker, step.now), step.untilNext) << "step " << n;
        ++n;
    }
    EXPECT_EQ(tracker.phase, Phase::Models);
}

TEST(ViewerInput, GamepadHeldIsKeyHeld) {
    struct Step {
        viewer::Pad pad;
        Phase phase;
        std::vector<int> bytes;
    };
    viewer::Pad up, down, a, start, b, back, none;
    up.up = true;
    down.down = true;
    a.a = true;
    start.start = true;
    b.b = true;
    back.back = true;
    auto stick = [](double y) {
        viewer::Pad pad;
        pad.stickY = y;
        return pad;
    };
    auto both = [](viewer::Pad pad, double y) {
        pad.stickY = y;
        return pad;
    };
    const Phase M = Phase::Models, F = Phase::Final, N = Phase::Menu;
    // clang-format off
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"d-pad up, held, let go", {{up, M, {0x48}}, {up, M, {}}, {none, M, {0xC8}}}},
        {"d-pad down", {{down, N, {0x50}}, {none, N, {0xD0}}}},
        {"A and Start are Enter in any phase", {{a, N, {0x1C}}, {none, N, {0x9C}}, {start, F, {0x1C}}, {none, F, {0x9C}}}},
        {"the stick's dead zone, then past it, and its release below the press",
         {{stick(-0.49), M, {}}, {stick(-0.5), M, {0x48}}, {stick(-0.31), M, {}}, {stick(-0.3), M, {0xC8}},
          {stick(0.3), M, {}}, {stick(0.5), M, {0x50}}, {stick(0.0), M, {0xD0}}}},
        {"the stick thrown from up to down: the release first", {{stick(-1), M, {0x48}}, {stick(1), M, {0xC8, 0x50}}}},
        {"d-pad and stick up together are one key", {{both(up, -1), M, {0x48}}, {stick(-1), M, {}}, {none, M, {0xC8}}}},
        {"B and Back end the final scene", {{b, F, {0x01}}, {none, F, {0x81}}, {back, F, {0x01}}, {none, F, {0x81}}}},
        {"B elsewhere does nothing", {{b, N, {}}, {none, N, {}}, {back, M, {}}, {none, M, {}}}},
        {"B held from a model phase into the final scene does nothing until pressed again",
         {{b, M, {}}, {b, F, {}}, {none, F, {}}, {b, F, {0x01}}}},
        {"Esc held stays held after the phase moves on", {{b, F, {0x01}}, {b, Phase::Ended, {}}, {none, Phase::Ended, {0x81}}}},
    };
    // clang-format on
    for (const auto& c : cases) {
        viewer::PadHeld held;
        int n = 0;
        for (const Step& step : c.steps) {
            unsigned char out[viewer::PAD_MAX_BYTES];
            const int count = viewer::PadBytes(held, step.pad, step.phase, out);
            EXPECT_EQ(std::vector<int>(out, out + count), step.bytes) << c.name << ", step " << n++;
        }
    }
}

TEST(ViewerInput, TwoGamepadsHoldAKeyUntilBothLetGo) {
    viewer::Pad up, stickDown, none;
    up.up = true;
    stickDown.stickY = 0.8;
    viewer::Pad stickUpALittle;
    stickUpALittle.stickY = -0.2;
    const struct {
        const char* name;
        viewer::Pad first, second;
        std::vector<int> bytes;
    } steps[] = {
        {"the first presses Up", up, none, {0x48}},
        {"the second presses Up too: still one key", up, up, {}},
        {"the first lets go: the second holds it", none, up, {}},
        {"the second lets go: released", none, none, {0xC8}},
        {"the stick pushed further wins over one barely moved", stickUpALittle, stickDown, {0x50}},
        {"both at rest", none, none, {0xD0}},
    };
    viewer::PadHeld held;
    for (const auto& step : steps) {
        unsigned char out[viewer::PAD_MAX_BYTES];
        const int count = viewer::PadBytes(held, viewer::Together(step.first, step.second), Phase::Models, out);
        EXPECT_EQ(std::vector<int>(out, out + count), step.bytes) << step.name;
    }
}

// ---------------------------------------------------------------------------
// Whole shows on the recording host, by taps and a pad alone

// What the viewer does once the n-th present has happened.
struct Act {
    long present;
    enum { TAP, PAD } kind;
    int fx, fy;        // TAP: the Frame pixel
    viewer::Pad pad;   // PAD: the pad's state from now on
};

struct Viewer {
    std::vector<Act> acts;
    std::size_t next = 0;
    keyqueue::Queue queue;
    viewer::Tracker tracker;
    viewer::PadHeld held;
    std::map<Phase, long> presentsIn;   // presents by the phase the tracker gave
    std::vector<int> reads;
};
Viewer* current;

const Area WINDOW{160, 0, 960, 720};
// The test's clock: each present one retrace period later.
constexpr double MS_PER_PRESENT = 1000 / 70.086;

// What the tracker lets go, into the key queue, as a host does.
void Deliver(double now) {
    for (int byte; (byte = viewer::Pending(current->tracker, now)) >= 0;) keyqueue::Push(current->queue, byte);
}

void AfterPresent() {
    Viewer& v = *current;
    viewer::OnPresent(v.tracker);
    ++v.presentsIn[v.tracker.phase];
    const long present = static_cast<long>(fake::presents.size());
    const double now = present * MS_PER_PRESENT;
    for (; v.next < v.acts.size() && v.acts[v.next].present == present; ++v.next) {
        const Act& act = v.acts[v.next];
        if (act.kind == Act::TAP) viewer::Tap(v.tracker, WINDOW, HostX(WINDOW, act.fx), HostY(WINDOW, act.fy), now);
        else viewer::PadInput(v.tracker, v.held, act.pad, now);
    }
    Deliver(now);
}

int ReadKey() {
    Deliver(static_cast<double>(fake::presents.size()) * MS_PER_PRESENT);
    const int byte = keyqueue::Take(current->queue);
    viewer::OnRead(current->tracker, byte);
    current->reads.push_back(byte);
    return byte;
}

struct ViewerShowTest : ::testing::Test {
    std::string previous;
    ATOM molec2[MOLEC2_POINTS], molec3[MOLEC3_POINTS];
    void SetUp() override {
        // The show scales the models at its start; keep them for other tests.
        std::memcpy(molec2, MOLEC2, sizeof molec2);
        std::memcpy(molec3, MOLEC3, sizeof molec3);
        const std::string folder = fixture::MakeDataFolder("viewer");
        char here[4096];
        previous = getcwd(here, sizeof here);
        ASSERT_EQ(chdir(folder.c_str()), 0);
    }
    void TearDown() override {
        fake::Reset();
        std::memcpy(MOLEC2, molec2, sizeof molec2);
        std::memcpy(MOLEC3, molec3, sizeof molec3);
        ASSERT_EQ(chdir(previous.c_str()), 0);
    }
};

TEST_F(ViewerShowTest, TapsAndAPadAloneWatchTheWholeShow) {
    viewer::Pad dpadUp, bButton, aButton, none;
    dpadUp.up = true;
    bButton.b = true;
    aButton.a = true;
    const int ENGLISH_X = 110, ENGLISH_Y = 188, FRENCH_Y = 164;
    // clang-format off
    const struct {
        const char* name;
        std::vector<Act> acts;
        int textSize;
        long presents;
        std::map<Phase, long> presentsIn;
    } cases[] = {
        // The menu reads Down after present 1, its release after 2, and Enter
        // once its moment has come, after present 12; the clear is 13, the
        // title 14..313, the clear 314. Phase A reads Enter's release first
        // and calls once (315, 316); Up, sent after 315, is read after 316
        // by the end of phase A, by the start of phase B (no present
        // between: Up still) and by the final scene's first pass (317, 318).
        // Its release is read in the second pass (319, 320), B's Esc in the
        // third (321, 322).
        {"a tap on English, one in the title, a stray one in the final scene, B",
         {{1, Act::TAP, ENGLISH_X, ENGLISH_Y, {}},
          {100, Act::TAP, 5, 5, {}},
          {318, Act::TAP, ENGLISH_X, ENGLISH_Y, {}},
          {320, Act::PAD, 0, 0, bButton}},
         ENGLISH_TEXT_SIZE, 322, {{Phase::Menu, 12}, {Phase::Models, 304}, {Phase::Final, 4}, {Phase::Ended, 2}}},
        // A chooses French after present 1 (clear 2, title 3..302, clear
        // 303); phase A makes all its calls (304..903), phase B 49 of them
        // (904..1001) before it reads the Up of the double tap, which is
        // sent once. B in phase B does nothing; B in the final scene (its
        // passes 1002..1005: Up, then Up's release) ends it.
        {"A in the menu, B too early, a double tap in the second phase, then B",
         {{1, Act::PAD, 0, 0, aButton},
          {2, Act::PAD, 0, 0, none},
          {950, Act::PAD, 0, 0, bButton},
          {951, Act::PAD, 0, 0, none},
          {1000, Act::TAP, 5, 5, {}},
          {1001, Act::TAP, 5, 5, {}},
          {1005, Act::PAD, 0, 0, bButton}},
         FRENCH_TEXT_SIZE, 1007, {{Phase::Menu, 1}, {Phase::Models, 1000}, {Phase::Final, 4}, {Phase::Ended, 2}}},
        // A second tap on the other row before the show read the first
        // choice changes nothing. The d-pad's Up, held from the title, is
        // read as in the first case; let go with B pressed: Up's release
        // (319, 320), then Esc (321, 322).
        {"English, then French at once; the d-pad held from the title",
         {{1, Act::TAP, ENGLISH_X, ENGLISH_Y, {}},
          {1, Act::TAP, ENGLISH_X, FRENCH_Y, {}},
          {200, Act::PAD, 0, 0, dpadUp},
          {318, Act::PAD, 0, 0, bButton}},
         ENGLISH_TEXT_SIZE, 322, {{Phase::Menu, 12}, {Phase::Models, 304}, {Phase::Final, 4}, {Phase::Ended, 2}}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake::Reset();
        Viewer v;
        v.acts = c.acts;
        current = &v;
        fake::readKey = ReadKey;
        fake::afterPresent = AfterPresent;
        fake::stopAfterPresents = 5000;   // a show that misses its end
        char arg0[] = "intro", arg1[] = "x";
        char* argv[] = {arg0, arg1, nullptr};
        int status = -1;
        try {
            status = ShowMain(2, argv);
        } catch (const fake::ProgramEnded& ended) {
            ADD_FAILURE() << "the show did not end by itself; status " << ended.status;
        }
        EXPECT_EQ(status, 0);
        EXPECT_EQ(ATexteSize, c.textSize);
        EXPECT_EQ(static_cast<long>(fake::presents.size()), c.presents);
        EXPECT_EQ(v.presentsIn, c.presentsIn);
        EXPECT_EQ(v.tracker.phase, Phase::Ended);
        EXPECT_EQ(v.next, v.acts.size());
        std::memcpy(MOLEC2, molec2, sizeof molec2);
        std::memcpy(MOLEC3, molec3, sizeof molec3);
    }
}

}   // namespace
