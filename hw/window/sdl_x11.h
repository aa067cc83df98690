// Why the X display cannot be opened, for the desktop host's message when
// SDL finds no display it can show a window on. SDL's X11 driver gives up
// without a word and SDL goes on to drivers that show nothing; this asks
// Xlib itself.
//
//   X11DisplayFailure()   "DISPLAY is not set", "cannot open X display
//                         \":7\": Connection refused" and the like; empty
//                         when the display opens, or Xlib is not built in
//                         (a system without X, such as Windows)
#pragma once
#include <string>

std::string X11DisplayFailure();
