// What a host takes from the show: its entry point, the command lines it
// hands the command interpreter, the keys it reads and how long a model
// phase runs. The show's own state stays in show/testc.h.
#pragma once

// The show's sequence, from the music start to "Bye !"; returns the exit status
// of the normal end.
int ShowMain(int argc, char* argv[]);

// The scan codes the show reads (set 1 make codes).
constexpr int SCAN_ESC = 0x01;
constexpr int SCAN_ENTER = 0x1C;
constexpr int SCAN_UP = 0x48;
constexpr int SCAN_DOWN = 0x50;

// The most frame procedure calls a model phase makes when Up does not cut it.
constexpr int MODEL_PHASE_CALLS = 300;

// The music player's command lines: at the start, unless the show has
// exactly one argument, and at the end.
constexpr const char* MUSIC_START = "MMI saturne.MOD";
constexpr const char* MUSIC_STOP = "MMI -MD STOP ENDMD";
