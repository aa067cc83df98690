// The whole module as the desktop player renders it (the shared render
// settings, libopenmpt of the system), for the comparison with the page's
// player (tests/web_music.mjs): the module's length and one second more, so
// that its loop back to the start is compared too.
//
//   web_music_desktop MODULE OUT
// writes 32-bit float stereo frames, interleaved, at MUSIC_RATE to OUT, read
// in blocks of the page's render quantum as the page's player reads them, and
// prints "RATE SEPARATION INTERPOLATION FRAMES": the settings the page's host
// hands to its player and the number of frames written.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

#include <libopenmpt/libopenmpt.hpp>

#include "hw/module_render.h"

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: web_music_desktop MODULE OUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    openmpt::module music(in);
    PrepareForPlaying(music);
    const int frames = static_cast<int>(std::ceil(music.get_duration_seconds() * MUSIC_RATE)) + MUSIC_RATE;
    constexpr int kBlock = 128;   // an AudioWorklet's render quantum
    std::vector<float> samples(2 * static_cast<std::size_t>(frames));
    for (int frame = 0; frame < frames; frame += kBlock)
        music.read_interleaved_stereo(MUSIC_RATE, std::min(kBlock, frames - frame), samples.data() + 2 * frame);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr || std::fwrite(samples.data(), sizeof(float), samples.size(), out) != samples.size()) return 1;
    std::fclose(out);
    std::printf("%d %d %d %d\n", MUSIC_RATE, MUSIC_STEREO_SEPARATION_PERCENT, MUSIC_INTERPOLATION_TAPS, frames);
    return 0;
}
