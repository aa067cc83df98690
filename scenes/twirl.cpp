// Placeholder until the twirl scene lands.
#include "scenes/twirl.h"

#include "hw/testa.h"

float alpha;
std::int32_t coss[257];
std::int32_t sinn[257];
std::int32_t decalage[100][100][2];
int decdes;
int alph;
int median;
int dir = 1;
int cptdec;

void FillTrigTables() { alpha = PI * 2; }
int Rayon(int, int, int) { return 0; }
double Angle(int, int) { return 0; }
void InitDec(int, int, int) {}
void Animate(unsigned char*) {}
void balance() {
    S_VBL();
    COPY1();
    SETBG2();
    S_VBL();
    COPY2();
    SETBG1();
}
