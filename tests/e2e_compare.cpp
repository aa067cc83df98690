// e2e_compare [--tall] SCREENSHOT.png FRAME.png...: does a screenshot of the
// show's window show FRAME (or, given several, one of them), a 320x200
// palette PNG written by intro-capture, the way the window shows a Frame?
// The picture is expected in the largest 4:3 rectangle centred in the
// window, with black bars around it; with --tall, for a display mode whose
// pixels the monitor shows 1.2 times as tall as wide (exact fullscreen at
// 400 lines), in the largest 8:5 rectangle.
//
// Each of the 64000 Frame pixels is sampled once in the screenshot, at the
// centre of the block it covers there, and must match its colour exactly;
// every bar pixel more than one pixel away from the picture must be black.
// Prints the share of matching samples of the best FRAME (and, with a single
// FRAME, where and what the first few misses are); exit status 0 when at
// least 99% of the samples and 99% of the bar pixels match, 1 when not, 2
// when a file cannot be read.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/png_reader.h"

namespace {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;   // 3 bytes a pixel, rows top first

    const unsigned char* At(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

// Any PNG as 8-bit RGB (palette expanded, alpha and 16-bit depth dropped).
bool ReadPng(const char* path, Image& image) {
    testfiles::Png png;
    if (!testfiles::ReadPng(path, png, true)) return false;
    image.width = png.width;
    image.height = png.height;
    image.rgb = std::move(png.pixels);
    return true;
}

bool Same(const unsigned char* a, const unsigned char* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// Share of the 64000 samples of `shot` that match `frame`; prints the first
// few misses when `report` is set.
double PictureShare(const Image& shot, const Image& frame, int x0, int y0, int w, int h, bool report) {
    long matches = 0;
    int reported = 0;
    for (int sy = 0; sy < 200; ++sy)
        for (int sx = 0; sx < 320; ++sx) {
            const int x = x0 + static_cast<int>((2L * sx + 1) * w / 640);
            const int y = y0 + static_cast<int>((2L * sy + 1) * h / 400);
            const unsigned char* want = frame.At(sx, sy);
            const unsigned char* got = shot.At(x, y);
            if (Same(want, got)) {
                ++matches;
            } else if (report && reported++ < 5) {
                std::printf("frame pixel (%d, %d) at (%d, %d): %02x%02x%02x, expected %02x%02x%02x\n", sx, sy, x, y,
                            got[0], got[1], got[2], want[0], want[1], want[2]);
            }
        }
    return matches / 64000.0;
}

}   // namespace

int main(int argc, char* argv[]) {
    const bool tall = argc > 1 && std::string(argv[1]) == "--tall";
    if (tall) {
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: e2e_compare [--tall] SCREENSHOT.png FRAME.png...\n");
        return 2;
    }
    Image shot;
    if (!ReadPng(argv[1], shot)) {
        std::fprintf(stderr, "e2e_compare: cannot read %s\n", argv[1]);
        return 2;
    }
    if (shot.width < 320 || shot.height < 240) {
        std::fprintf(stderr, "e2e_compare: a %dx%d screenshot\n", shot.width, shot.height);
        return 1;
    }
    // The 4:3 (or 8:5) picture rectangle, centred.
    const long across = tall ? 8 : 4, down = tall ? 5 : 3;
    int w = shot.width, h = shot.height;
    if (static_cast<long>(w) * down > static_cast<long>(h) * across) w = static_cast<int>(h * across / down);
    else h = static_cast<int>(w * down / across);
    const int x0 = (shot.width - w) / 2, y0 = (shot.height - h) / 2;

    double best = -1;
    int bestIndex = 0;
    for (int k = 2; k < argc; ++k) {
        Image frame;
        if (!ReadPng(argv[k], frame)) {
            std::fprintf(stderr, "e2e_compare: cannot read %s\n", argv[k]);
            return 2;
        }
        if (frame.width != 320 || frame.height != 200) {
            std::fprintf(stderr, "e2e_compare: %s is %dx%d, not a Frame\n", argv[k], frame.width, frame.height);
            return 2;
        }
        const double share = PictureShare(shot, frame, x0, y0, w, h, argc == 3);
        if (share > best) {
            best = share;
            bestIndex = k;
        }
        if (share == 1.0) break;
    }

    long barPixels = 0, blackBars = 0;
    const unsigned char black[3] = {0, 0, 0};
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const bool nearPicture = x >= x0 - 1 && x <= x0 + w && y >= y0 - 1 && y <= y0 + h;
            if (nearPicture) continue;
            ++barPixels;
            if (Same(shot.At(x, y), black)) ++blackBars;
        }
    const double barShare = barPixels == 0 ? 1.0 : static_cast<double>(blackBars) / static_cast<double>(barPixels);
    std::printf(
        "%dx%d window, picture %dx%d at (%d, %d): %.2f%% of the samples match %s, "
        "%.2f%% of %ld bar pixels black\n",
        shot.width, shot.height, w, h, x0, y0, 100.0 * best, argv[bestIndex], 100.0 * barShare, barPixels);
    return best >= 0.99 && barShare >= 0.99 ? 0 : 1;
}
