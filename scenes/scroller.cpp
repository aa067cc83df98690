// The text scroller of the final scene.
//
// Carac2 draws one 8x8 glyph cut from the font sheet `Font` (three bands of
// 40 cells, 8 rows each, 320 bytes a row; value 0 is transparent). Glyph n
// serves text byte n + 32, so the sheet covers the bytes 0x20..0x97.
//
// Afftexte lays out up to 25 lines of `Texte` from line start `CurentI`, the
// first one at Frame index `pos`, then scrolls one pixel row up. Every byte
// but a line feed takes an 8-pixel cell; a line feed moves to column 0 eight
// pixel rows below the row that holds the position. When the first line has
// left the screen, the next line becomes the first one and the scroll starts
// one row above the top again, so the block keeps moving without a jump; a
// call that met no line feed sends the text back to its beginning.
//
// Positions are Frame indices y * 320 + x and may be negative (rows above the
// top edge). A glyph pixel is written only at indices 1..63999, never at 0.
// A glyph whose 64 target indices all lie in 1..63999 (nearly every glyph) is
// laid down eight pixels at a time under a byte mask of its opaque pixels;
// one across the top or bottom edge is drawn pixel by pixel.
#include "scenes/scroller.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "assets/loaders.h"
#include "hw/testa.h"

int CurentI;
int scrlpos;
char tictac = 1;
int cellBlit = SSE2_BLIT_BUILT ? BLIT_SSE2 : BLIT_WORDS;

namespace {

constexpr int GLYPHS = FONT_GLYPHS;   // cells on the font sheet (assets/file_layout.h)
constexpr int BAND_BYTES = 8 * FRAME_WIDTH;
constexpr int LINE_BYTES = 8 * FRAME_WIDTH;
constexpr int MAX_LINES = 25;

// Row of a Frame index, rounded toward minus infinity so that a position
// above the top edge stays on its own row.
int RowOf(int pos) { return pos >= 0 ? pos / FRAME_WIDTH : -((-pos + FRAME_WIDTH - 1) / FRAME_WIDTH); }

// Where a glyph is wholly on the Frame: its first pixel at index 1 or more,
// its last (7 rows and 7 columns on) at 63999 or less.
constexpr int LAST_WHOLE_POS = FRAME_BYTES - 1 - (7 * FRAME_WIDTH + 7);

// Eight rows of eight glyph bytes over the target, 320 bytes a row for both:
// a byte of 0 keeps the target's byte, any other replaces it.
void BlitCellWords(unsigned char* target, const unsigned char* glyph) {
    constexpr std::uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr std::uint64_t HIGH = 0x8080808080808080ull;
    for (int row = 0; row < 8; ++row) {
        std::uint64_t g, d;
        std::memcpy(&g, glyph, 8);
        std::memcpy(&d, target, 8);
        // Bit 7 of a byte set when the byte is not 0 (no carry crosses bytes),
        // spread to the whole byte.
        const std::uint64_t opaque = (((g & LOW7) + LOW7) | g) & HIGH;
        const std::uint64_t mask = (opaque >> 7) * 0xFF;
        d = (d & ~mask) | g;
        std::memcpy(target, &d, 8);
        glyph += FRAME_WIDTH;
        target += FRAME_WIDTH;
    }
}

#if defined(__SSE2__)
// Two rows at a time: a byte of the mask is all ones where the glyph is 0.
inline void BlitTwoRowsSse2(unsigned char* target, const unsigned char* glyph) {
    const __m128i g = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(glyph)),
                                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(glyph + FRAME_WIDTH)));
    __m128i d = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(target)),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(target + FRAME_WIDTH)));
    d = _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(g, _mm_setzero_si128()), d), g);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(target), d);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(target + FRAME_WIDTH), _mm_unpackhi_epi64(d, d));
}

void BlitCellSse2(unsigned char* target, const unsigned char* glyph) {
    BlitTwoRowsSse2(target, glyph);
    BlitTwoRowsSse2(target + 2 * FRAME_WIDTH, glyph + 2 * FRAME_WIDTH);
    BlitTwoRowsSse2(target + 4 * FRAME_WIDTH, glyph + 4 * FRAME_WIDTH);
    BlitTwoRowsSse2(target + 6 * FRAME_WIDTH, glyph + 6 * FRAME_WIDTH);
}
#endif

}   // namespace

void Carac2(unsigned char* scr, int num, int pos) {
    // A byte without a cell on the sheet draws nothing; it still takes its
    // cell in the layout.
    if (num < 0 || num >= GLYPHS) return;
    int band = 0;
    int cell = num;
    if (num > 79) {
        band = 2 * BAND_BYTES;
        cell = num - 80;
    } else if (num > 39) {
        band = BAND_BYTES;
        cell = num - 40;
    }
    int pt = cell * 8 + band;
    if (pos + 7 * FRAME_WIDTH + 7 <= 0 || pos >= FRAME_BYTES) return;   // wholly off the Frame
    if (pos > 0 && pos <= LAST_WHOLE_POS) {
#if defined(__SSE2__)
        if (cellBlit == BLIT_SSE2) {
            BlitCellSse2(scr + pos, Font + pt);
            return;
        }
#endif
        BlitCellWords(scr + pos, Font + pt);
        return;
    }
    int ps = pos;
    for (int row = 0; row < 8; ++row) {
        for (int x = 0; x < 8; ++x) {
            if (Font[pt] != 0 && ps > 0 && ps < FRAME_BYTES) scr[ps] = Font[pt];
            ++pt;
            ++ps;
        }
        pt += FRAME_WIDTH - 8;
        ps += FRAME_WIDTH - 8;
    }
}

void Afftexte(unsigned char* scr, int pos, char ouinon) {
    int limite = 0;      // line feeds met
    int Firstline = 0;   // start of the second line drawn, 0 if none
    int i = CurentI;
    while (i < ATexteSize && limite < MAX_LINES) {
        const unsigned char b = Texte[i];
        if (b != 0x20 && b != 0x0D && b != 0x0A) {
            Carac2(scr, b - 32, pos);
        } else if (b == 0x0A) {
            // The +8 below brings the position to column 0, 8 rows down.
            pos = RowOf(pos) * FRAME_WIDTH + LINE_BYTES - 8;
            ++limite;
            if (Firstline == 0) Firstline = i + 1;
        }
        pos += 8;
        ++i;
    }
    if (ouinon != 0) scrlpos -= FRAME_WIDTH;
    if (scrlpos < -LINE_BYTES) {
        CurentI = Firstline;
        scrlpos = -FRAME_WIDTH;
    }
}
