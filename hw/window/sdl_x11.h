// What the desktop host asks of Xlib itself, where SDL's X11 driver does not
// tell it.
//
//   X11DisplayFailure()   why the X display cannot be opened, for the
//                         host's message when SDL finds no display it can
//                         show a window on (SDL's X11 driver gives up
//                         without a word and SDL goes on to drivers that
//                         show nothing): "DISPLAY is not set", "cannot open
//                         X display \":7\": Connection refused" and the
//                         like; empty when the display opens, or Xlib is
//                         not built in (a system without X, such as Windows)
//   X11FullscreenUnmanaged(window)
//                         true when the window is an X11 one and no window
//                         manager that takes fullscreen requests runs on its
//                         screen (none, or one that does not list
//                         _NET_WM_STATE_FULLSCREEN among what it supports):
//                         SDL's fullscreen there changes only SDL's own
//                         record of the window's size, not the window. False
//                         on every other video driver, and without Xlib.
#pragma once
#include <SDL.h>

#include <string>

std::string X11DisplayFailure();
bool X11FullscreenUnmanaged(SDL_Window* window);
