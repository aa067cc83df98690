// The back buffers, the background and the block copies of the display layer.
#include "hw/testa.h"

#include <cstdint>
#include <cstring>

alignas(16) unsigned char scr1[FRAME_BYTES];
alignas(16) unsigned char scr2[FRAME_BYTES];
alignas(16) unsigned char picbuf[FRAME_BYTES];

// 4000 steps of four 32-bit words, ascending; memcpy of each word keeps it
// free of aliasing assumptions and compiles to plain moves.
static void CopyFrameWords(const unsigned char* source, unsigned char* destination) {
    for (int step = 0; step < FRAME_BYTES; step += 16) {
        std::uint32_t words[4];
        std::memcpy(words, source + step, 16);
        std::memcpy(destination + step, words, 16);
    }
}

void SETBG1() { CopyFrameWords(picbuf, scr1); }
void SETBG2() { CopyFrameWords(picbuf, scr2); }

void Coop(const unsigned char* bufb, unsigned char* scr) {
    for (int k = 0; k < FRAME_BYTES; ++k) scr[k] = bufb[k];
}
