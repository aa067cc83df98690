// Where a capture's pictures and sound go: a sink. The PNG files and their
// list are one (OpenPngFiles below); another output (a video file) is another
// sink beside it, opened in CaptureBegin (hw/capture/capture_host.cpp) and handed to
// the picture writer (hw/capture/capture_writer.h), which gives every sink the same
// pictures in the same order.
//
// What a sink receives, from a run's start to its end:
//   - SoundStarts once, when the show's start command comes (only for a sink
//     whose WantsSound is true, and only in a run that has sound), then
//     Sound with every block of the track as the WAV receives it: 48 kHz
//     (MUSIC_RATE) 16-bit stereo frames, interleaved, from the start command
//     on; the track's first frame falls at that retrace;
//   - Encode for each picture, on the writer's threads, several at once and
//     in any order: the work that depends on the picture alone (the PNG
//     encoder); a picture equal to one encoded shortly before gets a copy of
//     that one's bytes instead of a call;
//   - Write for each picture, strictly in order, with what Encode made;
//   - Start once, when every sink of the run is open, before the show:
//     what a sink does only once the run is sure to go (the PNG files
//     remove an earlier capture's files then); a failure there refuses the
//     run;
//   - Finish once, at every end of the run (the show's end, --frames, an
//     interrupt, a failure): the sink makes whole what it has been given.
// Calls of Sound, Write and Finish never overlap. Sound may run ahead of the
// pictures of the same moment (the pictures are still being encoded). Each
// call returns "" or the failure ("cannot write PATH: REASON"); the first
// failure ends the run: no picture after it is written, and the run's status
// says it failed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct CapturePicture {
    long number;                        // its place: the present (or refresh) it is
    long second;                        // frames.tsv's second column for it
    const unsigned char* pixels;        // FRAME_BYTES colour indices, 320x200, top row first
    const unsigned char* colourTable;   // PALETTE_BYTES six-bit components, 256 entries
};

class CaptureSink {
public:
    virtual ~CaptureSink() = default;
    virtual bool WantsSound() const { return false; }
    virtual std::string SoundStarts(long /*retrace*/) { return ""; }
    virtual std::string Sound(const std::int16_t* /*interleaved*/, std::size_t /*frames*/) { return ""; }
    virtual std::string Encode(const CapturePicture& /*picture*/, std::vector<unsigned char>& encoded) {
        encoded.clear();
        return "";
    }
    virtual std::string Start() { return ""; }
    // The show has gone back to the text screen, where what it says next
    // (its "Bye !") appears: a sink that shows a line of its own on the
    // terminal ends it, and shows no more of it until the end.
    virtual void TextScreen() {}
    virtual std::string Write(const CapturePicture& picture, const std::vector<unsigned char>& encoded) = 0;
    virtual std::string Finish() = 0;
};

// The capture's own files in `folder`: the pictures NNNNNN.png (six digits
// or more, numbered as CapturePicture::number) and frames.tsv, which lists
// exactly the pictures whole on disk: the header line `header`, then
// "number<TAB>second" for each. The folder is made when missing, and held
// for the run (os::FolderLock): a second run into it is refused while the
// first lives. Everything is looked at before anything is removed: an entry
// of a capture file's name that is not a file is refused, and so is a
// folder that holds another run's pictures, unless `replace`, which has
// Start remove that run's files, and only those: its pictures, frames.tsv,
// commands.txt and their leftover temporaries (each removal checked to be
// allowed first). An earlier frames.tsv goes in any case. A picture's name
// taken during the run fails it, never replaced. Null with `error` set when
// the folder cannot be made or is refused; a folder it made then goes.
std::unique_ptr<CaptureSink> OpenPngFiles(const std::string& folder, const std::string& header, bool replace,
                                          std::string& error);

// Whether a file of this name in the folder is one the capture writes
// there: a picture's, frames.tsv or commands.txt.
bool IsCaptureFileName(const std::string& name);
