// Placeholder until the text scroller lands.
#include "scenes/scroller.h"

int CurentI;
int scrlpos;
char tictac = 1;

void Carac2(unsigned char*, int, int) {}
void Afftexte(unsigned char*, int, char) {}
