// The host of the fuzz targets: a display that shows nothing, a keyboard that
// never sends a byte, a command interpreter that runs nothing. Ending the
// program is a fault here (no input may make a loader or the scroller end
// it), so EndProgram aborts and libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>

#include "hw/host.h"
#include "hw/testa.h"

void COPY1() {}
void COPY2() {}
void S_VBL() {}
void SETPAL(const unsigned char*) {}
void SETMODE(int) {}
int LASTKEY() { return 0; }
int RunCommand(const char*) { return 0; }

void EndProgram(int status) {
    std::fprintf(stderr, "fuzz host: the show ended the program with status %d\n", status);
    std::abort();
}
