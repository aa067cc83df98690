// The instruments of the show's music, as the module file holds them.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace assets {

struct SampleData {
    const char* name;             // as the file shows it, at most 22 characters
    int volume;                   // 0..64
    std::vector<double> wave;     // any scale: the file writer brings it to 8 bits
    std::size_t loopStart = 0;    // in bytes, even
    std::size_t loopLength = 0;   // in bytes, even; 0 = one-shot
    std::string id = {};          // the name the song uses (song/saturne.txt)
};

// Sample 1 to 10 of the file, in order: pad-minor, pad-major (chord pads of a
// minor-ninth and a major-ninth voicing), synth-bass, synth-lead, bell, kick,
// snare, hat, open-hat, wind. The drums are timed for playing at C-3.
std::vector<SampleData> MakeInstruments();

}   // namespace assets
