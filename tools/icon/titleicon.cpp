// titleicon IN.bmp SIZE OUT.png [INSET]
// titleicon IN.bmp SIZE OUT.h
//
// The show's icon, drawn from its title picture: the middle of the picture as
// the screen shows it (pixels 1.2 times as tall as wide), a square 240 pixels
// wide and the whole 200 rows high that holds the name and the planet, scaled
// to SIZE x SIZE by averaging the area each icon pixel covers, in linear
// light so that thin bright lines keep their weight. IN is a picture file in
// the show's layout, read by the same fixed offsets as the show reads it.
//
// With INSET, the picture is drawn SIZE - 2 x INSET wide in the middle, on a
// field of the mean colour of the square's outer ring of pixels: an icon
// that a launcher may cut to a circle or a rounded shape around its middle
// and still show the whole name and planet.
//
// An OUT ending in ".h" is a C++ header instead of a picture: the same
// pixels as WINDOW_ICON_RGB, SIZE x SIZE triples of red, green and blue, top
// row first, with WINDOW_ICON_SIZE, for a program that puts the icon on its
// window without looking for a file.
//
// Exit status: 0 done, 1 the input or the output failed, 2 bad arguments.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "assets/file_layout.h"

namespace {

constexpr int CROP_WIDTH = 240;   // 200 rows shown 1.2 times as tall: a square
constexpr int CROP_LEFT = (FRAME_WIDTH - CROP_WIDTH) / 2;

int Fail(const std::string& message) {
    std::fprintf(stderr, "titleicon: %s\n", message.c_str());
    return 1;
}

double ToLinear(int c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

int ToStored(double v) {
    const double s = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    const long c = std::lround(s * 255.0);
    return static_cast<int>(c < 0 ? 0 : c > 255 ? 255 : c);
}

// How much of source cell k, of `count` cells, falls in output cell n of `size`.
double Cover(int n, int size, int k, int count) {
    const double from = static_cast<double>(n) * count / size, to = static_cast<double>(n + 1) * count / size;
    const double lo = from > k ? from : k, hi = to < k + 1 ? to : k + 1;
    return hi > lo ? hi - lo : 0.0;
}

// The pixels as a header (see above); false when it cannot be written whole.
bool WriteHeader(const char* path, int size, const std::vector<png_byte>& rgb) {
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) return false;
    std::fprintf(out,
                 "// The show's icon, %dx%d, drawn by titleicon from the title picture.\n"
                 "#pragma once\n"
                 "constexpr int WINDOW_ICON_SIZE = %d;\n"
                 "constexpr unsigned char WINDOW_ICON_RGB[%zu] = {",
                 size, size, size, rgb.size());
    for (std::size_t k = 0; k < rgb.size(); ++k) std::fprintf(out, "%s%u,", k % 24 == 0 ? "\n" : "", rgb[k]);
    std::fputs("\n};\n", out);
    const bool written = std::ferror(out) == 0;
    return std::fclose(out) == 0 && written;
}

}   // namespace

int main(int argc, char* argv[]) {
    if (argc != 4 && argc != 5) {
        std::fputs("usage: titleicon IN.bmp SIZE OUT.png [INSET]\n", stderr);
        return 2;
    }
    const int outer = std::atoi(argv[2]);
    if (outer < 1 || outer > 1024) {
        std::fputs("titleicon: SIZE is a whole number from 1 to 1024\n", stderr);
        return 2;
    }
    const int inset = argc == 5 ? std::atoi(argv[4]) : 0;
    if (inset < 0 || 2 * inset >= outer) {
        std::fputs("titleicon: INSET is a whole number from 0 to less than half of SIZE\n", stderr);
        return 2;
    }
    const int size = outer - 2 * inset;   // the picture's own square
    std::FILE* in = std::fopen(argv[1], "rb");
    if (in == nullptr) return Fail(std::string("cannot open ") + argv[1]);
    std::vector<unsigned char> file(BMP_FILE_BYTES);
    const std::size_t got = std::fread(file.data(), 1, file.size(), in);
    std::fclose(in);
    if (got != file.size()) return Fail(std::string(argv[1]) + " is shorter than a picture file");

    // The picture in linear light, one triple a pixel of the crop.
    std::vector<double> light(3 * CROP_WIDTH * FRAME_HEIGHT);
    for (int y = 0; y < FRAME_HEIGHT; ++y)
        for (int x = 0; x < CROP_WIDTH; ++x) {
            const int index = file[BMP_PIXEL_OFFSET + y * FRAME_WIDTH + CROP_LEFT + x];
            const unsigned char* entry = &file[BMP_HEADER_BYTES + 4 * index];   // blue, green, red
            for (int c = 0; c < 3; ++c) light[3 * (y * CROP_WIDTH + x) + c] = ToLinear(entry[2 - c]);
        }

    // Columns first, then rows: each a weighted sum of the cells it covers.
    std::vector<double> narrow(3 * size * FRAME_HEIGHT, 0.0);
    for (int y = 0; y < FRAME_HEIGHT; ++y)
        for (int u = 0; u < size; ++u)
            for (int x = u * CROP_WIDTH / size; x < CROP_WIDTH && x <= (u + 1) * CROP_WIDTH / size; ++x) {
                const double w = Cover(u, size, x, CROP_WIDTH) * size / CROP_WIDTH;
                for (int c = 0; c < 3; ++c) narrow[3 * (y * size + u) + c] += w * light[3 * (y * CROP_WIDTH + x) + c];
            }
    std::vector<png_byte> rgb(3 * outer * outer);
    if (inset > 0) {
        // The field: the mean of the crop's outer ring, in linear light.
        double ring[3] = {0.0, 0.0, 0.0};
        int count = 0;
        for (int y = 0; y < FRAME_HEIGHT; ++y)
            for (int x = 0; x < CROP_WIDTH; ++x) {
                if (y != 0 && y != FRAME_HEIGHT - 1 && x != 0 && x != CROP_WIDTH - 1) continue;
                for (int c = 0; c < 3; ++c) ring[c] += light[3 * (y * CROP_WIDTH + x) + c];
                ++count;
            }
        for (int k = 0; k < outer * outer; ++k)
            for (int c = 0; c < 3; ++c) rgb[3 * k + c] = static_cast<png_byte>(ToStored(ring[c] / count));
    }
    for (int v = 0; v < size; ++v)
        for (int u = 0; u < size; ++u)
            for (int c = 0; c < 3; ++c) {
                double sum = 0.0;
                for (int y = v * FRAME_HEIGHT / size; y < FRAME_HEIGHT && y <= (v + 1) * FRAME_HEIGHT / size; ++y)
                    sum += Cover(v, size, y, FRAME_HEIGHT) * size / FRAME_HEIGHT * narrow[3 * (y * size + u) + c];
                rgb[3 * ((v + inset) * outer + u + inset) + c] = static_cast<png_byte>(ToStored(sum));
            }

    const std::string_view out = argv[3];
    if (out.size() > 2 && out.substr(out.size() - 2) == ".h") {
        if (inset != 0) {
            std::fputs("titleicon: a header takes no INSET\n", stderr);
            return 2;
        }
        if (!WriteHeader(argv[3], outer, rgb)) return Fail(std::string("cannot write ") + argv[3]);
        return 0;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(outer);
    image.height = static_cast<png_uint_32>(outer);
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, argv[3], 0, rgb.data(), 0, nullptr))
        return Fail(std::string("cannot write ") + argv[3] + ": " + image.message);
    return 0;
}
