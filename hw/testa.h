// testa: the display and input layer, the one contract every host fulfils.
//
// The show draws into three memory Frames (scr1, scr2, picbuf) and reaches the
// screen and the keyboard only through the operations below. SETBG1, SETBG2 and
// Coop are plain copies (hw/testa.cpp); COPY1, COPY2, S_VBL, SETPAL, SETMODE and
// LASTKEY are platform operations, implemented once per host:
//   hw/sdl_host.cpp      a real window and keyboard (the `intro` program)
//   hw/capture_host.cpp  no window, no waiting, every present kept (`intro-capture`)
//
// What callers rely on:
//   COPY1/COPY2  once they return the screen shows that Frame through the current
//                colour table; the buffer may be redrawn at once.
//   S_VBL        returns at the start of the next retrace period, never twice in
//                one period (about 70.086 per second).
//   SETPAL       768 bytes of six-bit red, green, blue; recolours what is shown.
//   SETMODE      0x13 opens the 320x200 screen showing index 0, 0x03 closes it.
//   LASTKEY      the last scan code set 1 byte the keyboard sent, 0 before any;
//                never waits, consumes nothing.
#pragma once

constexpr int FRAME_BYTES = 64000;   // 320 x 200 colour indices, row-major
constexpr int FRAME_WIDTH = 320;
constexpr int FRAME_HEIGHT = 200;
constexpr int PALETTE_BYTES = 768;   // 256 x (red, green, blue), each 0..63

extern unsigned char scr1[FRAME_BYTES];
extern unsigned char scr2[FRAME_BYTES];
extern unsigned char picbuf[FRAME_BYTES];

void SETBG1();
void SETBG2();
void Coop(const unsigned char* bufb, unsigned char* scr);

void COPY1();
void COPY2();
void S_VBL();
void SETPAL(const unsigned char* pal);
void SETMODE(int mode);
int LASTKEY();
