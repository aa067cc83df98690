// The pictures of a capture, written in the order they were made, by a small
// pool of encoder threads.
//
// Each picture queued is copied (its Frame and its colour table), so the show
// may draw on at once. The encoders turn pictures into PNG (hw/frame_png.h)
// side by side; the files DIR/NNNNNN.png and their frames.tsv lines are
// written strictly in queue order, by whichever encoder finished the oldest
// picture, so that every file on disk has all earlier ones beside it and the
// bytes are the same as those of one thread doing it all. The queue holds a
// few pictures per encoder; a show that draws faster than they encode waits
// for a free place. A picture equal to one encoded shortly before takes a
// copy of its PNG.
//
// With one thread there is no pool: each picture is encoded and written on
// the caller's thread before QueuePicture returns.
//
// Once a picture cannot be written, nothing after it is written and
// QueuePicture returns false; StopPictureWriter says why. StopPictureWriter
// must run before the program exits (no encoder may outlive it).
#pragma once
#include <cstdio>
#include <string>

// One encoder per processor core, at most 8.
int DefaultEncoderThreads();

// Pictures go to `folder`, their lines to the open `framesFile`.
void StartPictureWriter(const std::string& folder, std::FILE* framesFile, int threads);

// Queues picture `number` (file folder/NNNNNN.png, frames.tsv line
// "number<TAB>second"). False once a picture has failed.
bool QueuePicture(long number, long second, const unsigned char* pixels, const unsigned char* colourTable);

// The first picture that could not be written, and why.
struct PictureFailure {
    std::string message;   // empty: none failed
    long number = 0;
    long second = 0;
};

// Writes out what is queued (unless a picture failed), stops and joins the
// encoders; returns the first failure. Safe to call more than once and
// without a start.
PictureFailure StopPictureWriter();
