// Exact fullscreen; see hw/window/sdl_exact_fullscreen.h.
#include "hw/window/sdl_exact_fullscreen.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "hw/os.h"
#include "hw/window/exact_mode.h"
#include "hw/window/sdl_exact_x11.h"
#include "hw/window/sdl_x11.h"

namespace {

// Switches a window into a display mode near the show's own refresh rate and numbers the retrace
// periods from that display. Entering lists the modes, picks one, switches, reads back what the
// display took, and settles the pacing: counted blanks if they prove to follow the mode, else a
// clock computed from the mode's timing, else the caller's own clock. Everything lives in one
// static state, where a non-null window means exact fullscreen is on. Callers ask
// ExactFullscreenPaces before using the retrace wait, which may itself drop from blanks to the
// clock.
enum class Pace { Show, Blank, ModeClock };

const char* PaceName(Pace pace) {
    switch (pace) {
    case Pace::Blank: return "blank";
    case Pace::ModeClock: return "clock";
    default: return "show";
    }
}

// The blanks timed when exact fullscreen begins, to tell a display's own
// from a virtual display's.
constexpr int TIMED_BLANKS = 8;

struct Exact {
    SDL_Window* window = nullptr;   // in exact fullscreen, else null
    exact::ModeTiming mode;
    Pace pace = Pace::Show;
    bool placed = false;   // moved over its display by hand (no window manager)
    SDL_Rect windowed{};   // the window's place before
    std::FILE* trace = nullptr;
    std::int64_t traceOrigin = 0;
    std::int64_t base = 0;       // the period S_VBL had last returned in when the pacing began
    exact::ModeClock clock;      // Pace::ModeClock: its refresh 0 is period base
    X11Blanks blanks;            // Pace::Blank
    std::uint64_t baseMsc = 0;   // the blank counted as period base
} state;

double RateOf(const exact::ModeTiming& mode) {
    // 25175000 dots a second over 800 x 449 dots a frame gives 70.086 Hz; a mode from SDL, stored
    // as 70 over 1, gives 70.
    return static_cast<double>(mode.dotClock) / static_cast<double>(mode.dotsPerFrame);
}

void Trace(const char* what) {
    if (state.trace != nullptr)
        std::fprintf(state.trace, "X %lld %s\n", static_cast<long long>(os::NowNs() - state.traceOrigin), what);
}

// The modes the window's display lists, exactly timed where the system
// tells (X11's RandR), else as SDL gives them (whole Hz).
bool ListModes(SDL_Window* window, int display, const SDL_Rect& bounds, std::vector<exact::ModeTiming>& modes) {
    if (X11ModeTimings(window, bounds, modes)) return true;
    modes.clear();
    const int count = SDL_GetNumDisplayModes(display);
    for (int k = 0; k < count; ++k) {
        SDL_DisplayMode sdlMode;
        if (SDL_GetDisplayMode(display, k, &sdlMode) == 0 && sdlMode.refresh_rate > 0)
            modes.push_back({sdlMode.w, sdlMode.h, sdlMode.refresh_rate, 1});
    }
    return false;
}

// SDL's entry for a mode: its size, at its rate in whole Hz.
bool SdlModeFor(int display, const exact::ModeTiming& mode, SDL_DisplayMode& found) {
    // Rounded because SDL keeps whole Hz: 70.086 is looked up as 70. On false, `found` may hold
    // some other mode.
    const int rate = static_cast<int>(std::lround(RateOf(mode)));
    const int count = SDL_GetNumDisplayModes(display);
    for (int k = 0; k < count; ++k)
        if (SDL_GetDisplayMode(display, k, &found) == 0 && found.w == mode.width && found.h == mode.height &&
            found.refresh_rate == rate)
            return true;
    return false;
}

// Times the first blanks; true when they come at the mode's rate.
bool TimeBlanks() {
    if (!state.blanks.Open(state.window)) return false;
    // The period comes from state.clock.mode, which must be set before this is called.
    const std::int64_t period = state.clock.PeriodNs();
    std::int64_t times[TIMED_BLANKS + 1];
    std::uint64_t msc = 0;
    // Nine blanks bound eight intervals. k moves on only when a blank arrives, so a wait cut short
    // by a harmless signal is asked again.
    for (int k = 0; k <= TIMED_BLANKS;) {
        // Four periods plus 50 ms, about 107 ms at 70 Hz, before the blanks count as missing.
        const int got = state.blanks.Wait(os::NowNs() + 4 * period + 50000000, msc, times[k]);
        if (got < 0) return false;
        if (got == 0) {
            if (os::InterruptStatus() != 0) return false;
            continue;
        }
        ++k;
    }
    std::int64_t intervals[TIMED_BLANKS];
    for (int k = 0; k < TIMED_BLANKS; ++k) intervals[k] = times[k + 1] - times[k];
    if (!exact::BlankFollowsMode(intervals, TIMED_BLANKS, state.mode)) {
        const double measured = static_cast<double>(times[TIMED_BLANKS] - times[0]) / TIMED_BLANKS;
        std::fprintf(stderr,
                     "%s: exact fullscreen: the display's vertical blank comes every %.3f ms, not at the mode's rate\n",
                     os::ProgramName(), measured / 1e6);
        return false;
    }
    // The last blank timed stands for period state.base. With base 500 and baseMsc 9000, blank
    // 9001 is period 501.
    state.baseMsc = msc;
    return true;
}

void StartClock(std::int64_t base) {
    state.pace = Pace::ModeClock;
    state.base = base;
    // Refresh 0 of the clock starts now and stands for period base, so the first period to be
    // returned is base + 1, one refresh later.
    state.clock.originNs = os::NowNs();
    state.blanks.Close();
}

// Back out of a fullscreen that has not become exact.
void Undo() {
    SDL_Window* window = state.window;
    state.blanks.Close();
    SDL_SetWindowFullscreen(window, 0);
    // A window placed by hand is also put back by hand, from the rectangle saved before the
    // switch.
    if (state.placed) {
        SDL_SetWindowSize(window, state.windowed.w, state.windowed.h);
        SDL_SetWindowPosition(window, state.windowed.x, state.windowed.y);
    }
    state.window = nullptr;
    state.placed = false;
}

}   // namespace

bool ExactFullscreenEnter(SDL_Window* window, std::FILE* trace, std::int64_t traceOrigin, std::int64_t lastPeriod) {
    if (state.window != nullptr) return true;
    const int display = std::max(0, SDL_GetWindowDisplayIndex(window));
    SDL_Rect bounds;
    // Only the corner is used to find the X output, so without bounds the one at 0,0 is tried.
    if (SDL_GetDisplayBounds(display, &bounds) != 0) bounds = SDL_Rect{0, 0, 0, 0};
    std::vector<exact::ModeTiming> modes;
    const bool timed = ListModes(window, display, bounds, modes);
    const int chosen = exact::ChooseMode(modes.data(), static_cast<int>(modes.size()));
    SDL_DisplayMode sdlMode;
    if (chosen < 0 || !SdlModeFor(display, modes[static_cast<std::size_t>(chosen)], sdlMode)) {
        std::fprintf(stderr,
                     "%s: exact fullscreen: the display lists no mode within 0.5%% of 70.086 Hz: fullscreen at the "
                     "desktop's mode\n",
                     os::ProgramName());
        return false;
    }
    // Set before the switch is tried, because Undo works on state.window and the saved place; both
    // must be in the state by the first failure.
    state.window = window;
    state.mode = modes[static_cast<std::size_t>(chosen)];
    state.trace = trace;
    state.traceOrigin = traceOrigin;
    state.placed = false;
    SDL_GetWindowPosition(window, &state.windowed.x, &state.windowed.y);
    SDL_GetWindowSize(window, &state.windowed.w, &state.windowed.h);
    const bool unmanaged = X11FullscreenUnmanaged(window);
    if (SDL_SetWindowDisplayMode(window, &sdlMode) != 0 ||
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0) {
        std::fprintf(stderr, "%s: exact fullscreen: cannot switch to %dx%d: %s: fullscreen at the desktop's mode\n",
                     os::ProgramName(), state.mode.width, state.mode.height, SDL_GetError());
        Undo();
        return false;
    }
    // What the display shows now, to the dot, where the system tells.
    exact::ModeTiming shown = state.mode;
    // A successful SDL call is not taken as proof: where timing is known, the mode now on the
    // output is read back and must itself be near the show's rate.
    if (timed && (!X11CurrentMode(window, bounds, shown) || !exact::NearShowRate(shown))) {
        std::fprintf(
            stderr,
            "%s: exact fullscreen: the display did not take %dx%d at %.3f Hz: fullscreen at the desktop's mode\n",
            os::ProgramName(), state.mode.width, state.mode.height, RateOf(state.mode));
        Undo();
        return false;
    }
    state.mode = shown;
    // No window manager answers SDL's fullscreen request: the window goes
    // over the display itself.
    SDL_Rect now;
    // The bounds are asked for again because the mode switch has changed the display's size.
    if (unmanaged && SDL_GetDisplayBounds(display, &now) == 0) state.placed = X11PlaceWindow(window, now);
    // Must come before TimeBlanks and the trace line, which both take the period from this clock.
    state.clock.mode = state.mode;
    state.base = lastPeriod;
    state.pace = Pace::Show;
    if (timed) {
        state.pace = Pace::Blank;
        // StartClock also closes the blanks, whether they failed to open, stopped, or came at
        // another rate.
        if (!TimeBlanks()) StartClock(lastPeriod);
    }
    char line[96];
    std::snprintf(line, sizeof line, "on %dx%d %lld %s", state.mode.width, state.mode.height,
                  static_cast<long long>(state.clock.PeriodNs()), PaceName(state.pace));
    Trace(line);
    const char* follows = state.pace == Pace::Blank       ? "the display's vertical blank"
                          : state.pace == Pace::ModeClock ? "the mode's own clock"
                                                          : "the show's own clock";
    std::fprintf(stderr, "%s: exact fullscreen: %dx%d at %.3f Hz, the retrace wait on %s\n", os::ProgramName(),
                 state.mode.width, state.mode.height, RateOf(state.mode), follows);
    return true;
}

void ExactFullscreenLeave() {
    if (state.window == nullptr) return;
    Undo();
    Trace("off");
}

bool ExactFullscreenOn() { return state.window != nullptr; }

bool ExactFullscreenTall() { return state.window != nullptr && exact::TallPixels(state.mode); }

// The window is tested too, since Undo leaves the last pace in the state.
bool ExactFullscreenPaces() { return state.window != nullptr && state.pace != Pace::Show; }

std::int64_t ExactFullscreenRetrace(std::int64_t lastPeriod) {
    while (state.pace == Pace::Blank) {
        std::uint64_t msc = 0;
        std::int64_t ust = 0;
        const int got = state.blanks.Wait(os::NowNs() + 4 * state.clock.PeriodNs() + 50000000, msc, ust);
        // The caller checks its interrupts and calls again; nothing in the state has changed.
        if (got == 0) return -1;
        if (got < 0) {
            // The blanks stopped coming: the mode's clock from here on.
            StartClock(lastPeriod);
            Trace("clock");
            break;
        }
        // Counting by the blank's own number keeps step after a late call: if three blanks went by
        // since the last wait, the period goes up by three.
        const std::int64_t period = state.base + static_cast<std::int64_t>(msc - state.baseMsc);
        // A blank that is not past lastPeriod is waited out, so no period is returned twice.
        if (period > lastPeriod) return period;
    }
    // The second term keeps the number rising when the clock still reads the refresh already
    // returned. With base 500, lastPeriod 504 and the clock in refresh 3, the choice is max(4, 5),
    // so 505 is returned.
    const std::int64_t next = std::max(state.clock.PeriodAt(os::NowNs()) + 1, lastPeriod - state.base + 1);
    if (!os::SleepUntilNs(state.clock.StartNs(next))) return -1;
    return state.base + next;
}
