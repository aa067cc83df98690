// Opening the show's data files, for the loaders.
//
// OpenDataFile opens a file for binary reading only if it is a regular file,
// after following symbolic links. A FIFO, a folder, a device, a socket or a
// symbolic link to nothing counts as a file that cannot be opened, and the
// open never waits: a FIFO with no writer is refused at once, not read.
//
// TellDataFileFailure writes one line to standard error about the last open
// that failed: which file, in which folder, and why, as in
//   intro: cannot open fond.bmp in /home/me/src: No such file or directory
//   intro: cannot open tb3.bmp in /home/me/src: not a regular file but a FIFO
// The program's name is the running program's. The checks themselves are the
// operating system seam's (hw/os.h).
#pragma once
#include <cstdio>

// The open file, positioned at its start, or nullptr.
std::FILE* OpenDataFile(const char* name);

void TellDataFileFailure(const char* name);
