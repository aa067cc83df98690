// What intro-capture showed, in the terms of the page's trace: one line per
// written frame, "present hash" (hw/frame_hash.h over the picture's indices
// and its eight-bit palette), in the order of frames.tsv. With a second
// argument, frame 1 is also written there as raw 8-bit RGB, 320 x 200.
//
//   web_capture_frames CAPTURE_DIR [RGB_OUT]
//
// Or, for a screenshot of the page whose window is the 4:3 box: the number of
// the Frame's pixels whose colour the screenshot does not show at the centre
// of the pixel's place in the box (0: the screen shows the picture exactly).
//
//   web_capture_frames --screenshot SHOT_PNG RGB
#include <cstdio>
#include <fstream>
#include <string>

#include "hw/frame_hash.h"
#include "hw/testa.h"
#include "tests/png_reader.h"

int CompareScreenshot(const char* shotPath, const char* rgbPath) {
    testfiles::Png shot;
    if (!testfiles::ReadPng(shotPath, shot, true)) {
        std::fprintf(stderr, "web_capture_frames: cannot read %s\n", shotPath);
        return 2;
    }
    std::FILE* in = std::fopen(rgbPath, "rb");
    unsigned char frame[3 * FRAME_BYTES];
    if (in == nullptr || std::fread(frame, 1, sizeof frame, in) != sizeof frame) {
        std::fprintf(stderr, "web_capture_frames: cannot read %s\n", rgbPath);
        return 2;
    }
    std::fclose(in);
    long differing = 0;
    for (int y = 0; y < FRAME_HEIGHT; ++y)
        for (int x = 0; x < FRAME_WIDTH; ++x) {
            const long sx = (2L * x + 1) * shot.width / (2 * FRAME_WIDTH);
            const long sy = (2L * y + 1) * shot.height / (2 * FRAME_HEIGHT);
            const unsigned char* seen = &shot.pixels[3 * (sy * shot.width + sx)];
            const unsigned char* want = &frame[3 * (y * FRAME_WIDTH + x)];
            if (seen[0] != want[0] || seen[1] != want[1] || seen[2] != want[2]) ++differing;
        }
    std::printf("%ld\n", differing);
    return 0;
}

int main(int argc, char* argv[]) {
    if (argc == 4 && std::string(argv[1]) == "--screenshot") return CompareScreenshot(argv[2], argv[3]);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: web_capture_frames CAPTURE_DIR [RGB_OUT]\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::ifstream list(dir + "/frames.tsv");
    std::string header;
    if (!std::getline(list, header)) {
        std::fprintf(stderr, "web_capture_frames: no %s/frames.tsv\n", dir.c_str());
        return 1;
    }
    long present = 0, retraces = 0;
    while (list >> present >> retraces) {
        char name[32];
        std::snprintf(name, sizeof name, "/%06ld.png", present);
        testfiles::Png png;
        if (!testfiles::ReadPng(dir + name, png) || png.width != FRAME_WIDTH || png.height != FRAME_HEIGHT ||
            png.colourType != 3 || png.pixels.size() != static_cast<std::size_t>(FRAME_BYTES)) {
            std::fprintf(stderr, "web_capture_frames: %s%s is not a frame of the capture\n", dir.c_str(), name);
            return 1;
        }
        std::printf("%ld %016llx\n", present,
                    static_cast<unsigned long long>(FrameHash(png.pixels.data(), png.palette.data())));
        if (present == 1 && argc == 3) {
            std::FILE* out = std::fopen(argv[2], "wb");
            if (out == nullptr) return 1;
            for (int k = 0; k < FRAME_BYTES; ++k) std::fwrite(&png.palette[3 * png.pixels[k]], 1, 3, out);
            std::fclose(out);
        }
    }
    return 0;
}
