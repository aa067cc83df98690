// The desktop host of `intro`: the platform operations of hw/testa.h on an
// SDL2 window and keyboard, and the program's entry.
//
//   Runs on     Linux (X11, with or without a window manager, Wayland, and
//               SDL's other video drivers) and 64-bit Windows
//   Lacks       sound: the music is MMI's, started through the command interpreter
//   Depends on  SDL2 (Xlib where found, for its messages and for fullscreen
//               with no window manager), hw/os.h,
//               hw/retrace_clock.h, the window's pieces hw/window/sdl_*, hw/viewer_input.h,
//               hw/data_folder.h, show/show.h
//   Proven by   tests/sdl_host.cmake, e2e.cmake, sdl_viewer.cmake, music_watch.cmake,
//               install.cmake, window_desktops.cmake (a window manager, Wayland),
//               and windows_intro_window under Wine (tests/windows.cmake)
//
// Screen. SETMODE(0x13) opens a resizable window titled "Saturne" on the
// display under the mouse, at the largest multiple of 320x240 that fits in
// 80% of that display's usable area (at least 640x480 where that fits). Its
// class is "saturne", the desktop entry's StartupWMClass, and on Linux it
// carries the show's icon, compiled in (on Windows the program file's).
// The 320x200 Frame is shown at 4:3, each pixel 1.2 times as tall as wide,
// letterboxed with black bars: it is first enlarged by whole factors with
// nearest sampling (so every source pixel becomes a sharp block) to at least
// the size of the 4:3 rectangle, then brought to that rectangle with linear
// filtering, which only softens the block edges by a fraction of a pixel.
// A graphics card does both steps (SDL renderer, a target texture); where
// rendering would be done in software anyway (no renderer, SDL's software
// renderer, or a software OpenGL such as llvmpipe), the host does the same
// two steps itself in one pass straight into the window's surface
// (hw/window/sdl_scale.h), redrawing and sending only the parts of the window that
// changed since the last present, which costs a fraction of the general
// path. (On Wayland, where SDL's windows have no surface of their own, SDL
// puts the surface on screen as a texture of a renderer of its own.)
// Alt+Enter toggles desktop fullscreen; where no window manager takes the
// request (a bare X server) the window itself covers its display.
// Shift+Alt+Enter toggles exact fullscreen (hw/window/sdl_exact_fullscreen.h):
// a display mode at the show's own refresh, 640x400 where listed, whose
// pixels the monitor shows 1.2 times as tall as wide, so the Frame is
// shown at 2x2 (at 720x400 between bars; any other size as above); where
// the display lists no such mode it says so in one line and takes desktop
// fullscreen instead. Alt+Enter, Shift+Alt+Enter again, Esc (which the show
// still reads as ever), the window losing the focus and every ending of the
// program give the desktop's mode back. F12
// writes the Frame on screen as a PNG, exactly as intro-capture writes a
// present, to the Pictures folder (else the current folder) and says where
// on standard error (hw/window/sdl_screenshot.h).
// SETMODE(0x03) closes the window; the terminal is the text screen and is
// left as it is.
//
// Colours. A Palette component c (six bits; higher bits are ignored) shows
// as the eight-bit (c << 2) | (c >> 4). SETPAL re-presents the last Frame so
// that what is on screen takes the new colours at once. The last Frame is
// kept for redraws after resizes and exposures.
//
// Retrace. S_VBL follows a virtual retrace clock of 70.086 Hz, the refresh
// of mode 0x13 (25.175 MHz / (800 x 449)), counted from the moment the window
// opened: it sleeps until the start of the next period after now, and never
// returns twice in one period. The monitor's own refresh plays no part:
// presents do not wait for vsync, so the show keeps its durations on any
// screen. In exact fullscreen the wait follows the display instead, its
// vertical blank where it has one of its own (ExactFullscreenRetrace), so
// the show's durations are the display's, as they were on the original;
// when exact fullscreen ends the virtual clock goes on from the period the
// wait last returned in.
//
// Idle presents. The language menu presents in a loop with no retrace wait.
// A present that would show exactly what is already shown (same Frame, same
// colours) and was not preceded by a retrace wait instead waits for the next
// event, up to eight retrace periods, so an idle menu costs almost nothing
// and still reacts to a key at once.
//
// Keyboard. LASTKEY gives the bytes of scan code set 1 (hw/window/sdl_keymap.h)
// one key event per read, oldest first (hw/window/sdl_keyqueue.h): a tap that
// comes and goes between two reads is read as its press, then its release;
// with none waiting it gives the byte it gave last, 0 before the first key
// event. Events are taken in by COPY1, COPY2, S_VBL, SETPAL, SETMODE and
// LASTKEY. Alt+Enter (with or without Shift) and F12 are the host's own
// keys: neither their press nor their release reaches LASTKEY.
//
// Mouse and game controllers. A left click on a menu row chooses it, one on
// the picture cuts a model phase; a controller's d-pad, stick and buttons are
// the arrows, Enter and, in the final scene, Esc (hw/window/sdl_viewer.h, with the
// table in hw/viewer_input.h). They go through the same key queue, so the
// show reads a keyboard's bytes, and their events end an idle wait as keys do.
//
// Ending. Closing the window, SIGINT or SIGTERM (on Windows Ctrl+C or
// Ctrl+Break, and closing the console, logging off or shutting down) end the
// show at the next platform operation: the handlers only set a flag, which
// cuts the retrace sleep short, and a thread of the seam turns it into an
// SDL event that ends an event wait too (hw/os.h). The window goes, the
// music is stopped if it was started, and the program exits with 0, 130
// (SIGINT, Ctrl+C, Ctrl+Break) or 143 (SIGTERM and the console's ends). No
// display (SDL's invisible offscreen, dummy and evdev drivers count as none
// unless named in SDL_VIDEODRIVER): "intro: cannot open a window: ..." on
// standard error, with the reason the X display could not be opened where
// that is the cause, the music stopped if it was started, status 1. Every
// ending goes the same way out (Leave).
//
// Commands run through the command interpreter (hw/os.h's RunCommandLine)
// with the program's own folder first on PATH, so the music player staged
// beside `intro` is found.
//
// A Windows build without a console of its own writes "Bye !" and the like
// to the console it was started from, if any.
//
// INTRO_TRACE_VBL=FILE writes one line per retrace wait, "V period ns", and
// one per present shown, "P ns", times counted from the window's opening.
// Also, in the terms of the page's trace, one line per present of the show,
// "F present hash" (hw/frame_hash.h over the Frame and its colours), one per
// change of what LASTKEY returns, "K present byte", which replay through
// intro-capture --keys, and one per left mouse press, "C ns". For setting
// the trace beside a recording of what was heard: "O ns", the system's
// monotonic clock (hw/os.h's NowNs) at the moment the others count from,
// written whenever that moment is set (before it, they count from 0), and
// one line per command line run, "M begun returned". Exact fullscreen adds
// its "X" lines (hw/window/sdl_exact_fullscreen.h).
#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hw/data_folder.h"
#include "hw/frame_hash.h"
#include "hw/os.h"
#include "hw/program_info.h"
#include "hw/retrace_clock.h"
#include "hw/window/sdl_exact_fullscreen.h"
#include "hw/window/sdl_scale.h"
#include "hw/window/sdl_keymap.h"
#include "hw/window/sdl_keyqueue.h"
#include "hw/window/sdl_screenshot.h"
#include "hw/window/sdl_viewer.h"
#include "hw/window/sdl_x11.h"
#include "hw/testa.h"
#include "show/show.h"

#if defined(INTRO_WINDOW_ICON)
#include "window_icon.h"   // the build's, from the title picture (tools/icon/)
#endif

namespace {

constexpr const char* WINDOW_TITLE = "Saturne";
constexpr const char* WINDOW_CLASS = "saturne";

constexpr const char* USAGE =
    "usage: intro [ARG]\n"
    "  Runs the show in a window: the language menu, the title, two turning models\n"
    "  and the final scene, which runs until Esc. With no argument the music plays\n"
    "  (MMI, found beside intro or on PATH); with exactly one argument, whatever its\n"
    "  text, the show runs without music. The show's files are read from the current\n"
    "  folder when it holds any of them, else from the program's own data folder.\n"
    "  Keys: Up and Down, then Enter, choose the language; Up cuts the models short;\n"
    "  Esc ends the final scene; Alt+Enter fullscreen; Shift+Alt+Enter fullscreen\n"
    "  in a display mode at the show's own 70 Hz, where the display has one; F12 a\n"
    "  screenshot, written to the Pictures folder (else the current folder), its\n"
    "  path on standard error.\n"
    "  --help     this text, and nothing else\n"
    "  --version  the release, and nothing else\n"
    "  Either of those two is only taken as the only argument.\n";
// The longest an idle present waits for an event, in retrace periods: every
// event of interest (a key, the window's, the waker's) ends the wait at
// once, so the bound only sets how often an idle menu wakes for nothing.
constexpr std::int64_t IDLE_WAIT_PERIODS = 8;

bool closeRequested;   // the window was closed
bool ending;           // already on the way out

SDL_Window* window;
SDL_Renderer* renderer;
SDL_Texture* frameTexture;    // 320x200, the Frame through the colour table
SDL_Texture* scaledTexture;   // the Frame enlarged by whole factors, nearest
int scaledWidth, scaledHeight;
SDL_PixelFormat* pixelFormat;   // of the textures, or of the window's surface
bool drawnHere;                 // no renderer: the host scales into the surface
bool coversDisplay;             // fullscreen by the host's own moves (ToggleFullscreen)
SDL_Rect windowedPlace;         // where the window was before it covered the display
bool videoStarted;

unsigned char shown[FRAME_BYTES];           // the Frame on screen
unsigned char colourTable[PALETTE_BYTES];   // six-bit components as loaded
std::uint32_t colours[256];                 // colourTable in pixelFormat
bool stale = true;                          // the window lags shown or colours
bool swallowed[SDL_NUM_SCANCODES];          // a key of the host's own, held down

keyqueue::Queue keys;   // the bytes LASTKEY is still to read

std::int64_t clockStart;   // start of retrace period 0, in ns, and the trace's origin
std::int64_t clockShift;   // the periods' start after exact fullscreen, from clockStart
RetracePacing pacing;      // S_VBL's periods and the idle presents
std::FILE* trace;
long presents;       // the show's presents so far
int lastRead = -1;   // what LASTKEY returned last

std::int64_t NowNs() { return os::NowNs(); }

// Start of retrace period n, in the time of NowNs.
std::int64_t PeriodStart(std::int64_t n) { return clockStart + clockShift + RetraceStartNs(n); }

// The period that holds moment t.
std::int64_t PeriodAt(std::int64_t t) {
    return t <= clockStart + clockShift ? 0 : RetracePeriodAt(t - clockStart - clockShift);
}

// SDL's own event wait resumes after a signal: the waker ends it with an event.
void WakeEventWait() {
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = SDL_USEREVENT;
    SDL_PushEvent(&event);
}

void ConvertFrame() {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(frameTexture, nullptr, &pixels, &pitch) != 0) return;
    for (int row = 0; row < FRAME_HEIGHT; ++row) {
        auto* out = reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(pixels) + row * pitch);
        const unsigned char* in = shown + row * FRAME_WIDTH;
        for (int x = 0; x < FRAME_WIDTH; ++x) out[x] = colours[in[x]];
    }
    SDL_UnlockTexture(frameTexture);
}

void BuildColours() {
    for (int n = 0; n < 256; ++n)
        colours[n] = SDL_MapRGB(pixelFormat, WidenComponent(colourTable[3 * n]), WidenComponent(colourTable[3 * n + 1]),
                                WidenComponent(colourTable[3 * n + 2]));
    stale = true;
}

// Makes scaledTexture the Frame enlarged by the smallest whole factors that
// reach the target rectangle in each direction (within the renderer's limits).
bool FitScaledTexture(const SDL_Rect& target) {
    SDL_RendererInfo info;
    SDL_GetRendererInfo(renderer, &info);
    int factorX = std::max(1, (target.w + FRAME_WIDTH - 1) / FRAME_WIDTH);
    int factorY = std::max(1, (target.h + FRAME_HEIGHT - 1) / FRAME_HEIGHT);
    if (info.max_texture_width > 0) factorX = std::max(1, std::min(factorX, info.max_texture_width / FRAME_WIDTH));
    if (info.max_texture_height > 0) factorY = std::max(1, std::min(factorY, info.max_texture_height / FRAME_HEIGHT));
    const int width = FRAME_WIDTH * factorX;
    const int height = FRAME_HEIGHT * factorY;
    if (scaledTexture != nullptr && width == scaledWidth && height == scaledHeight) return true;
    if (scaledTexture != nullptr) SDL_DestroyTexture(scaledTexture);
    scaledTexture = SDL_CreateTexture(renderer, pixelFormat->format, SDL_TEXTUREACCESS_TARGET, width, height);
    if (scaledTexture == nullptr) return false;
    SDL_SetTextureScaleMode(scaledTexture, SDL_ScaleModeLinear);
    scaledWidth = width;
    scaledHeight = height;
    return true;
}

void RenderWithRenderer() {
    ConvertFrame();
    int outputWidth = 0, outputHeight = 0;
    SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight);
    const scale::Rect aspect = scale::PictureRect(outputWidth, outputHeight, ExactFullscreenTall());
    const SDL_Rect target{aspect.x, aspect.y, aspect.w, aspect.h};
    SDL_SetRenderTarget(renderer, nullptr);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (target.w > 0 && target.h > 0) {
        if (FitScaledTexture(target)) {
            SDL_SetRenderTarget(renderer, scaledTexture);
            SDL_RenderCopy(renderer, frameTexture, nullptr, nullptr);
            SDL_SetRenderTarget(renderer, nullptr);
            SDL_RenderCopy(renderer, scaledTexture, nullptr, &target);
        } else {
            SDL_RenderCopy(renderer, frameTexture, nullptr, &target);   // nearest only
        }
    }
    SDL_RenderPresent(renderer);
}

scale::Scaler surfaceScaler;   // the Frame drawn into the window's surface
std::vector<scale::Rect> surfaceAreas;
std::vector<SDL_Rect> surfaceRects;
void* surfacePixels;   // the surface last drawn into

void DrawOnSurface() {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr || surface->format->BytesPerPixel != 4) return;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    scale::Picture picture;
    picture.pixels = static_cast<std::uint32_t*>(surface->pixels);
    picture.pitch = surface->pitch / 4;
    picture.width = surface->w;
    picture.height = surface->h;
    picture.black = SDL_MapRGB(surface->format, 0, 0, 0);
    picture.tall = ExactFullscreenTall();
    const bool full = surface->pixels != surfacePixels;
    scale::Draw(surfaceScaler, shown, colours, picture, full, surfaceAreas);
    surfacePixels = surface->pixels;
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (surfaceAreas.empty()) return;
    surfaceRects.clear();
    for (const scale::Rect& area : surfaceAreas) surfaceRects.push_back(SDL_Rect{area.x, area.y, area.w, area.h});
    SDL_UpdateWindowSurfaceRects(window, surfaceRects.data(), static_cast<int>(surfaceRects.size()));
}

// Puts the kept Frame on the window through the current colours.
void Render() {
    if (window == nullptr) return;
    if (drawnHere) DrawOnSurface();
    else RenderWithRenderer();
    stale = false;
    if (trace != nullptr) std::fprintf(trace, "P %lld\n", static_cast<long long>(NowNs() - clockStart));
}

// The same, every line of the window sent again (after exposures, resizes).
void RenderAll() {
    surfaceScaler.valid = false;
    Render();
}

void DestroyTextures() {
    if (scaledTexture != nullptr) SDL_DestroyTexture(scaledTexture);
    if (frameTexture != nullptr) SDL_DestroyTexture(frameTexture);
    scaledTexture = nullptr;
    frameTexture = nullptr;
    scaledWidth = scaledHeight = 0;
}

bool CreateFrameTexture() {
    frameTexture =
        SDL_CreateTexture(renderer, pixelFormat->format, SDL_TEXTUREACCESS_STREAMING, FRAME_WIDTH, FRAME_HEIGHT);
    if (frameTexture == nullptr) return false;
    SDL_SetTextureScaleMode(frameTexture, SDL_ScaleModeNearest);
    stale = true;
    return true;
}

void CloseWindow() {
    ExactFullscreenLeave();   // the desktop's mode back before anything else goes
    DestroyTextures();
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    if (pixelFormat != nullptr) SDL_FreeFormat(pixelFormat);
    renderer = nullptr;
    window = nullptr;
    pixelFormat = nullptr;
    drawnHere = false;
    coversDisplay = false;
    surfaceScaler.valid = false;
}

// The one way out, for a show that ends and for one cut short alike: the
// window goes, then the music is stopped if it was started and is still
// playing, then the program exits.
//
// SDL's video is not shut down: the program is about to exit, which lets go
// of the display connections anyway. SDL wakes its own event wait by sending
// an event to the window over a second connection; a wake-up still in flight
// when the window is destroyed comes back as an error on that connection,
// and shutting SDL down reads it there and ends the program with status 1
// and an X error message (seen when the window is closed, or a signal comes,
// while the menu waits for events).
[[noreturn]] void Leave(int status) {
    ending = true;
    CloseWindow();
    StopMusicIfStarted();
    os::DisarmWaker();
    if (trace != nullptr) std::fclose(trace);
    trace = nullptr;
    std::fflush(stdout);
    std::exit(status);
}

void CheckEnd() {
    if (ending) return;
    if (os::InterruptStatus() != 0) Leave(os::InterruptStatus());
    if (closeRequested) Leave(0);
}

bool IsFullscreen() { return coversDisplay || (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }

// Exact fullscreen ends: the desktop's mode and the window come back, and
// the virtual clock goes on from the period S_VBL last returned in, which
// starts now.
void LeaveExactFullscreen() {
    if (!ExactFullscreenOn()) return;
    ExactFullscreenLeave();
    clockShift = NowNs() - clockStart - RetraceStartNs(pacing.lastPeriod);
    SDL_ShowCursor(SDL_ENABLE);
}

// Fullscreen is asked of the window manager. Where none takes the request
// (a bare X server), SDL would record the window as the display's size while
// the window stays as it was, and the picture would be drawn for a size the
// window does not have: there the window itself is moved over its display
// and raised, and put back where it was.
void ToggleFullscreen() {
    if (ExactFullscreenOn()) {
        LeaveExactFullscreen();
        return;
    }
    const bool toFullscreen = !IsFullscreen();
    if (coversDisplay) {
        coversDisplay = false;
        SDL_SetWindowSize(window, windowedPlace.w, windowedPlace.h);
        SDL_SetWindowPosition(window, windowedPlace.x, windowedPlace.y);
    } else if (toFullscreen && X11FullscreenUnmanaged(window)) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &bounds) != 0) return;
        SDL_GetWindowPosition(window, &windowedPlace.x, &windowedPlace.y);
        SDL_GetWindowSize(window, &windowedPlace.w, &windowedPlace.h);
        coversDisplay = true;
        SDL_SetWindowPosition(window, bounds.x, bounds.y);
        SDL_SetWindowSize(window, bounds.w, bounds.h);
        SDL_RaiseWindow(window);
    } else {
        SDL_SetWindowFullscreen(window, toFullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
    SDL_ShowCursor(toFullscreen ? SDL_DISABLE : SDL_ENABLE);
}

// Exact fullscreen on, from a window or from fullscreen; where it cannot be
// had, desktop fullscreen as Alt+Enter gives it.
void ToggleExactFullscreen() {
    if (ExactFullscreenOn()) {
        LeaveExactFullscreen();
        return;
    }
    if (IsFullscreen()) ToggleFullscreen();
    if (ExactFullscreenEnter(window, trace, clockStart, pacing.lastPeriod)) SDL_ShowCursor(SDL_DISABLE);
    else ToggleFullscreen();
}

bool IsEnter(SDL_Scancode scancode) { return scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER; }

// The Frame on screen, under the colours it is shown in, as a picture file.
void TakeScreenshot() {
    std::string path, error;
    if (WriteScreenshot(shown, colourTable, path, error))
        std::fprintf(stderr, "%s: screenshot written to %s\n", os::ProgramName(), path.c_str());
    else std::fprintf(stderr, "%s: no screenshot: %s\n", os::ProgramName(), error.c_str());
}

// Returns true when the window needs drawing again.
bool HandleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT: closeRequested = true; return false;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) closeRequested = true;
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) LeaveExactFullscreen();   // Alt+Tab and the like
        return event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.window.event == SDL_WINDOWEVENT_EXPOSED ||
               event.window.event == SDL_WINDOWEVENT_RESTORED || event.window.event == SDL_WINDOWEVENT_SHOWN;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        if (renderer == nullptr) return true;
        DestroyTextures();
        if (!CreateFrameTexture()) closeRequested = true;
        return true;
    case SDL_KEYDOWN: {
        const SDL_Scancode scancode = event.key.keysym.scancode;
        if (IsEnter(scancode) && (event.key.keysym.mod & KMOD_ALT) != 0) {
            if (event.key.repeat == 0 && (event.key.keysym.mod & KMOD_SHIFT) != 0) ToggleExactFullscreen();
            else if (event.key.repeat == 0) ToggleFullscreen();
            swallowed[scancode] = true;
            return false;
        }
        if (scancode == SDL_SCANCODE_F12) {
            if (event.key.repeat == 0) TakeScreenshot();
            swallowed[scancode] = true;
            return false;
        }
        if (scancode == SDL_SCANCODE_ESCAPE && event.key.repeat == 0) LeaveExactFullscreen();
        const int byte = keymap::Set1Byte(scancode, true);
        if (byte >= 0) keyqueue::Push(keys, byte);
        return false;
    }
    case SDL_KEYUP: {
        const SDL_Scancode scancode = event.key.keysym.scancode;
        if (swallowed[scancode]) {
            swallowed[scancode] = false;
            return false;
        }
        const int byte = keymap::Set1Byte(scancode, false);
        if (byte >= 0) keyqueue::Push(keys, byte);
        return false;
    }
    default:
        if (ViewerEvent(event, window, keys) && trace != nullptr && event.type == SDL_MOUSEBUTTONDOWN &&
            event.button.button == SDL_BUTTON_LEFT)
            std::fprintf(trace, "C %lld\n", static_cast<long long>(NowNs() - clockStart));
        return false;
    }
}

// Takes in every waiting event, redraws if the window asks for it, and ends
// the show if it was closed or signalled.
void PumpEvents() {
    CheckEnd();
    if (window == nullptr) return;
    bool redraw = false;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) redraw |= HandleEvent(event);
    ViewerTick(keys);
    CheckEnd();
    if (redraw) RenderAll();
}

// Waits for the next event until the monotonic moment t at the latest.
void WaitForEvent(std::int64_t t) {
    CheckEnd();
    const std::int64_t left = t - NowNs();
    if (left <= 0) return;
    int timeout = static_cast<int>((left + 999999) / 1000000);
    const int limit = ViewerWaitLimitMs();   // the mouse's and controllers' own deadlines
    if (limit >= 0 && limit < timeout) timeout = limit;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, timeout) != 0 && HandleEvent(event)) RenderAll();
    CheckEnd();
}

// Sleeps until the monotonic moment t; a signal cuts the sleep short.
void SleepUntil(std::int64_t t) {
    while (!os::SleepUntilNs(t)) CheckEnd();
}

// The trace's line for a present of the show.
void TracePresent(const unsigned char* frame) {
    unsigned char widened[PALETTE_BYTES];
    for (int k = 0; k < PALETTE_BYTES; ++k) widened[k] = WidenComponent(colourTable[k]);
    std::fprintf(trace, "F %ld %016llx\n", presents, static_cast<unsigned long long>(FrameHash(frame, widened)));
}

void Present(const unsigned char* frame) {
    ++presents;
    ViewerPresented();
    if (trace != nullptr) TracePresent(frame);
    PumpEvents();
    const bool same = !stale && std::memcmp(frame, shown, FRAME_BYTES) == 0;
    if (pacing.IdlePresent(same)) {
        WaitForEvent(PeriodStart(PeriodAt(NowNs()) + IDLE_WAIT_PERIODS));
        PumpEvents();
        return;
    }
    if (!same) {
        std::memcpy(shown, frame, FRAME_BYTES);
        stale = true;
    }
    Render();
}

// SDL's video; its drivers that show nothing (offscreen, dummy, evdev) count
// as no display unless asked for by name in SDL_VIDEODRIVER.
bool StartVideo() {
    if (videoStarted) return true;
    videoStarted = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!videoStarted) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const bool invisible =
        driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
                              std::strcmp(driver, "evdev") == 0);
    if (invisible && (asked == nullptr || std::strstr(asked, driver) == nullptr)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        videoStarted = false;
        const std::string reason = X11DisplayFailure();
        SDL_SetError("%s", reason.empty() ? "no display to open it on" : reason.c_str());
        return false;
    }
    // The window's surface is only used where rendering is in software.
    // SDL's X11 driver makes it a plain shared-memory image or a texture on a
    // (then software) OpenGL: the image, a copy less, is asked for. Other
    // drivers make it one way only, which the same request would forbid
    // where that way is a texture (Wayland, whose windows have no surface
    // of SDL's own), so it is made of the X11 driver alone.
    if (driver != nullptr && std::strcmp(driver, "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    os::ArmWaker(WakeEventWait);
    return true;
}

// The display under the mouse pointer, where the viewer is looking.
int DisplayUnderMouse() {
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    const int count = SDL_GetNumVideoDisplays();
    for (int d = 0; d < count; ++d) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(d, &bounds) == 0 && x >= bounds.x && x < bounds.x + bounds.w && y >= bounds.y &&
            y < bounds.y + bounds.h)
            return d;
    }
    return 0;
}

// The largest multiple of 320x240 within 80% of the usable area; 640x480 if
// that is smaller and the usable area holds it.
int DefaultScale(int display) {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) return 2;
    int scale = std::min(usable.w * 8 / 10 / 320, usable.h * 8 / 10 / 240);
    if (scale < 2 && usable.w >= 640 && usable.h >= 480) scale = 2;
    return std::max(scale, 1);
}

// True when the renderer draws on the processor: SDL's software renderer,
// or OpenGL by a software rasteriser.
bool RendersInSoftware() {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0) return true;
    if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) return true;
    if (std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (getString == nullptr) return false;
    constexpr unsigned GL_RENDERER_NAME = 0x1F01;
    const auto* name = reinterpret_cast<const char*>(getString(GL_RENDERER_NAME));
    if (name == nullptr) return false;
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
        if (std::strstr(name, software) != nullptr) return true;
    return false;
}

// A renderer and its textures on a graphics card; false when there is none.
bool UseRenderer() {
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE);
    if (renderer == nullptr) return false;
    if (RendersInSoftware()) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
        return false;
    }
    // The texture format the renderer prefers, if it is a 32-bit RGB one.
    SDL_RendererInfo info;
    Uint32 format = SDL_PIXELFORMAT_ARGB8888;
    if (SDL_GetRendererInfo(renderer, &info) == 0 && info.num_texture_formats > 0) {
        const Uint32 preferred = info.texture_formats[0];
        if (SDL_BYTESPERPIXEL(preferred) == 4 && !SDL_ISPIXELFORMAT_FOURCC(preferred) &&
            SDL_PIXELTYPE(preferred) == SDL_PIXELTYPE_PACKED32)
            format = preferred;
    }
    pixelFormat = SDL_AllocFormat(format);
    return pixelFormat != nullptr && CreateFrameTexture();
}

// The window's own surface, drawn by the host; 32-bit pixels only.
bool UseSurface() {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr || surface->format->BytesPerPixel != 4) return false;
    pixelFormat = SDL_AllocFormat(surface->format->format);
    drawnHere = pixelFormat != nullptr;
    return drawnHere;
}

// The show's icon on the window, for task bars and window switchers. Where
// the build gives none (Windows, whose program file carries the icon that
// its windows take) the system's stays.
void SetWindowIcon() {
#if defined(INTRO_WINDOW_ICON)
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(WINDOW_ICON_RGB), WINDOW_ICON_SIZE,
                                           WINDOW_ICON_SIZE, 24, 3 * WINDOW_ICON_SIZE, SDL_PIXELFORMAT_RGB24);
    if (icon == nullptr) return;   // a window without an icon still shows the show
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
#endif
}

bool OpenWindow() {
    const os::InterruptsHeld held;   // SDL's threads and the graphics driver's leave the signals to this one
    if (!StartVideo()) return false;
    ViewerStart();
    const int display = DisplayUnderMouse();
    const int scale = DefaultScale(display);
    window =
        SDL_CreateWindow(WINDOW_TITLE, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                         320 * scale, 240 * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (window == nullptr) return false;
    SDL_SetWindowMinimumSize(window, 320, 240);
    if (!UseRenderer() && !UseSurface()) {
        // Last resort, e.g. a 16-bit display: SDL's software renderer.
        DestroyTextures();
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        pixelFormat = SDL_AllocFormat(SDL_PIXELFORMAT_ARGB8888);
        if (renderer == nullptr || pixelFormat == nullptr || !CreateFrameTexture()) return false;
    }
    // Shown only now: a renderer may have had SDL create the window anew.
    SetWindowIcon();
    SDL_ShowWindow(window);
    SDL_StopTextInput();
    BuildColours();
    std::memset(shown, 0, FRAME_BYTES);
    clockStart = NowNs();
    clockShift = 0;
    if (trace != nullptr) std::fprintf(trace, "O %lld\n", static_cast<long long>(clockStart));
    pacing = RetracePacing{};
    Render();
    return true;
}

// Puts the folder of this program first on PATH.
void PutOwnFolderOnPath() {
    const std::string folder = RunningProgramFolder();
    if (!folder.empty()) os::PutFirstOnPath(folder);
}

}   // namespace

void COPY1() { Present(scr1); }
void COPY2() { Present(scr2); }

void S_VBL() {
    PumpEvents();
    if (window == nullptr) return;
    std::int64_t next;
    if (ExactFullscreenPaces()) {
        while ((next = ExactFullscreenRetrace(pacing.lastPeriod)) < 0) CheckEnd();
    } else {
        next = pacing.NextPeriod(PeriodAt(NowNs()));
        SleepUntil(PeriodStart(next));
    }
    pacing.Returned(next);
    if (trace != nullptr)
        std::fprintf(trace, "V %lld %lld\n", static_cast<long long>(next),
                     static_cast<long long>(NowNs() - clockStart));
}

void SETPAL(const unsigned char* palette) {
    CheckEnd();
    std::memcpy(colourTable, palette, PALETTE_BYTES);
    if (window == nullptr) return;
    BuildColours();
    Render();
    PumpEvents();
}

void SETMODE(int mode) {
    CheckEnd();
    if (mode == 0x13) {
        // Index 0 everywhere, and the default colour table, whose entry 0 is
        // black (the other entries are never seen before a palette is loaded).
        std::memset(colourTable, 0, PALETTE_BYTES);
        if (window != nullptr) {
            std::memset(shown, 0, FRAME_BYTES);
            BuildColours();
            Render();
            return;
        }
        if (!OpenWindow()) {
            std::fprintf(stderr, "%s: cannot open a window: %s\n", os::ProgramName(), SDL_GetError());
            Leave(1);
        }
        PumpEvents();
    } else {
        CloseWindow();
    }
}

int LASTKEY() {
    PumpEvents();
    const int byte = keyqueue::Take(keys);
    ViewerRead(byte);
    if (trace != nullptr && byte != lastRead) std::fprintf(trace, "K %ld %d\n", presents, byte);
    lastRead = byte;
    return byte;
}

int RunCommand(const char* line) {
    const std::int64_t begun = NowNs();
    const int result = os::RunCommandLine(line);
    if (trace != nullptr)
        std::fprintf(trace, "M %lld %lld\n", static_cast<long long>(begun - clockStart),
                     static_cast<long long>(NowNs() - clockStart));
    CheckEnd();
    return result;
}

void EndProgram(int status) { Leave(os::InterruptStatus() != 0 ? os::InterruptStatus() : status); }

int main(int argc, char* argv[]) {
    os::IgnoreWriteSignals();   // a closed standard output or a file-size limit fails a write, never the show
    os::AttachParentConsole();
    argv = os::Utf8Arguments(argc, argv);
    // The program's own questions, before the show sees its arguments: any
    // other single argument is the show's "no music".
    if (AnswerHelpOrVersion(argc, argv, "intro", USAGE)) return 0;
    os::CatchInterrupts(os::InterruptCatching{});
    os::PrepareSleeps();   // wake from the retrace sleep within a microsecond
    PutOwnFolderOnPath();
    // The music player ends when this process does.
    os::SetEnvironment("MMI_SHOW_PID", std::to_string(os::ProcessId()));
    EnterDataFolder(argv[0]);   // the show's files from here, else from its data folder
    // The window's class (X11's WM_CLASS, Wayland's application id) is the
    // desktop entry's name and StartupWMClass (dist/saturne.desktop.in), so
    // that a task bar puts the window under its launcher. SDL reads it from
    // the environment when its video starts; one the user set stands.
    for (const char* variable : {"SDL_VIDEO_X11_WMCLASS", "SDL_VIDEO_WAYLAND_WMCLASS"})
        if (std::getenv(variable) == nullptr) os::SetEnvironment(variable, WINDOW_CLASS);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");   // the compositor keeps it tear-free
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (const char* traceFile = std::getenv("INTRO_TRACE_VBL"); traceFile != nullptr && traceFile[0] != '\0')
        trace = os::OpenFile(traceFile, "wb");
    // Each line readable as it happens: every line is one fprintf, which an
    // unbuffered stream writes at once, on Linux as on Windows, whose C
    // runtime takes a request for line buffering as one for full buffering.
    if (trace != nullptr) std::setvbuf(trace, nullptr, _IONBF, 0);
    const int status = ShowMain(argc, argv);
    EndProgram(status);
}
