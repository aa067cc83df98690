// The show driver: the fixed sequence of the show and the language menu.
#pragma once

// The show's sequence, from the music start to "Bye !"; returns the exit status
// of the normal end.
int ShowMain(int argc, char* argv[]);

// The language menu: arrows, Up/Down/Enter, the clear, and the chosen text
// loaded with its size. Returns the last scan code read, always Enter's.
int LanguageMenu();

extern int i;                 // the driver's counters
extern int j;
extern int posflechec;        // row of the bright arrow: 158 or 182
extern int posfleches;        // row of the dark arrow: the other one
extern bool MusicStarted;     // the start command was sent, the stop not yet

constexpr int SCAN_ESC = 0x01;
constexpr int SCAN_ENTER = 0x1C;
constexpr int SCAN_UP = 0x48;
constexpr int SCAN_DOWN = 0x50;

// The most frame procedure calls a model phase makes when Up does not cut it.
constexpr int MODEL_PHASE_CALLS = 300;

constexpr const char* MUSIC_START = "MMI saturne.MOD";
constexpr const char* MUSIC_STOP = "MMI -MD STOP ENDMD";
