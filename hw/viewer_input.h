// Pointer and gamepad as the keyboard: what a viewer does with a finger, a
// mouse or a gamepad, turned into the scan code set 1 bytes a keyboard would
// have sent for the same wish, for every host to push into its key queue. The
// show reads nothing new, so a run driven this way replays in
// `intro-capture --keys` frame for frame. Pure: no window, no browser.
//
// What becomes what:
//
//   viewer does                                 when               show reads
//   taps / clicks the "Français" or "English"   menu               Up or Down if the arrow
//     row                                                          is elsewhere, then Enter
//   taps / clicks the picture                   title, models      Up (cuts the phase)
//   gamepad B, Back / Select, the host's End    final scene        Esc
//   gamepad d-pad or left stick up / down       always             Up / Down, held while held
//   gamepad A or Start                          always             Enter, held while held
//
// Every stroke is a press (the make code) and later its release (make code +
// 0x80).
//
// Where the show is: a Tracker follows the show from what the host sees it
// do, with no help from the show itself.
//   OnPresent(tracker)        every present (COPY1, COPY2)
//   OnRead(tracker, byte)     every LASTKEY, with the byte it returned
// The show presents first in its language menu, so the first present starts
// the Menu phase. The menu reads once per pass; Up and Down read there put
// the bright arrow on the upper or the lower row, Enter ends the menu. Then
// come the title animation, which reads nothing, and the two model phases:
// each reads once per pass and ends at the read of Up or at the read after
// its MODEL_PHASE_CALLS calls, whatever that read gives. The read that ends
// the second phase starts the final scene, which reads once per pass and
// ends after the pass that read Esc. So the reads alone say exactly where the
// show is, what the next read belongs to, and where the arrow is.
//
// Pointer:
//   Tap(tracker, picture, x, y)   a press of a finger, a pen or the left mouse
//                                 button at (x, y), in the same units as
//                                 `picture`, the rectangle in which the host
//                                 shows the 320x200 Frame (after its
//                                 letterbox, 4:3 shape or fullscreen).
//                                 Returns the strokes to send, at most two:
//                                 when a menu tap moves the arrow, send the
//                                 second (Enter) CHOOSE_DELAY_MS after the
//                                 first so the viewer sees the arrow move.
//   FramePoint(picture, x, y, fx, fy)
//                                 the Frame pixel under (x, y); false outside
//                                 the picture (in a bar).
//   MenuRowAt(fx, fy)             the menu row under a Frame pixel: UPPER_ROW,
//                                 LOWER_ROW, or 0 for none. A row is the band
//                                 of its arrow, widened by half the gap
//                                 between the arrows, from the picture's left
//                                 edge (where its language name is) to just
//                                 right of the arrow; the title above and the
//                                 key hints at the right are no row.
// A tap that chooses, or that cuts a phase, is sent once: taps after it do
// nothing until the show has read its byte (a double tap cuts one phase, not
// two, and a second tap in the menu cannot reach the title).
//
// Gamepad:
//   PadBytes(held, pad, phase, out)
//                                 the bytes for the pad's state now, given
//                                 what was sent before (`held`); call it on
//                                 every change of the pad, or on every poll.
//                                 Writes at most PAD_MAX_BYTES, releases
//                                 before presses, and returns the count.
// Pad.stickY is the left stick's vertical axis from -1 (up) to 1 (down). The
// stick counts as pushed from STICK_PRESS and as let go below STICK_RELEASE,
// so a stick resting near its dead zone's edge does not chatter; d-pad and
// stick of one direction are one key. B and Back give Esc only when pressed
// during the final scene; a press held from before does not end it.
#pragma once

#include <cmath>

#include "assets/file_layout.h"
#include "hw/set1_keys.h"
#include "hw/testa.h"
#include "show/testc.h"

namespace viewer {

enum class Phase {
    Unknown,   // nothing presented yet
    Menu,      // the language menu
    Models,    // the title animation and the two model phases
    Final,     // the final scene, until its read of Esc
    Ended,     // Esc read: the last frames, then the end
};

struct Tracker {
    Phase phase = Phase::Unknown;
    int arrowRow = UPPER_ROW;   // the bright arrow's row, as the show last drew it
    int modelPhase = 0;         // 0 or 1: the phase the next model read belongs to
    int callsMade = 0;          // frame procedure calls of that phase so far
    int awaited = 0;            // the byte a tap sent that the show has not read yet, or 0
};

inline void OnPresent(Tracker& tracker) {
    if (tracker.phase == Phase::Unknown) tracker.phase = Phase::Menu;
}

inline void OnRead(Tracker& tracker, int byte) {
    if (byte == tracker.awaited) tracker.awaited = 0;
    switch (tracker.phase) {
    case Phase::Unknown:
    case Phase::Ended:
        return;
    case Phase::Menu:
        if (byte == SCAN_UP) tracker.arrowRow = UPPER_ROW;
        if (byte == SCAN_DOWN) tracker.arrowRow = LOWER_ROW;
        if (byte == SCAN_ENTER) tracker.phase = Phase::Models;
        return;
    case Phase::Models:
        if (byte != SCAN_UP && tracker.callsMade < MODEL_PHASE_CALLS) {
            ++tracker.callsMade;
            return;
        }
        tracker.callsMade = 0;
        if (++tracker.modelPhase == 2) tracker.phase = Phase::Final;
        return;
    case Phase::Final:
        if (byte == SCAN_ESC) tracker.phase = Phase::Ended;
        return;
    }
}

// ---- pointer

struct Area {
    double x = 0, y = 0, w = 0, h = 0;
};

constexpr int CHOOSE_DELAY_MS = 150;

// Half the gap between the two arrows, added round each arrow's band.
constexpr int ROW_MARGIN = (LOWER_ROW - UPPER_ROW - ARROW_HEIGHT) / 2;   // 5
constexpr int ROW_RIGHT = ARROW_COLUMN + ARROW_WIDTH + ROW_MARGIN;       // first column past a row

inline bool FramePoint(const Area& picture, double x, double y, int& fx, int& fy) {
    if (picture.w <= 0 || picture.h <= 0) return false;
    const double u = std::floor((x - picture.x) * FRAME_WIDTH / picture.w);
    const double v = std::floor((y - picture.y) * FRAME_HEIGHT / picture.h);
    if (u < 0 || v < 0 || u >= FRAME_WIDTH || v >= FRAME_HEIGHT) return false;
    fx = static_cast<int>(u);
    fy = static_cast<int>(v);
    return true;
}

inline int MenuRowAt(int fx, int fy) {
    if (fx < 0 || fx >= ROW_RIGHT) return 0;
    for (int row : {UPPER_ROW, LOWER_ROW})
        if (fy >= row - ROW_MARGIN && fy < row + ARROW_HEIGHT + ROW_MARGIN) return row;
    return 0;
}

struct Strokes {
    int count = 0;
    int make[2] = {};   // make codes in order, each sent as press then release
};

inline Strokes Tap(Tracker& tracker, const Area& picture, double x, double y) {
    Strokes strokes;
    int fx = 0, fy = 0;
    if (tracker.awaited != 0 || !FramePoint(picture, x, y, fx, fy)) return strokes;
    if (tracker.phase == Phase::Menu) {
        const int row = MenuRowAt(fx, fy);
        if (row == 0) return strokes;
        if (row != tracker.arrowRow) strokes.make[strokes.count++] = row == UPPER_ROW ? SCAN_UP : SCAN_DOWN;
        strokes.make[strokes.count++] = SCAN_ENTER;
        tracker.awaited = SCAN_ENTER;
    } else if (tracker.phase == Phase::Models) {
        strokes.make[strokes.count++] = SCAN_UP;
        tracker.awaited = SCAN_UP;
    }
    return strokes;
}

// ---- gamepad

struct Pad {
    bool a = false, b = false, back = false, start = false;
    bool up = false, down = false;   // the d-pad
    double stickY = 0;               // left stick, -1 up .. 1 down
};

struct PadHeld {
    bool up = false, down = false, enter = false, esc = false;   // pressed and not yet released
    bool stickUp = false, stickDown = false;                      // the stick past its dead zone
    bool endButton = false;                                       // B or Back, at the last call
};

constexpr double STICK_PRESS = 0.5;
constexpr double STICK_RELEASE = 0.3;
constexpr int PAD_MAX_BYTES = 8;

inline int PadBytes(PadHeld& held, const Pad& pad, Phase phase, unsigned char* out) {
    held.stickUp = held.stickUp ? pad.stickY < -STICK_RELEASE : pad.stickY <= -STICK_PRESS;
    held.stickDown = held.stickDown ? pad.stickY > STICK_RELEASE : pad.stickY >= STICK_PRESS;
    const bool endButton = pad.b || pad.back;
    const bool wanted[4] = {
        pad.up || held.stickUp,
        pad.down || held.stickDown,
        pad.a || pad.start,
        endButton && (held.esc || (!held.endButton && phase == Phase::Final)),
    };
    held.endButton = endButton;
    bool* const sent[4] = {&held.up, &held.down, &held.enter, &held.esc};
    constexpr int makes[4] = {SCAN_UP, SCAN_DOWN, SCAN_ENTER, SCAN_ESC};
    int count = 0;
    for (bool pressing : {false, true})
        for (int k = 0; k < 4; ++k)
            if (wanted[k] != *sent[k] && wanted[k] == pressing) {
                *sent[k] = pressing;
                out[count++] = static_cast<unsigned char>(pressing ? makes[k] : makes[k] + SET1_RELEASE);
            }
    return count;
}

}  // namespace viewer
