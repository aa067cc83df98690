// The headless host: no window, no waiting. Each retrace wait advances a
// virtual retrace counter by one; each present can be written as an 8-bit
// palette PNG; command lines are recorded instead of run; the keyboard
// follows a script of (present count, scan code) pairs.
//
// Pictures: by default one per present, DIR/NNNNNN.png numbered by present
// from 1, and frames.tsv lines "present<TAB>retraces" (retrace waits completed
// before that present). With perRetrace, one per display refresh instead:
// picture R (from 000000.png) is the screen as it stood during refresh R,
// from retrace R to retrace R + 1, with the colour table of its end; it is
// written when retrace R + 1 comes, and the last one when the run ends.
// frames.tsv lines are then "retrace<TAB>present": R, and the number of the
// present on screen. Played one per refresh (hw/retrace_clock.h: 1796/125875
// s, about 70.086 a second) they keep the show's own time. fromPresent and
// lastPresent count presents in both modes.
// The pictures go to the run's sinks (hw/capture/capture_sink.h; the PNG files and
// frames.tsv are one, a video file, hw/capture/capture_video.h, another), encoded on a few threads and handed over in order,
// the same bytes as one thread gives (hw/capture/capture_writer.h). A folder that
// holds an earlier run's files is refused, unless replaceFolder removes them.
//
// Every file is written through hw/output_file.h: whole or not at all, never
// over something that is not a file. frames.tsv, commands.txt and the WAV
// take their place at the run's end, whatever ended it; frames.tsv then
// lists exactly the pictures whole beside it. The first failure ends the
// run with status 2 and a message that names the file and the reason.
//
// Sound: with a WAV path, the start command "MMI FILE" loads FILE from the
// current folder and the module is rendered (48 kHz, 16-bit stereo, looping
// as the player does, without dither so that every run gives the same bytes)
// on the show's timeline: retrace R falls R refresh periods after the start
// command (in the sound frame RetraceStartFrame gives, hw/retrace_clock.h),
// and the rendering keeps up retrace by retrace. The stop command silences
// it. The WAV ends with the run, its header giving the length it has (a run
// cut short by a failure or an interrupt leaves a whole, shorter WAV; one
// whose WAV itself cannot be written leaves the path as it was). A --wav
// path that is not a regular file is refused before the show starts. A
// run in which the show never sends the
// start command writes no WAV at all (a file left at that path by an earlier
// run is removed). A FILE that cannot be played gives silence of the same
// length and a warning on standard error.
#pragma once
#include <string>
#include <vector>

#include "hw/capture/capture_video.h"
#include "hw/key_script.h"

struct CaptureConfig {
    std::string outDir;            // empty: write nothing at all
    long fromPresent = 1;          // presents before this are counted, not written
    long lastPresent = -1;         // end with status 0 once this one is written; -1: no end
    std::vector<KeyChange> keys;   // non-decreasing presents
    bool perRetrace = false;       // one picture per refresh, not per present
    std::string wavPath;           // empty: no sound track
    std::string videoPath;         // empty: no video (hw/capture/capture_video.h)
    VideoSettings video;
    int encoderThreads = 0;       // PNG encoders; 0: one per core, at most 8;
                                  // 1: none, each picture written at once
    bool replaceFolder = false;   // an earlier run's files in outDir are removed, not refused
};

// Opens the output folder and its files; false with a message on failure.
// Every later end of the run goes through EndProgram, which finishes them.
bool CaptureBegin(const CaptureConfig& config, std::string& error);

// SIGINT, SIGTERM and SIGHUP end the run at its next present or retrace
// through EndProgram's path, with status 128 + the signal's number and a
// message; more of them meanwhile, or while the run's files are being
// finished, change nothing: the first one decides. Called before
// CaptureBegin, so that no temporary file exists before they are caught.
void CatchStopSignals();
