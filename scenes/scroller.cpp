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
#include "scenes/scroller.h"

#include "assets/loaders.h"
#include "hw/testa.h"

int CurentI;
int scrlpos;
char tictac = 1;

namespace {

constexpr int GLYPHS = 120;               // cells on the font sheet
constexpr int BAND_BYTES = 8 * FRAME_WIDTH;
constexpr int LINE_BYTES = 8 * FRAME_WIDTH;
constexpr int MAX_LINES = 25;

// Row of a Frame index, rounded toward minus infinity so that a position
// above the top edge stays on its own row.
int RowOf(int pos) {
    return pos >= 0 ? pos / FRAME_WIDTH : -((-pos + FRAME_WIDTH - 1) / FRAME_WIDTH);
}

}  // namespace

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
    int limite = 0;       // line feeds met
    int Firstline = 0;    // start of the second line drawn, 0 if none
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
