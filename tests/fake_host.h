// A recording host for the unit tests: every platform operation is logged,
// the keyboard follows a script, and the end of the program is an exception.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "hw/key_script.h"
#include "hw/testa.h"

namespace fake {

struct Present {
    long retraces;                      // retrace waits before it
    std::vector<unsigned char> frame;   // empty unless keepFrames
    std::array<unsigned char, PALETTE_BYTES> palette;
};

// Thrown by EndProgram.
struct ProgramEnded {
    int status;
};

extern std::vector<Present> presents;
extern std::vector<std::string> commands;
extern std::vector<int> modes;           // SETMODE arguments, in order
extern std::vector<std::string> calls;   // "S_VBL", "COPY1", "COPY2", "SETPAL", "SETMODE"
extern std::vector<KeyChange> keys;      // non-decreasing presents
extern long retraces;
extern long keyReads;
extern bool keepFrames;
extern std::array<unsigned char, PALETTE_BYTES> palette;
// Throws ProgramEnded{0} once this many presents have happened (-1: never).
extern long stopAfterPresents;
// When set, LASTKEY returns what readKey gives in place of the key script,
// and afterPresent runs after each present has been recorded.
extern int (*readKey)();
extern void (*afterPresent)();

// Clears the log, the key script and the settings above.
void Reset();

}   // namespace fake
