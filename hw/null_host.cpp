// The null host (hw/null_host.h). A new platform starts from a copy of this
// file: each operation below says what a real host does in its place.
//
//   Runs on     anything with a C++ standard library
//   Lacks       every device: nothing shown, no waiting, no key, no command run
//   Depends on  hw/testa.h and the show library, nothing of a system's
//   Proven by   tests/null_host_tests.cpp; the fuzz targets are built on it
#include "hw/null_host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace null_host {

unsigned char screen[FRAME_BYTES];
unsigned char colourTable[PALETTE_BYTES];
int mode = 0x03;

namespace {
[[noreturn]] void ExitWith(int status) {
    std::fflush(stdout);
    std::exit(status);
}
EndHook endHook = nullptr;
}   // namespace

void SetEndHook(EndHook hook) { endHook = hook; }

}   // namespace null_host

// A real host shows the Frame through the colour table before returning.
void COPY1() { std::memcpy(null_host::screen, scr1, FRAME_BYTES); }
void COPY2() { std::memcpy(null_host::screen, scr2, FRAME_BYTES); }

// A real host sleeps until the start of the next retrace period
// (hw/retrace_clock.h), never returning twice in one period.
void S_VBL() {}

// A real host recolours what is shown at once.
void SETPAL(const unsigned char* pal) { std::memcpy(null_host::colourTable, pal, PALETTE_BYTES); }

// A real host opens its screen on 0x13 (showing index 0, colour table
// cleared) and closes it on 0x03.
void SETMODE(int mode) {
    if (mode == 0x13) {
        std::memset(null_host::screen, 0, FRAME_BYTES);
        std::memset(null_host::colourTable, 0, PALETTE_BYTES);
    }
    null_host::mode = mode;
}

// A real host returns the last scan code set 1 byte of its keyboard.
int LASTKEY() { return 0; }

// A real host runs the line, or does in its place what the line asks for.
int RunCommand(const char*) { return 0; }

// A real host closes its window, files and devices first.
void EndProgram(int status) {
    if (null_host::endHook != nullptr) null_host::endHook(status);
    null_host::ExitWith(status);
}
