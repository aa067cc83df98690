// Where the show finds its data files when it is started from elsewhere.
//
// The show reads its pictures and texts, and has its module played, from the
// current folder. A folder that holds any of those files is the show's: a
// user's own pictures there win. When the current folder holds none of them,
// the program's data folder is used instead:
//   - the program's own folder, when the files stand beside it (a build's
//     stage folder);
//   - PROGRAM/../../share/saturne, where an installation puts them, the
//     program being PREFIX/lib/saturne/intro (the Debian layout's
//     PROGRAM/../../../share/games/saturne: dist/).
// The window host calls EnterDataFolder at the start of main; the process
// then runs in that folder, so the music player finds the module there too.
// When neither holds the files the current folder stays, and the first load
// says what is missing where.
#pragma once
#include <string>

// Every data file of the show, by name.
extern const char* const SHOW_DATA_FILES[];
extern const int SHOW_DATA_FILE_COUNT;

// True if folder holds an entry under any of the names, whatever its kind:
// a FIFO or a dangling link in its place still marks the show's folder.
bool HoldsShowData(const std::string& folder);

// The folder to run in: "" to stay in current, else the data folder chosen.
std::string ChooseDataFolder(const std::string& current, const std::string& programFolder);

// The running program's folder as the system records it; "" when it cannot
// tell.
std::string RunningProgramFolder();

// The running program's folder (argv0's when the system cannot tell), then
// ChooseDataFolder from the current folder, and a change into the result.
void EnterDataFolder(const char* argv0);

// The folder the program was started in, before EnterDataFolder moved it:
// where what the user asks for (a screenshot) goes. The current folder when
// EnterDataFolder has not run.
std::string StartFolder();
