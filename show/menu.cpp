// The language menu of the start screen.
#include <cstring>

#include "assets/loaders.h"
#include "hw/testa.h"
#include "show/testc.h"

int posflechec;
int posfleches;

constexpr int ARROW_COLUMN = 180;
constexpr int ARROW_WIDTH = 28;
constexpr int ARROW_HEIGHT = 13;
constexpr int UPPER_ROW = 158;
constexpr int LOWER_ROW = 182;

// Copies all 364 sprite bytes, colour 0 included: the sprites have no
// transparent colour and always cover their rectangle whole.
static void DrawArrow(const unsigned char* sprite, int row) {
    for (j = 0; j < ARROW_HEIGHT; ++j)
        for (i = 0; i < ARROW_WIDTH; ++i)
            scr1[(row + j) * FRAME_WIDTH + ARROW_COLUMN + i] = sprite[j * ARROW_WIDTH + i];
}

static void DrawArrows() {
    DrawArrow(Flc, posflechec);
    DrawArrow(Fls, posfleches);
}

int LanguageMenu() {
    int touche = 0;
    posflechec = UPPER_ROW;
    posfleches = LOWER_ROW;
    DrawArrows();
    while (touche != SCAN_ENTER) {
        COPY1();
        touche = LASTKEY();
        if (touche == SCAN_UP) {
            posflechec = UPPER_ROW;
            posfleches = LOWER_ROW;
            DrawArrows();
        }
        if (touche == SCAN_DOWN) {
            posflechec = LOWER_ROW;
            posfleches = UPPER_ROW;
            DrawArrows();
        }
    }
    for (i = 0; i < FRAME_BYTES; ++i) scr1[i] = 0;
    COPY1();
    if (posflechec == UPPER_ROW) {
        Littexte("francais.txt");
        ATexteSize = 6698;
    } else {
        Littexte("anglais.txt");
        ATexteSize = 6240;
    }
    return touche;
}
