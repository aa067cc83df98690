// testa: the display and input layer, the one contract every host fulfils.
//
// The show draws into three memory Frames (scr1, scr2, picbuf) and reaches the
// screen, the keyboard, the command interpreter and the end of the program
// only through the operations below. SETBG1, SETBG2 and Coop are plain copies
// (hw/testa.cpp) shared by every host; the rest is implemented once per host:
//   hw/window/sdl_host.cpp       a real window and keyboard (the `intro` program)
//   hw/capture/capture_host.cpp  no window, no waiting, every present kept (`intro-capture`)
//   web/web_host.cpp             a canvas and the keyboard of a web page (WebAssembly, web/)
//   hw/null_host.cpp             keeps the Frames and the colour table, nothing else:
//                                the template for a new platform, and the fuzz host's base
//   tests/fake_host.cpp          records every operation for the unit tests
//
// A new host provides every operation of the "platform" list below, links
// the show library, and calls ShowMain from its main (see hw/null_host.cpp).
//
// What callers rely on:
//   COPY1/COPY2  once they return the screen shows that Frame through the current
//                colour table; the buffer may be redrawn at once.
//   S_VBL        returns at the start of the next retrace period, never twice in
//                one period (hw/retrace_clock.h: 1796/125875 s, about 70.086 a second).
//   SETPAL       768 bytes of six-bit red, green, blue; recolours what is shown.
//                Only the low six bits of a component count (WidenComponent).
//   SETMODE      0x13 opens the 320x200 screen showing index 0, 0x03 closes it.
//   LASTKEY      the last scan code set 1 byte the keyboard sent, 0 before any;
//                never waits, consumes nothing the show could notice.
//   RunCommand   hands one command line to the command interpreter (or what the
//                host has in its place) and returns when it has finished; the
//                show never looks at the result.
//   EndProgram   ends the program with the given status after the host has let
//                go of its window, files and devices; never returns.
// And one the show provides back to its hosts:
//   StopMusicIfStarted  sends the music stop command if the start command was
//                sent and the stop has not been sent yet. Hosts call it when the
//                show is cut short (window closed, SIGINT, SIGTERM, no display).
#pragma once

constexpr int FRAME_BYTES = 64000;   // 320 x 200 colour indices, row-major
constexpr int FRAME_WIDTH = 320;
constexpr int FRAME_HEIGHT = 200;
constexpr int PALETTE_BYTES = 768;   // 256 x (red, green, blue), each 0..63

extern unsigned char scr1[FRAME_BYTES];
extern unsigned char scr2[FRAME_BYTES];
extern unsigned char picbuf[FRAME_BYTES];

// Shared by every host.
void SETBG1();
void SETBG2();
void Coop(const unsigned char* bufb, unsigned char* scr);

// Platform operations, one set per host.
void COPY1();
void COPY2();
void S_VBL();
void SETPAL(const unsigned char* pal);
void SETMODE(int mode);
int LASTKEY();
int RunCommand(const char* line);
[[noreturn]] void EndProgram(int status);

// Provided by the show.
void StopMusicIfStarted();

// A six-bit colour component as an eight-bit one, as every host shows it:
// only its low six bits count, and 63 becomes 255.
inline unsigned char WidenComponent(unsigned char component) {
    const unsigned c = component & 0x3Fu;
    return static_cast<unsigned char>((c << 2) | (c >> 4));
}
