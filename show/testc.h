// The show driver: the fixed sequence of the show and the language menu.
// What hosts take from it is in show/show.h.
#pragma once

#include "show/show.h"

// The language menu: arrows, Up/Down/Enter, the clear, and the chosen text
// loaded with its size. Returns the last scan code read, always Enter's.
int LanguageMenu();

extern int i;   // the driver's counters
extern int j;
extern int posflechec;      // row of the bright arrow: 158 or 182
extern int posfleches;      // row of the dark arrow: the other one
extern bool MusicStarted;   // the start command was sent, the stop not yet
