// A game controller that exists only inside the program, for the window's
// tests: with INTRO_VIRTUAL_PAD=FILE in the environment, SDL's virtual
// joystick, driven by the lines appended to FILE while the show runs. It
// reaches the host through SDL's own controller events, as a real one does.
//
//   attach          plugs it in: a controller with SDL's standard buttons
//                   and axes, mapped one to one
//   detach          unplugs it
//   BUTTON 1 | 0    presses or lets go of a button, by SDL's name for it
//                   (a, b, back, start, dpup, dpdown, ...)
//   AXIS VALUE      moves an axis, by SDL's name (leftx, lefty, ...), to
//                   VALUE in -32768..32767
//
//   VirtualPadStart()   opens FILE, once SDL's controller support runs
//   VirtualPadPump()    carries out the lines appended since the last call;
//                       SDL sends the events at its next pump
// Lines are taken whole: a line still being written waits for its end. A
// line that means nothing is said on standard error and skipped. Without
// the variable both calls do nothing.
#pragma once

void VirtualPadStart();
void VirtualPadPump();
