// Placeholder desktop host until the window lands: runs headless.
#include <cstdlib>

#include "hw/host.h"
#include "hw/testa.h"
#include "show/testc.h"

void COPY1() {}
void COPY2() {}
void S_VBL() {}
void SETPAL(const unsigned char*) {}
void SETMODE(int) {}
int LASTKEY() { return 0x1C; }
int RunCommand(const char* line) { return std::system(line); }
void EndProgram(int status) { std::exit(status); }

int main(int argc, char* argv[]) { return ShowMain(argc, argv); }
