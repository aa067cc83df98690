// sharepreview IN.png WIDTH HEIGHT OUT.png
//
// The picture a link to the page shows where it is shared: a screen the show
// drew (a frame intro-capture wrote) scaled up to WIDTH x HEIGHT by taking,
// for each output pixel, the picture's pixel under its centre, so that the
// show's pixels stay crisp blocks. The colours stay the picture's own: the
// output is a palette PNG under the input's colour table, small however
// large it is drawn.
//
// Exit status: 0 done, 1 the input or the output failed, 2 bad arguments.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "sharepreview: %s\n", message.c_str());
    return 1;
}

}   // namespace

int main(int argc, char* argv[]) {
    if (argc != 5) {
        std::fputs("usage: sharepreview IN.png WIDTH HEIGHT OUT.png\n", stderr);
        return 2;
    }
    const long width = std::atol(argv[2]), height = std::atol(argv[3]);
    if (width < 1 || width > 4096 || height < 1 || height > 4096) {
        std::fputs("sharepreview: WIDTH and HEIGHT are whole numbers from 1 to 4096\n", stderr);
        return 2;
    }

    png_image in{};
    in.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&in, argv[1]))
        return Fail(std::string("cannot read ") + argv[1] + ": " + in.message);
    in.format = PNG_FORMAT_RGB_COLORMAP;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(in));
    std::vector<png_byte> colours(PNG_IMAGE_COLORMAP_SIZE(in));
    if (!png_image_finish_read(&in, nullptr, pixels.data(), 0, colours.data()))
        return Fail(std::string("cannot read ") + argv[1] + ": " + in.message);

    std::vector<png_byte> scaled(static_cast<std::size_t>(width * height));
    for (long v = 0; v < height; ++v) {
        const long y = (2 * v + 1) * static_cast<long>(in.height) / (2 * height);
        for (long u = 0; u < width; ++u) {
            const long x = (2 * u + 1) * static_cast<long>(in.width) / (2 * width);
            scaled[v * width + u] = pixels[y * in.width + x];
        }
    }

    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = static_cast<png_uint_32>(width);
    out.height = static_cast<png_uint_32>(height);
    out.format = PNG_FORMAT_RGB_COLORMAP;
    out.colormap_entries = in.colormap_entries;
    if (!png_image_write_to_file(&out, argv[4], 0, scaled.data(), 0, colours.data()))
        return Fail(std::string("cannot write ") + argv[4] + ": " + out.message);
    return 0;
}
