// The twirl scene: trig tables, the two twirl-field slots, the lens window and
// the final scene's frame procedure.
#pragma once
#include <cstdint>

#include "show/shared.h"

extern std::int32_t coss[257];
extern std::int32_t sinn[257];
extern std::int32_t decalage[100][100][2];   // [column][row][slot]
extern int decdes;                           // slot being built; 1 - decdes is shown
extern int alph;
extern int median;
extern int dir;
extern int cptdec;

void FillTrigTables();   // leaves alpha at 2 * PI
int Rayon(int a, int b, int c);
double Angle(int a, int b);
void InitDec(int par, int decpt, int etap);
void Animate(unsigned char* scr);
void balance();
