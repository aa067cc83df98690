// The show's sequence: music, loads, tables, menu, title animation, the two
// model phases, the final scene, and the exit.
#include "show/testc.h"

#include <cstdio>
#include <cstring>

#include "assets/loaders.h"
#include "hw/testa.h"
#include "scenes/pointcloud.h"
#include "scenes/twirl.h"

int i;
int j;
bool MusicStarted;

void StopMusicIfStarted() {
    if (!MusicStarted) return;
    MusicStarted = false;
    RunCommand(MUSIC_STOP);
}

// One cycle of the title animation: each picture is copied into a back
// buffer, then the retrace is awaited, then that buffer is presented.
static void TitleCycle() {
    unsigned char* const pictures[10] = {pbuf0, pbuf1, pbuf2, pbuf3, pbuf4, pbuf5, pbuf6, pbuf7, pbuf8, pbuf9};
    for (int picture = 0; picture < 10; ++picture) {
        if (picture % 2 == 0) {
            Coop(pictures[picture], scr1);
            S_VBL();
            COPY1();
        } else {
            Coop(pictures[picture], scr2);
            S_VBL();
            COPY2();
        }
    }
}

// A model phase: at most MODEL_PHASE_CALLS calls of its frame procedure, ended early by Up.
// The key is read first, and both tests are made on every pass.
static void ModelPhase(void (*frameProcedure)()) {
    i = MODEL_PHASE_CALLS;
    for (;;) {
        const int key = LASTKEY();
        const bool callsLeft = i > 0;
        if (key != SCAN_UP && callsLeft) {
            frameProcedure();
            --i;
        } else {
            break;
        }
    }
}

int ShowMain(int argc, char* argv[]) {
    (void)argv;   // only the number of arguments counts
    const bool withMusic = argc != 2;
    if (withMusic) {
        RunCommand(MUSIC_START);
        MusicStarted = true;
    }
    Litbmp("fond.bmp", picbuf, pal);
    Litfleche("fclairl.bmp", Flc);
    Litfleche("fsmbrl.bmp", Fls);
    Litbmp("debut.bmp", pbuf0, pal3);
    unsigned char* const titles[9] = {pbuf1, pbuf2, pbuf3, pbuf4, pbuf5, pbuf6, pbuf7, pbuf8, pbuf9};
    char name[16];
    for (int k = 1; k <= 9; ++k) {
        std::snprintf(name, sizeof name, "tb%d.bmp", k);
        Litbmp(name, titles[k - 1], pal2);
    }
    LitFont("font-4.bmp", Font);
    for (int etap = 0; etap < 4; ++etap) InitDec(10, 1 - decdes, etap);
    SETMODE(0x13);
    FillTrigTables();
    SETPAL(pal3);
    ScaleModels();
    Coop(pbuf0, scr1);
    Litbmp("tb0.bmp", pbuf0, pal2);
    int touche = LanguageMenu();
    SETPAL(pal2);
    for (i = 30; i > 0; --i) TitleCycle();
    std::memset(scr1, 0, FRAME_BYTES);
    COPY1();
    SETPAL(pal);
    ModelPhase(balance1);
    ModelPhase(balance2);
    while (touche != SCAN_ESC) {
        touche = LASTKEY();
        balance();
    }
    SETMODE(0x03);
    std::fputs("Bye !\n", stdout);
    std::fflush(stdout);
    if (withMusic) StopMusicIfStarted();
    return 0;
}
