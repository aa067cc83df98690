// The text scroller of the final scene: 8x8 glyphs cut from the font sheet.
#pragma once

extern int CurentI;     // index in Texte of the first line drawn
extern int scrlpos;     // Frame index of the first line drawn
extern char tictac;     // scroll flag passed by balance, always 1

void Carac2(unsigned char* scr, int num, int pos);
void Afftexte(unsigned char* scr, int pos, char ouinon);
