// Exact fullscreen: the window takes a display mode whose refresh is the
// show's own (within 0.5% of 70.086 Hz), and the retrace wait follows that
// display instead of the virtual clock, so that every picture of the show
// stays on screen for exactly one refresh, as on the display it was made
// for. The viewer asks for it (the host's key); the show never knows.
//
//   ExactFullscreenEnter(window, trace, traceOrigin, lastPeriod)
//       Takes the mode exact_mode.h's ChooseMode picks among those the
//       window's display lists, fullscreen, and says on standard error in
//       one line which mode and what the retrace wait follows now. False,
//       with one line saying why and the window as it was, where the
//       display lists no such mode or would not take it. lastPeriod is the
//       retrace period S_VBL last returned in; the display's periods are
//       counted on from it.
//   ExactFullscreenLeave()
//       The desktop's mode back, the window where and as large as it was
//       before; nothing when exact fullscreen is off. Every way exact
//       fullscreen ends goes through it (the host's keys, focus lost, the
//       window closed at any ending of the program).
//   ExactFullscreenOn()       whether the window is in exact fullscreen
//   ExactFullscreenTall()     the mode has 400 lines, shown by a monitor
//                             1.2 times as tall as wide: the picture goes
//                             by scale::PictureRect's tall rule (640x400 at
//                             2x2 on 640x400, between bars on 720x400)
//   ExactFullscreenPaces()    the retrace wait is the display's
//                             (ExactFullscreenRetrace) rather than the
//                             virtual clock's
//   ExactFullscreenRetrace(lastPeriod)
//       S_VBL's wait in exact fullscreen: returns the number of the period
//       that begins with the display's next refresh after now (counted on
//       from lastPeriod at the start, never twice the same), once it has
//       begun, or -1 when a signal cut the wait short (the caller looks at
//       its interrupts and asks again).
//
// What the wait follows, in this order: the display's vertical blank
// (the X server's Present extension) where its blanks come at the mode's
// rate, timed at the start; else a clock at the mode's exact rate, from
// its dot clock and total dots (RandR), which keeps the show's durations
// the display's, though not in step with its blanks; where the system
// tells no mode's exact timing (SDL gives a whole number of Hz), the
// virtual clock stays.
//
// With INTRO_TRACE_VBL the trace gets "X ns on WIDTHxHEIGHT PERIOD_NS
// PACING" (PACING: blank, clock or show) when it begins, "X ns clock" when
// the blank is lost and the mode's clock takes over, and "X ns off" when
// it ends, ns counted from traceOrigin.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <cstdio>

bool ExactFullscreenEnter(SDL_Window* window, std::FILE* trace, std::int64_t traceOrigin, std::int64_t lastPeriod);
void ExactFullscreenLeave();
bool ExactFullscreenOn();
bool ExactFullscreenTall();
bool ExactFullscreenPaces();
std::int64_t ExactFullscreenRetrace(std::int64_t lastPeriod);
