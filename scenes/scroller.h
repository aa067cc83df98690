// The text scroller of the final scene: 8x8 glyphs cut from the font sheet.
#pragma once

extern int CurentI;   // index in Texte of the first line drawn
extern int scrlpos;   // Frame index of the first line drawn
extern char tictac;   // scroll flag passed by balance, always 1

// How a glyph that lies wholly on the Frame is laid down: eight bytes a row,
// its opaque pixels chosen by a byte mask, either with SSE2 (two rows at a
// time) or in plain 64-bit words, which any processor runs. Both give the
// bytes of the pixel-by-pixel drawing that glyphs across an edge keep.
constexpr int BLIT_WORDS = 0;
constexpr int BLIT_SSE2 = 1;
#if defined(__SSE2__)
constexpr bool SSE2_BLIT_BUILT = true;
#else
constexpr bool SSE2_BLIT_BUILT = false;   // BLIT_SSE2 draws with words
#endif
extern int cellBlit;   // BLIT_SSE2 where it is built, else BLIT_WORDS

void Carac2(unsigned char* scr, int num, int pos);
void Afftexte(unsigned char* scr, int pos, char ouinon);
