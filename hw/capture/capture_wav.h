// A capture's sound track as a WAV file: 48 kHz (MUSIC_RATE) 16-bit stereo
// PCM, a 44-byte header, then the frames. A track past 4 GiB (over 6 h 12
// min), whose length a WAV's 32-bit sizes cannot hold, is an RF64 file
// instead, as players read such a WAV: an 80-byte header whose ds64 chunk
// gives the 64-bit sizes, then the same frames. Written through the one file
// writer (hw/output_file.h): the file at the path appears only at Finish,
// whole, its header giving the length of the data it holds, and the file
// that was there before stays as it was until then (and after a failure).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "hw/output_file.h"

class WavTrack {
public:
    // Starts the file; false with `error` set when it cannot be.
    bool Open(const std::string& path, std::string& error);
    bool IsOpen() const { return out.IsOpen(); }

    // Appends `frames` interleaved stereo frames; false, with Failure() set,
    // once a write has failed.
    bool Append(const std::int16_t* interleaved, std::size_t frames);
    long long Frames() const { return frames; }
    std::string Failure() const { return out.Failure(); }

    // Keeps the first `keep` frames (all of them when fewer were appended),
    // gives the header their length and makes the file the path's. "" or
    // the failure, the path's file then as it was.
    std::string Finish(long long keep);

private:
    OutputFile out;
    long long frames = 0;
};
