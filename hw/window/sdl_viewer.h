// The window's mouse and game controllers as the keyboard: SDL's events of
// either become the set-1 bytes of hw/viewer_input.h in the host's key
// queue, so the show reads nothing new. The keyboard itself is untouched.
//
//   ViewerStart()              once the window is open: SDL's game controller
//                              support (its built-in mapping database); the
//                              controllers already plugged in, and every one
//                              plugged in later, arrive as events
//   ViewerEvent(event, window, keys)
//                              takes one SDL event; true when it was the
//                              mouse's or a controller's
//   ViewerPresented()          the show presented (COPY1, COPY2)
//   ViewerRead(byte)           LASTKEY returned byte
//   ViewerWaitLimitMs()        the longest an event wait may last now, in
//                              milliseconds, or -1 for no limit: until a
//                              byte waiting to be sent is due, and while a
//                              controller is plugged in, about two retrace
//                              periods (SDL's own controller updates are off:
//                              they would make every wait poll each
//                              millisecond)
//   ViewerTick(keys)           updates the controllers (their events come at
//                              the next poll), takes in the test pad's lines
//                              (hw/window/sdl_virtual_pad.h) and sends what may go
//                              now (hw/viewer_input.h lets the viewer's bytes
//                              go one per present); the host calls it
//                              whenever it takes in events
//
// The mouse: the left button, pressed on the picture (the 4:3 rectangle the
// scaler draws into, hw/window/sdl_scale.h), taps there. A touch screen's touches
// come as the same mouse events. Controllers: A or Start is Enter, the d-pad
// and the left stick Up and Down, B or Back Esc in the final scene; a
// controller unplugged while a button is held releases it. All controllers
// count alike.
#pragma once

#include <SDL.h>

#include "hw/window/sdl_keyqueue.h"

void ViewerStart();
bool ViewerEvent(const SDL_Event& event, SDL_Window* window, keyqueue::Queue& keys);
void ViewerPresented();
void ViewerRead(int byte);
int ViewerWaitLimitMs();
void ViewerTick(keyqueue::Queue& keys);
