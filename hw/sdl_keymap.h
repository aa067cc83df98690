// From SDL's physical key positions to the bytes a PC keyboard sends in scan
// code set 1, for the desktop host's LASTKEY (the table is hw/set1_keys.h).
//
//   Set1Byte(scancode, down)  the last byte the keyboard would have sent for
//                             that key going down (its make code, also on each
//                             automatic repeat) or up (make code + 0x80), or
//                             -1 when the key sends nothing.
//
// SDL scancodes name positions, not letters, so the table holds whatever the
// keyboard layout. Keys that a PC keyboard sends behind a 0xE0 prefix (the
// separate cursor block, keypad Enter and slash, right Ctrl and Alt, the
// Windows keys) end with the same byte as their unprefixed twins, which is
// what port 0x60 holds afterwards: the cursor arrows read as the keypad's.
// Pause sends E1 1D 45 E1 9D C5 when pressed and nothing when released.
#pragma once

#include <SDL_scancode.h>

#include <array>

#include "hw/set1_keys.h"

namespace keymap {

constexpr int PAUSE_LAST_BYTE = SET1_PAUSE_LAST_BYTE;

struct Entry {
    SDL_Scancode scancode;
    unsigned char make;
};

// Make codes of the standard keyboard (with the ISO and Japanese extra keys
// and the common media keys), by SDL scancode: the table every host shares.
#define KEYMAP_SDL_ENTRY(sdl, code, make) {SDL_SCANCODE_##sdl, make},
constexpr Entry TABLE[] = {SET1_KEYS(KEYMAP_SDL_ENTRY)};
#undef KEYMAP_SDL_ENTRY

// Make code by scancode; 0 where the keyboard has no such key.
constexpr std::array<unsigned char, SDL_NUM_SCANCODES> MakeCodes() {
    std::array<unsigned char, SDL_NUM_SCANCODES> codes{};
    for (const Entry& entry : TABLE) codes[entry.scancode] = entry.make;
    return codes;
}

inline constexpr std::array<unsigned char, SDL_NUM_SCANCODES> MAKE_CODES = MakeCodes();

constexpr int Set1Byte(SDL_Scancode scancode, bool down) {
    if (scancode == SDL_SCANCODE_PAUSE) return down ? PAUSE_LAST_BYTE : -1;
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return -1;
    const int make = MAKE_CODES[scancode];
    if (make == 0) return -1;
    return down ? make : make + 0x80;
}

}  // namespace keymap
