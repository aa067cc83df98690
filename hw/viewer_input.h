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
// The viewer's bytes wait in the tracker and leave one at a time:
//   Pending(tracker, nowMs)   the byte to push into the key queue now, or -1;
//                             call it until it gives -1 after every present,
//                             after every input and when a wait ends
//   MsUntilPending(tracker, nowMs)
//                             how long until a waiting byte's time comes, or
//                             -1 when none waits for a time (only for the
//                             show's next read and present); bounds a wait
// A byte leaves only once the show has read the one before it and presented
// since. So each key change the show sees falls between two presents, never
// between two reads with no present between them (the end of one model phase
// and the start of the next): a run replays in `intro-capture --keys`, whose
// key changes come at presents. It also makes a tap's release wait for its
// press to be seen. `nowMs` is any clock in milliseconds, the host's own.
//   Queue(tracker, byte, notBeforeMs)
//                             a byte of the host's own (its End button's Esc
//                             and release), to leave in turn with the rest
// At most OUTBOX_CAPACITY bytes wait (the title reads nothing for 4.3 s, so
// a pad pressed over and over there piles them up); past that a new byte is
// dropped.
//
// Pointer:
//   Tap(tracker, picture, x, y, nowMs)
//                             a press of a finger, a pen or the left mouse
//                             button at (x, y), in the same units as
//                             `picture`, the rectangle in which the host
//                             shows the 320x200 Frame (after its letterbox,
//                             4:3 shape or fullscreen). Queues its strokes;
//                             true if there were any. When a menu tap moves
//                             the arrow, its Enter waits CHOOSE_DELAY_MS so
//                             the viewer sees the arrow move first.
//   FramePoint(picture, x, y, fx, fy)
//                             the Frame pixel under (x, y); false outside
//                             the picture (in a bar).
//   MenuRowAt(fx, fy)         the menu row under a Frame pixel: UPPER_ROW,
//                             LOWER_ROW, or 0 for none. A row is the band
//                             of its arrow, widened by half the gap between
//                             the arrows, from the picture's left edge
//                             (where its language name is) to just right of
//                             the arrow; the title above and the key hints
//                             at the right are no row.
// A tap while a press of the viewer's is still on its way does nothing: a
// double tap cuts a phase once, a second tap in the menu cannot reach the
// title. A cut is the key's: Up read at the end of the first model phase is
// still the key at the second phase's first read, so a tap in the title or
// the first phase cuts both, as a press of Up does.
//
// Gamepad:
//   PadBytes(held, pad, phase, out)
//                             the bytes for the pad's state now, given what
//                             was sent before (`held`); call it on every
//                             change of the pad, or on every poll. Writes at
//                             most PAD_MAX_BYTES, releases before presses,
//                             and returns the count.
//   PadInput(tracker, held, pad, nowMs)
//                             the same, queued in the tracker.
//   Together(pad, pad)        two controllers' states as one, so that several
//                             plugged in share one `held`.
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
#include "show/show.h"

namespace viewer {

enum class Phase {
    Unknown,   // nothing presented yet
    Menu,      // the language menu
    Models,    // the title animation and the two model phases
    Final,     // the final scene, until its read of Esc
    Ended,     // Esc read: the last frames, then the end
};

constexpr int OUTBOX_CAPACITY = 64;

struct Tracker {
    Phase phase = Phase::Unknown;
    int arrowRow = UPPER_ROW;   // the bright arrow's row, as the show last drew it
    int modelPhase = 0;         // 0 or 1: the phase the next model read belongs to
    int callsMade = 0;          // frame procedure calls of that phase so far
    // The viewer's bytes not handed out yet, oldest first.
    struct Out {
        unsigned char byte;
        double notBefore;   // ms
    };
    Out outbox[OUTBOX_CAPACITY] = {};
    int outHead = 0, outCount = 0;
    int sent = -1;                // the byte handed out last
    bool sentRead = true;         // the show has read it
    bool presentedSince = true;   // and presented after that read
};

inline void OnPresent(Tracker& tracker) {
    if (tracker.phase == Phase::Unknown) tracker.phase = Phase::Menu;
    if (tracker.sentRead) tracker.presentedSince = true;
}

inline void OnRead(Tracker& tracker, int byte) {
    if (byte == tracker.sent) tracker.sentRead = true;
    switch (tracker.phase) {
    case Phase::Unknown:
    case Phase::Ended: return;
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

// ---- the viewer's bytes on their way

inline void Queue(Tracker& tracker, int byte, double notBefore) {
    if (tracker.outCount == OUTBOX_CAPACITY) return;
    tracker.outbox[(tracker.outHead + tracker.outCount++) % OUTBOX_CAPACITY] = {static_cast<unsigned char>(byte),
                                                                                notBefore};
}

// A press of the viewer's that the show has not read yet (releases do not
// count: the title reads nothing, and a release waiting there must not make
// a tap in it do nothing).
inline bool PressInFlight(const Tracker& tracker) {
    if (tracker.sent >= 0 && tracker.sent < SET1_RELEASE && !tracker.sentRead) return true;
    for (int k = 0; k < tracker.outCount; ++k)
        if (tracker.outbox[(tracker.outHead + k) % OUTBOX_CAPACITY].byte < SET1_RELEASE) return true;
    return false;
}

inline int Pending(Tracker& tracker, double nowMs) {
    if (tracker.outCount == 0 || !tracker.sentRead || !tracker.presentedSince) return -1;
    const Tracker::Out& out = tracker.outbox[tracker.outHead];
    if (nowMs < out.notBefore) return -1;
    tracker.outHead = (tracker.outHead + 1) % OUTBOX_CAPACITY;
    --tracker.outCount;
    tracker.sent = out.byte;
    tracker.sentRead = false;
    tracker.presentedSince = false;
    return out.byte;
}

inline double MsUntilPending(const Tracker& tracker, double nowMs) {
    if (tracker.outCount == 0 || !tracker.sentRead || !tracker.presentedSince) return -1;
    const double left = tracker.outbox[tracker.outHead].notBefore - nowMs;
    return left > 0 ? left : 0;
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

inline bool Tap(Tracker& tracker, const Area& picture, double x, double y, double nowMs) {
    int fx = 0, fy = 0;
    if (PressInFlight(tracker) || !FramePoint(picture, x, y, fx, fy)) return false;
    if (tracker.phase == Phase::Menu) {
        const int row = MenuRowAt(fx, fy);
        if (row == 0) return false;
        double enterAt = nowMs;
        if (row != tracker.arrowRow) {
            const int move = row == UPPER_ROW ? SCAN_UP : SCAN_DOWN;
            Queue(tracker, move, nowMs);
            Queue(tracker, move + SET1_RELEASE, nowMs);
            enterAt = nowMs + CHOOSE_DELAY_MS;
        }
        Queue(tracker, SCAN_ENTER, enterAt);
        Queue(tracker, SCAN_ENTER + SET1_RELEASE, enterAt);
        return true;
    }
    if (tracker.phase == Phase::Models) {
        Queue(tracker, SCAN_UP, nowMs);
        Queue(tracker, SCAN_UP + SET1_RELEASE, nowMs);
        return true;
    }
    return false;
}

// ---- gamepad

struct Pad {
    bool a = false, b = false, back = false, start = false;
    bool up = false, down = false;   // the d-pad
    double stickY = 0;               // left stick, -1 up .. 1 down
};

struct PadHeld {
    bool up = false, down = false, enter = false, esc = false;   // pressed and not yet released
    bool stickUp = false, stickDown = false;                     // the stick past its dead zone
    bool endButton = false;                                      // B or Back, at the last call
};

// Two controllers' states as one, for hosts with several plugged in: a button
// is down while it is down on either, and the stick is the one pushed further.
// Fed to PadBytes with one PadHeld for them all, a key goes up only when no
// controller holds it any more, as with several hands on one keyboard.
inline Pad Together(const Pad& x, const Pad& y) {
    Pad pad;
    pad.a = x.a || y.a;
    pad.b = x.b || y.b;
    pad.back = x.back || y.back;
    pad.start = x.start || y.start;
    pad.up = x.up || y.up;
    pad.down = x.down || y.down;
    pad.stickY = std::fabs(y.stickY) > std::fabs(x.stickY) ? y.stickY : x.stickY;
    return pad;
}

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

inline void PadInput(Tracker& tracker, PadHeld& held, const Pad& pad, double nowMs) {
    unsigned char bytes[PAD_MAX_BYTES];
    const int count = PadBytes(held, pad, tracker.phase, bytes);
    for (int k = 0; k < count; ++k) Queue(tracker, bytes[k], nowMs);
}

}   // namespace viewer
