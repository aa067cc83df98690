// The first second of a module as the desktop player renders it (the shared
// render settings, libopenmpt of the system), for the comparison with the
// page's player (tests/web_music.mjs).
//
//   web_music_second MODULE OUT
// writes 32-bit float stereo frames, interleaved, at MUSIC_RATE to OUT and
// prints the settings the page's host hands to its player:
// "RATE SEPARATION INTERPOLATION".
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

#include <libopenmpt/libopenmpt.hpp>

#include "hw/module_render.h"

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: web_music_second MODULE OUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    openmpt::module music(in);
    PrepareForPlaying(music);
    // In blocks of the page's size, as its player reads.
    std::vector<float> second(2 * MUSIC_RATE);
    for (int frame = 0; frame < MUSIC_RATE; frame += 128)
        music.read_interleaved_stereo(MUSIC_RATE, std::min(128, MUSIC_RATE - frame), second.data() + 2 * frame);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr || std::fwrite(second.data(), sizeof(float), second.size(), out) != second.size()) return 1;
    std::fclose(out);
    std::printf("%d %d %d\n", MUSIC_RATE, MUSIC_STEREO_SEPARATION_PERCENT, MUSIC_INTERPOLATION_TAPS);
    return 0;
}
