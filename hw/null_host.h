// The null host: the platform operations of hw/testa.h with no device behind
// them. It keeps what a screen would show and the colour table in force, so
// a caller can look at them, and does nothing else: no window, no waiting, a
// keyboard that never sends a byte, a command interpreter that runs nothing.
// It is the template for a new platform (each operation says what a real one
// does in its place) and the base of the fuzz host.
#pragma once
#include "hw/testa.h"

namespace null_host {

extern unsigned char screen[FRAME_BYTES];          // the Frame last presented
extern unsigned char colourTable[PALETTE_BYTES];   // as SETPAL loaded it
extern int mode;                                   // last SETMODE argument, 0x03 at start

// What EndProgram does once the host has let go of everything: by default
// std::exit(status). A fuzz host makes it a fault instead.
using EndHook = void (*)(int status);
void SetEndHook(EndHook hook);

}   // namespace null_host
