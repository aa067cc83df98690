// The pictures of a capture, handed to its sinks (hw/capture/capture_sink.h) in the
// order they were made, by a small pool of encoder threads.
//
// Each picture queued is copied (its Frame and its colour table), so the show
// may draw on at once. The encoders run the sinks' Encode (the PNG encoder)
// side by side; the sinks' Write gets the pictures strictly in queue order,
// from whichever encoder finished the oldest picture, so that every file on
// disk has all earlier ones beside it and the bytes are the same as those of
// one thread doing it all. The queue holds a few pictures per encoder; a
// show that draws faster than they encode waits for a free place. A picture
// equal to one encoded shortly before takes a copy of its encoded bytes.
//
// With one thread there is no pool: each picture is encoded and written on
// the caller's thread before Queue returns.
//
// Once a picture cannot be written, nothing after it is written and Queue
// returns false; Stop says why. Stop must run before the program exits (no
// encoder may outlive it); it does not finish the sinks, whose owner does
// that.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hw/capture/capture_sink.h"

// One encoder per processor core, at most 8.
int DefaultEncoderThreads();

// The first picture that could not be written, and why.
struct PictureFailure {
    std::string message;   // empty: none failed
    long number = 0;
    long second = 0;
};

// The writer of one capture, owned by its host; not copied (its state is
// its own alone).
class PictureWriter {
public:
    PictureWriter();
    ~PictureWriter();

    // Pictures go to `sinks` (owned by the caller, alive until the stop).
    void Start(const std::vector<CaptureSink*>& sinks, int threads);

    // Queues picture `number` (frames.tsv line "number<TAB>second"). False
    // once a picture has failed.
    bool Queue(long number, long second, const unsigned char* pixels, const unsigned char* colourTable);

    // Hands the sound track's start and its blocks to the sinks that want
    // sound, never while one of them is writing a picture; "" or the first
    // failure.
    bool WantsSound() const;
    std::string PassSoundStart(long retrace);
    std::string PassSound(const std::int16_t* interleaved, std::size_t frames);

    // Writes out what is queued (unless a picture failed), stops and joins
    // the encoders; returns the first failure. Safe to call more than once
    // and without a start.
    PictureFailure Stop();

    struct State;

private:
    std::unique_ptr<State> state;
};
