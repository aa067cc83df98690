// sdl_testdata FOLDER: writes a small, complete set of data files for running
// `intro` on a window in tests, made to be judged by eye on a screenshot:
//   debut.bmp    a grid every 20 pixels, a 1-pixel checkerboard (crispness), a
//                ring that is round only when pixels are 1.2 times as tall as
//                wide, and a white border one pixel wide
//   tbK.bmp      a vertical bar at column 32 K, so the ten steps move
//   fond.bmp     a diagonal ramp over a grey ramp palette
//   fclairl.bmp  a bright block, fsmbrl.bmp a dark one (364 bytes each)
//   font-4.bmp   a blank sheet of the full size; francais.txt, anglais.txt
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bmp_file.h"

namespace {

constexpr int W = 320, H = 200;

using Bytes = std::vector<std::uint8_t>;

// A 320x200 8-bit picture, top row first; palette as (red, green, blue)
// eight-bit triples.
Bytes Picture(const Bytes& pixels, const std::vector<std::uint8_t>& rgb) {
    return testfiles::BmpFile(pixels, rgb.data());
}

bool Write(const std::string& path, const Bytes& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

// Index 0 black, 1 white, 2 grey, 3 red, 4 green, 5 blue, 6 yellow; 16..255 grey ramp.
std::vector<std::uint8_t> TestColours() {
    std::vector<std::uint8_t> rgb(768, 0);
    const std::uint8_t named[7][3] = {{0, 0, 0},   {252, 252, 252}, {128, 128, 128}, {252, 0, 0},
                                      {0, 252, 0}, {0, 0, 252},     {252, 252, 0}};
    for (int n = 0; n < 7; ++n)
        for (int c = 0; c < 3; ++c) rgb[3 * n + c] = named[n][c];
    for (int n = 16; n < 256; ++n) rgb[3 * n] = rgb[3 * n + 1] = rgb[3 * n + 2] = static_cast<std::uint8_t>(n);
    return rgb;
}

Bytes StartScreen() {
    Bytes pixels(W * H, 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            std::uint8_t& p = pixels[y * W + x];
            if (x % 20 == 0 || y % 20 == 0) p = 2;
            if (x >= 20 && x < 100 && y >= 20 && y < 100) p = static_cast<std::uint8_t>((x + y) % 2 ? 1 : 0);
            const double dx = x - 220.0, dy = (y - 70.0) * 1.2;   // round on a 4:3 screen
            const double r = std::sqrt(dx * dx + dy * dy);
            if (r >= 50 && r < 53) p = 3;
            if (x == 0 || y == 0 || x == W - 1 || y == H - 1) p = 1;
        }
    return pixels;
}

}   // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("usage: sdl_testdata FOLDER\n", stderr);
        return 2;
    }
    const std::string folder = argv[1];
    const auto colours = TestColours();
    bool ok = Write(folder + "/debut.bmp", Picture(StartScreen(), colours));
    for (int k = 0; k < 10; ++k) {
        Bytes pixels(W * H, 5);
        for (int y = 0; y < H; ++y)
            for (int x = 32 * k; x < 32 * k + 32; ++x) pixels[y * W + x] = 6;
        ok &= Write(folder + "/tb" + std::to_string(k) + ".bmp", Picture(pixels, colours));
    }
    Bytes ramp(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) ramp[y * W + x] = static_cast<std::uint8_t>(16 + (x + y) * 239 / (W + H));
    ok &= Write(folder + "/fond.bmp", Picture(ramp, colours));
    ok &= Write(folder + "/fclairl.bmp", Bytes(364, 6));
    ok &= Write(folder + "/fsmbrl.bmp", Bytes(364, 2));
    ok &= Write(folder + "/font-4.bmp", Bytes(1399 + 7680, 0));
    const std::string french = "Texte de test.\n", english = "Test text.\n";
    ok &= Write(folder + "/francais.txt", Bytes(french.begin(), french.end()));
    ok &= Write(folder + "/anglais.txt", Bytes(english.begin(), english.end()));
    if (!ok) {
        std::fprintf(stderr, "sdl_testdata: cannot write in %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
