// The language menu of the start screen.
#include <cstring>

#include "assets/file_layout.h"
#include "assets/loaders.h"
#include "hw/testa.h"
#include "show/testc.h"

int posflechec;
int posfleches;

// Copies all 364 sprite bytes, colour 0 included: the sprites have no
// transparent colour and always cover their rectangle whole.
static void DrawArrow(const unsigned char* sprite, int row) {
    // The counters are the driver's globals i and j, so a caller must not run a loop of its own on
    // either across this call.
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
        // Up and Down set both rows outright instead of swapping them, so a key that LASTKEY
        // reports on several passes leaves the arrows in place. Other keys change nothing.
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
    // The bright arrow's row is the only record of the choice, so Enter pressed straight away
    // loads the French text.
    if (posflechec == UPPER_ROW) {
        Littexte("francais.txt");
        ATexteSize = FRENCH_TEXT_SIZE;
    } else {
        Littexte("anglais.txt");
        ATexteSize = ENGLISH_TEXT_SIZE;
    }
    return touche;
}
