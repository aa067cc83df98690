// sdl_exact_blanks: the display's vertical blanks as exact fullscreen reads
// them (hw/window/sdl_exact_x11.h), on the X server of DISPLAY. In an SDL
// window, 61 waits in a row must each give the blank after the one before
// (its count one more), times that rise, and a rate that BlankFollowsMode
// takes for a mode of that rate (rounded to a whole Hz, as a server's timer
// keeps it) and refuses for mode 0x13's 70.086 Hz unless the two are the
// same. Prints what it measured; status 0 when all holds, 1 when not, 77
// when the server has no Present extension.
#include <SDL.h>

#include <cmath>
#include <cstdio>

#include "hw/os.h"
#include "hw/window/exact_mode.h"
#include "hw/window/sdl_exact_x11.h"

int main(int, char**) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "sdl_exact_blanks: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("blanks", 0, 0, 320, 200, 0);
    if (window == nullptr) return 1;
    X11Blanks blanks;
    if (!blanks.Open(window)) {
        std::printf("sdl_exact_blanks: no Present extension on this display\n");
        return 77;
    }
    constexpr int WAITS = 61;
    std::uint64_t msc[WAITS];
    std::int64_t ust[WAITS];
    for (int k = 0; k < WAITS;) {
        const int got = blanks.Wait(os::NowNs() + 1000000000LL, msc[k], ust[k]);
        if (got < 0) {
            std::printf("sdl_exact_blanks: wait %d: no blank came within a second\n", k);
            return 1;
        }
        if (got > 0) ++k;
    }
    std::int64_t intervals[WAITS - 1];
    for (int k = 0; k + 1 < WAITS; ++k) {
        if (msc[k + 1] != msc[k] + 1 || ust[k + 1] <= ust[k]) {
            std::printf("sdl_exact_blanks: blank %llu at %lld ns after blank %llu at %lld ns\n",
                        static_cast<unsigned long long>(msc[k + 1]), static_cast<long long>(ust[k + 1]),
                        static_cast<unsigned long long>(msc[k]), static_cast<long long>(ust[k]));
            return 1;
        }
        intervals[k] = ust[k + 1] - ust[k];
    }
    const double mean = static_cast<double>(ust[WAITS - 1] - ust[0]) / (WAITS - 1);
    const exact::ModeTiming own{640, 400, static_cast<std::int64_t>(std::lround(1e9 / mean)), 1};
    const exact::ModeTiming show{640, 400, exact::SHOW_DOT_CLOCK, exact::SHOW_DOTS_PER_FRAME};
    const bool ownTaken = exact::BlankFollowsMode(intervals, WAITS - 1, own);
    const bool showTaken = exact::BlankFollowsMode(intervals, WAITS - 1, show);
    const bool showRate = own.dotClock == 70;
    std::printf("%d blanks in a row, every %.3f ms (%lld Hz): taken for a mode of %lld Hz: %s; for 70.086 Hz: %s\n",
                WAITS, mean / 1e6, static_cast<long long>(own.dotClock), static_cast<long long>(own.dotClock),
                ownTaken ? "yes" : "no", showTaken ? "yes" : "no");
    blanks.Close();
    SDL_DestroyWindow(window);
    return ownTaken && showTaken == showRate ? 0 : 1;
}
