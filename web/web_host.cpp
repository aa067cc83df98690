// The page's host: the platform operations of hw/testa.h on a canvas of a web
// page, for the show compiled to WebAssembly (build/web/, see web/).
//
//   Runs on     a browser's page, as WebAssembly (emscripten, one thread, ASYNCIFY)
//   Lacks       a command interpreter (the music lines drive the page's player) and
//               files other than the data bundle's
//   Depends on  web/page/host.js (Module.page), hw/retrace_clock.h, hw/set1_keys.h,
//               hw/viewer_input.h, hw/frame_hash.h, hw/module_settings.h, show/show.h
//   Proven by   tests/web.cmake (whole shows in Chromium, traced and replayed through
//               intro-capture; the player against the desktop's), tests/web_app.cmake
//
// The program runs on the page's one thread. Every wait suspends it
// (emscripten's ASYNCIFY) and hands the thread back to the browser, which
// then draws, plays and takes in keys; the page's script (web/page/)
// provides the `page` object that the calls below reach.
//
// Screen. SETMODE(0x13) shows the page's 320x200 canvas, black; the page
// scales it to a 4:3 box with crisp pixels. COPY1/COPY2 turn the Frame into
// RGBA through the colour table, each six-bit component c widened to
// (c << 2) | (c >> 4), and put it on the canvas. SETPAL re-presents the Frame
// on screen so that it takes the new colours at once. SETMODE(0x03) hides the
// canvas: the page's text area, which shows the standard output, is the text
// screen.
//
// Retrace and idle presents: the pacing rule of hw/retrace_clock.h
// (RetracePacing), on the page's clock, counted from the moment the canvas
// was first shown: performance.now(), less the time the tab spent hidden
// (the page stops that clock and the music together). Timers, not animation
// frames, wake S_VBL: those come at the monitor's rate, or not at all in a
// tab that is not drawn. An idle present waits until the next period starts
// or a key event comes, which also hands the thread back to the browser.
//
// Keyboard. The page turns keydown and keyup into set-1 bytes with the
// shared table (hw/set1_keys.h), given to it at start, and queues them.
// They come into force only as a present completes, so that LASTKEY changes
// between presents exactly as a key script of intro-capture describes. A
// release waits for the next present while the press it follows has not
// been read by LASTKEY: a short tap is never lost.
//
// Touch, mouse and gamepad. The page (web/controls.js) calls the exports
// below with a pointer's position and the picture's rectangle on the page,
// with the gamepads' state, and when its End button is pressed. The shared
// mapping (hw/viewer_input.h) turns these into the bytes a keyboard would
// send for the same wish, following where the show is from its presents and
// reads. The mapping lets them go one at a time, each once the show has read
// the one before and presented since (looked at after every present and
// every input, which in every phase come at least once a retrace period);
// they then join the keyboard's bytes in the page's queue, and so come into
// force exactly as keys do, and a trace replays. The page learns where the
// show is ("menu", "models", "final") to show its hints and End button.
//
// Commands. There is no command interpreter in a page: RunCommand turns the
// music start and stop lines into starting and stopping the page's player
// (with the render settings of hw/module_settings.h) and runs nothing else.
//
// Ending. EndProgram stops the player and ends the program with its status,
// which the page shows beside the standard output.
//
// Tracing (page address ?trace): the page keeps one line per present,
// "P present hash ms" (hw/frame_hash.h over the Frame and the widened colour
// table), per retrace wait, "V period ms", and per change of what LASTKEY
// returns, "K present byte"; the browser tests replay it through
// intro-capture.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hw/frame_hash.h"
#include "hw/module_settings.h"
#include "hw/retrace_clock.h"
#include "hw/set1_keys.h"
#include "hw/testa.h"
#include "hw/viewer_input.h"
#include "show/show.h"

// The page's side: web/page/ sets Module.page before the program starts.
// The JavaScript in them is left as it is written.
// clang-format off
EM_JS(double, PageNow, (), { return Module.page.now(); });
// A wait suspends the program (PageWait is one of ASYNCIFY's imports) until
// the page's promise settles; then the program runs on inside wakeUp. When
// it ends there, emscripten unwinds its exit as an ExitStatus thrown out of
// wakeUp, and an abort (which the page has been told of through onAbort) as
// its error: both are the program's end, not a fault of the page, and are
// caught here so that no engine reports them as uncaught.
EM_JS(void, PageWait, (double until, int keyEnds), {
    Asyncify.handleSleep((wakeUp) => {
        Module.page.wait(until, keyEnds !== 0).then(() => {
            try {
                wakeUp();
            } catch (error) {
                if (!(error instanceof ExitStatus) && !ABORT) throw error;
            }
        });
    });
});
EM_JS(int, PageNextKey, (), { return Module.page.nextKey(); });
EM_JS(void, PageKey, (const char* code, int make), { Module.page.key(UTF8ToString(code), make); });
EM_JS(void, PageShow, (const unsigned char* rgba), { Module.page.show(HEAPU8.subarray(rgba, rgba + 256000)); });
EM_JS(void, PageMode, (int mode), { Module.page.mode(mode); });
EM_JS(void, PageMusic, (int start, int separation, int interpolation),
      { Module.page.music(start !== 0, separation, interpolation); });
EM_JS(void, PagePush, (int byte), { Module.page.push(byte); });
EM_JS(void, PagePhase, (const char* name), { Module.page.phase(UTF8ToString(name)); });
EM_JS(int, PageTracing, (), { return Module.page.tracing ? 1 : 0; });
EM_JS(void, PageTrace, (const char* line), { Module.page.trace(UTF8ToString(line)); });
// clang-format on

namespace {

unsigned char shown[FRAME_BYTES];       // the Frame on screen
unsigned char widened[PALETTE_BYTES];   // the colour table, components widened to eight bits
std::uint32_t colours[256];             // widened as RGBA in memory order
std::uint32_t rgba[FRAME_BYTES];        // what the canvas takes
bool canvasOpen;
bool stale = true;   // the canvas lags shown or colours

double clockStart;      // start of retrace period 0, in page milliseconds
RetracePacing pacing;   // S_VBL's periods and the idle presents

int lastKey;         // what LASTKEY returns
int heldByte = -1;   // taken from the page, not yet in force
bool pressUnread;    // lastKey is a press LASTKEY has not returned yet
int lastKeyReturned;
long presents;
bool tracing;

viewer::Tracker where;     // where the show is, for the viewer's touch and gamepad
viewer::PadHeld padHeld;   // what the gamepads hold down, as bytes sent
viewer::Phase toldPhase = viewer::Phase::Unknown;

double PeriodStart(long long n) { return clockStart + static_cast<double>(RetraceStartNs(n)) / 1e6; }

// The period that holds moment t.
long long PeriodAt(double t) {
    if (t <= clockStart) return 0;
    long long n = RetracePeriodAt(static_cast<std::int64_t>((t - clockStart) * 1e6));
    // The nanoseconds were rounded down from the page's milliseconds; keep
    // the answer true of t itself.
    while (n > 0 && PeriodStart(n) > t) --n;
    while (PeriodStart(n + 1) <= t) ++n;
    return n;
}

void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Trace(const char* format, ...) {
    char line[96];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    PageTrace(line);
}

// Takes a colour table of six-bit components.
void BuildColours(const unsigned char* palette) {
    for (int k = 0; k < PALETTE_BYTES; ++k) widened[k] = WidenComponent(palette[k]);
    for (int n = 0; n < 256; ++n)
        colours[n] = static_cast<std::uint32_t>(widened[3 * n]) | static_cast<std::uint32_t>(widened[3 * n + 1]) << 8 |
                     static_cast<std::uint32_t>(widened[3 * n + 2]) << 16 | 0xFF000000u;
    stale = true;
}

void Render() {
    for (int k = 0; k < FRAME_BYTES; ++k) rgba[k] = colours[shown[k]];
    PageShow(reinterpret_cast<const unsigned char*>(rgba));
    stale = false;
}

// Brings the queued key bytes into force, holding a release back while the
// press before it is unread.
void TakeKeys() {
    for (;;) {
        if (heldByte < 0) heldByte = PageNextKey();
        if (heldByte < 0) return;
        if (heldByte >= SET1_RELEASE && pressUnread) return;
        lastKey = heldByte;
        pressUnread = heldByte < SET1_RELEASE;
        heldByte = -1;
    }
}

// Tells the page where the show is, when that has changed.
void TellPhase() {
    if (where.phase == toldPhase) return;
    toldPhase = where.phase;
    switch (toldPhase) {
    case viewer::Phase::Unknown: PagePhase("unknown"); break;
    case viewer::Phase::Menu: PagePhase("menu"); break;
    case viewer::Phase::Models: PagePhase("models"); break;
    case viewer::Phase::Final: PagePhase("final"); break;
    case viewer::Phase::Ended: PagePhase("ended"); break;
    }
}

// Hands the page's queue what the mapping lets go now: one byte at a time,
// each once the show has read the one before and presented since.
void DeliverViewerBytes() {
    for (int byte; (byte = viewer::Pending(where, PageNow())) >= 0;) PagePush(byte);
}

void Present(const unsigned char* frame) {
    const bool same = !stale && std::memcmp(frame, shown, FRAME_BYTES) == 0;
    if (pacing.IdlePresent(same)) {
        PageWait(PeriodStart(PeriodAt(PageNow()) + 1), 1);
    } else {
        if (!same) std::memcpy(shown, frame, FRAME_BYTES);
        if (canvasOpen) Render();
    }
    ++presents;
    viewer::OnPresent(where);
    DeliverViewerBytes();
    TellPhase();
    if (tracing)
        Trace("P %ld %016llx %.3f", presents, static_cast<unsigned long long>(FrameHash(frame, widened)), PageNow());
    TakeKeys();
}

void OpenCanvas() {
    canvasOpen = true;
    PageMode(0x13);
    clockStart = PageNow();
    pacing.lastPeriod = 0;
}

// The table of key bytes, handed to the page once.
void GiveKeyTable() {
#define WEB_HOST_KEY(sdl, code, make) \
    if (code != nullptr) PageKey(code, make);
    SET1_KEYS(WEB_HOST_KEY)
#undef WEB_HOST_KEY
    PageKey("Pause", SET1_PAUSE_LAST_BYTE);
}

}   // namespace

void COPY1() { Present(scr1); }
void COPY2() { Present(scr2); }

void S_VBL() {
    if (!canvasOpen) return;
    const long long next = pacing.NextPeriod(PeriodAt(PageNow()));
    PageWait(PeriodStart(next), 0);
    pacing.Returned(next);
    if (tracing) Trace("V %lld %.3f", next, PageNow());
}

void SETPAL(const unsigned char* palette) {
    BuildColours(palette);
    if (canvasOpen) Render();
}

void SETMODE(int mode) {
    if (mode == 0x13) {
        // Index 0 everywhere, and the default colour table, whose entry 0 is
        // black (the other entries are never seen before a palette is loaded).
        static const unsigned char defaultTable[PALETTE_BYTES] = {};
        std::memset(shown, 0, FRAME_BYTES);
        BuildColours(defaultTable);
        if (!canvasOpen) OpenCanvas();
        Render();
    } else {
        canvasOpen = false;
        PageMode(0x03);
    }
}

int LASTKEY() {
    pressUnread = false;
    if (tracing && lastKey != lastKeyReturned) Trace("K %ld %d", presents, lastKey);
    lastKeyReturned = lastKey;
    viewer::OnRead(where, lastKey);
    TellPhase();
    return lastKey;
}

// What the page calls (web/controls.js).
extern "C" {

// A finger, a pen or the left mouse button went down at (x, y) on the page,
// where the picture fills the rectangle (left, top, width, height).
EMSCRIPTEN_KEEPALIVE void WebPointer(double x, double y, double left, double top, double width, double height) {
    if (viewer::Tap(where, viewer::Area{left, top, width, height}, x, y, PageNow())) DeliverViewerBytes();
}

// The gamepads' state: the buttons as bits (A, B, Back, Start, d-pad up,
// d-pad down from bit 0 on) and the left stick's vertical axis.
EMSCRIPTEN_KEEPALIVE void WebGamepad(int buttons, double stickY) {
    viewer::Pad pad;
    pad.a = (buttons & 1) != 0;
    pad.b = (buttons & 2) != 0;
    pad.back = (buttons & 4) != 0;
    pad.start = (buttons & 8) != 0;
    pad.up = (buttons & 16) != 0;
    pad.down = (buttons & 32) != 0;
    pad.stickY = stickY;
    viewer::PadInput(where, padHeld, pad, PageNow());
    DeliverViewerBytes();
}

// The page's End button: the viewer's Esc, in the final scene only.
EMSCRIPTEN_KEEPALIVE void WebEndButton() {
    if (where.phase != viewer::Phase::Final) return;
    viewer::Queue(where, SCAN_ESC, PageNow());
    viewer::Queue(where, SCAN_ESC + SET1_RELEASE, PageNow());
    DeliverViewerBytes();
}

}   // extern "C"

int RunCommand(const char* line) {
    std::fflush(stdout);
    if (std::strcmp(line, MUSIC_START) == 0) {
        PageMusic(1, MUSIC_STEREO_SEPARATION_PERCENT, MUSIC_INTERPOLATION_TAPS);
        return 0;
    }
    if (std::strcmp(line, MUSIC_STOP) == 0) {
        PageMusic(0, 0, 0);
        return 0;
    }
    return -1;
}

void EndProgram(int status) {
    std::fflush(stdout);
    PageMusic(0, 0, 0);
    std::exit(status);
}

int main(int argc, char* argv[]) {
    tracing = PageTracing() != 0;
    GiveKeyTable();
    const int status = ShowMain(argc, argv);
    EndProgram(status);
}
