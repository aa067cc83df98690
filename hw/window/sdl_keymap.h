// From SDL's physical key positions to the bytes a PC keyboard sends in scan
// code set 1, for the desktop host's LASTKEY (the table, and what it makes of
// prefixed keys and Pause, is hw/set1_keys.h).
//
//   Set1Byte(scancode, down)  the last byte the keyboard would have sent for
//                             that key going down (its make code, also on each
//                             automatic repeat) or up (make code + 0x80), or
//                             -1 when the key sends nothing.
#pragma once

#include <SDL_scancode.h>

#include <array>

#include "hw/set1_keys.h"

namespace keymap {

// Make code by scancode; 0 where the keyboard has no such key.
constexpr std::array<unsigned char, SDL_NUM_SCANCODES> MakeCodes() {
    std::array<unsigned char, SDL_NUM_SCANCODES> codes{};
#define KEYMAP_SDL_ENTRY(sdl, code, make) codes[SDL_SCANCODE_##sdl] = make;
    SET1_KEYS(KEYMAP_SDL_ENTRY)
#undef KEYMAP_SDL_ENTRY
    return codes;
}

inline constexpr std::array<unsigned char, SDL_NUM_SCANCODES> MAKE_CODES = MakeCodes();

constexpr int Set1Byte(SDL_Scancode scancode, bool down) {
    if (scancode == SDL_SCANCODE_PAUSE) return down ? SET1_PAUSE_LAST_BYTE : -1;
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return -1;
    const int make = MAKE_CODES[scancode];
    if (make == 0) return -1;
    return down ? make : make + SET1_RELEASE;
}

}   // namespace keymap
