// The final scene's field build and text drawing written the straightforward
// way, one point and one pixel at a time, on the show's own globals: what the
// tests hold the show's table-driven field build and masked glyph blit to, and
// the "before" of the benchmarks.
//
//   StraightInitDec(par, decpt, etap)   one quarter of a twirl field: radius,
//                                       angle, cosine and sine for every point
//   StraightAnimate(scr)                one lens window, pixel by pixel
//   StraightCarac2(scr, num, pos)       one glyph, every pixel tested on its own
//   StraightAfftexte(scr, pos, ouinon)  the text, drawn with StraightCarac2
//   StraightBalance()                   the final scene's frame procedure with
//                                       the three above
#pragma once
#include <cmath>

#include "assets/loaders.h"
#include "hw/testa.h"
#include "scenes/scroller.h"
#include "scenes/twirl.h"

inline void StraightInitDec(int par, int decpt, int etap) {
    for (int i = etap * 50 / 2; i < (etap + 1) * 50 / 2; ++i)
        for (int j = 0; j < 100; ++j) {
            const int r = Rayon(i, j, 50);
            if (r >= 50) {
                decalage[i][j][decpt] = 0;
                continue;
            }
            const int t = ((50 - r) * par * (50 - r)) / 20;
            const double a = Angle(i, j) + t;
            const int x = static_cast<int>(std::cos(a * 0.001953125) * r + 50.0);
            const int y = static_cast<int>(std::sin(a * 0.001953125) * r + 50.0);
            decalage[i][j][decpt] = (y - j) * 320 + (x - i);
        }
}

inline void StraightAnimate(unsigned char* scr) {
    const int X = coss[(2 * alph) & 255] / 500 + 110;
    const int Y = sinn[alph] / 700 + 50;
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 100; ++j) {
            const int d = (Y + j) * 320 + X + i;
            scr[d] = picbuf[d + decalage[i][j][1 - decdes]];
        }
    alph = (alph + 1) & 255;
}

inline void StraightCarac2(unsigned char* scr, int num, int pos) {
    if (num < 0 || num >= 120) return;
    int band = 0, cell = num;
    if (num > 79) {
        band = 5120;
        cell = num - 80;
    } else if (num > 39) {
        band = 2560;
        cell = num - 40;
    }
    int pt = cell * 8 + band, ps = pos;
    for (int row = 0; row < 8; ++row) {
        for (int x = 0; x < 8; ++x) {
            if (Font[pt] != 0 && ps > 0 && ps < 64000) scr[ps] = Font[pt];
            ++pt;
            ++ps;
        }
        pt += 312;
        ps += 312;
    }
}

inline void StraightAfftexte(unsigned char* scr, int pos, char ouinon) {
    int limite = 0, Firstline = 0, i = CurentI;
    while (i < ATexteSize && limite < 25) {
        const unsigned char b = Texte[i];
        if (b != 0x20 && b != 0x0D && b != 0x0A) {
            StraightCarac2(scr, b - 32, pos);
        } else if (b == 0x0A) {
            const int row = pos >= 0 ? pos / 320 : -((-pos + 319) / 320);
            pos = row * 320 + 2560 - 8;
            ++limite;
            if (Firstline == 0) Firstline = i + 1;
        }
        pos += 8;
        ++i;
    }
    if (ouinon != 0) scrlpos -= 320;
    if (scrlpos < -2560) {
        CurentI = Firstline;
        scrlpos = -320;
    }
}

inline void StraightBalance() {
    S_VBL();
    StraightInitDec(median, decdes, cptdec);
    ++cptdec;
    StraightAnimate(scr1);
    StraightAfftexte(scr1, scrlpos, tictac);
    COPY1();
    SETBG2();

    S_VBL();
    StraightInitDec(median, decdes, cptdec);
    ++cptdec;
    if (cptdec > 3) {
        cptdec = 0;
        decdes = 1 - decdes;
        if (dir == 1 || dir == -1) {
            median += dir;
            if (median > 10) dir = -20;
            if (median < -10) dir = 20;
        } else if (dir > 0) {
            --dir;
        } else {
            ++dir;
        }
    }
    StraightAnimate(scr2);
    StraightAfftexte(scr2, scrlpos, tictac);
    COPY2();
    SETBG1();
}
