// What exact fullscreen asks of the X server, where SDL does not tell it:
// modes' exact timing (RandR), the display's vertical blanks (the Present
// extension), and a window moved by hand. Each call uses a connection of
// its own (XCB), so nothing here disturbs SDL's. Where the build has no
// XCB (Windows) or the window is not an X11 one, every call says no.
//
//   X11ModeTimings(window, displayBounds, modes)
//       the modes the RandR output showing the window's display lists
//       (the one whose CRTC stands at displayBounds' corner), each with its
//       dot clock and total dots; false when none can be read
//   X11CurrentMode(window, displayBounds, mode)
//       the mode that output's CRTC shows now
//   X11PlaceWindow(window, place)
//       moves and sizes the window to `place` (root coordinates) and
//       raises it, as a window manager would: for exact fullscreen where
//       none runs
//   X11Blanks
//       the vertical blanks of the CRTC the window is on, one at a time:
//       Open(window) selects the Present extension's notices on it;
//       Wait(deadlineNs, msc, ustNs) asks to be told of the next blank and
//       waits for it until the monotonic moment deadlineNs: 1 with its count
//       (msc) and time (ustNs, on the monotonic clock), 0 when a signal cut
//       the wait short (ask again), -1 when no blank came in time or the
//       connection failed; Close() lets go. An X server with no blank of
//       the display's own (a virtual one) times its blanks with a timer of
//       its own choosing: exact_mode.h's BlankFollowsMode tells.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "hw/window/exact_mode.h"

bool X11ModeTimings(SDL_Window* window, const SDL_Rect& displayBounds, std::vector<exact::ModeTiming>& modes);
bool X11CurrentMode(SDL_Window* window, const SDL_Rect& displayBounds, exact::ModeTiming& mode);
bool X11PlaceWindow(SDL_Window* window, const SDL_Rect& place);

class X11Blanks {
public:
    X11Blanks() = default;
    X11Blanks(const X11Blanks&) = delete;
    X11Blanks& operator=(const X11Blanks&) = delete;
    ~X11Blanks() { Close(); }

    bool Open(SDL_Window* window);
    int Wait(std::int64_t deadlineNs, std::uint64_t& msc, std::int64_t& ustNs);
    void Close();

private:
    void* connection = nullptr;   // xcb_connection_t
    void* notices = nullptr;      // xcb_special_event_t
    std::uint32_t window = 0;
    std::uint32_t serial = 0;
};
