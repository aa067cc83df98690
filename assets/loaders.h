// The four loaders and the buffers they fill.
//
// Litbmp    picture: skips 54 bytes, 256 colour entries (blue, green, red,
//           dropped) each shifted right by 2 into the Palette, then 64000 pixel
//           bytes as one block read into the Frame, in file order.
// Litfleche arrow sprite: the first 364 bytes, one at a time.
// LitFont   font sheet: skips 1399 bytes, then 7680 bytes one at a time.
// Littexte  text: up to 6698 bytes as one block read into Texte.
// A single-byte read past the end of a file stores 255; a block read keeps
// what it read and leaves the rest of its destination as it was. A file that
// cannot be opened ends the program with "Erreur fichier." and status 1; a
// file that is not a regular one (a FIFO, a folder, a device) is one of those.
#pragma once
#include <cstdio>

#include "assets/file_layout.h"
#include "hw/testa.h"

extern unsigned char pbuf0[FRAME_BYTES], pbuf1[FRAME_BYTES], pbuf2[FRAME_BYTES], pbuf3[FRAME_BYTES], pbuf4[FRAME_BYTES],
    pbuf5[FRAME_BYTES], pbuf6[FRAME_BYTES], pbuf7[FRAME_BYTES], pbuf8[FRAME_BYTES], pbuf9[FRAME_BYTES];
extern unsigned char pal[PALETTE_BYTES];    // background "fond.bmp"
extern unsigned char pal2[PALETTE_BYTES];   // title pictures
extern unsigned char pal3[PALETTE_BYTES];   // start screen "debut.bmp"
extern unsigned char Flc[SPRITE_BYTES];     // bright arrow
extern unsigned char Fls[SPRITE_BYTES];     // dark arrow
extern unsigned char Font[FONT_BYTES];
extern unsigned char Texte[TEXT_BYTES];
extern int ATexteSize;   // bytes of Texte shown, set by the menu
extern std::FILE* f;     // the one open data file

void Litbmp(const char* chaine, unsigned char* bufa, unsigned char* pali);
void Litfleche(const char* chaine, unsigned char* bufb);
void LitFont(const char* chaine, unsigned char* ft);
void Littexte(const char* chaine);
