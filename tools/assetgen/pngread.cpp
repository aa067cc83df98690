#include "tools/assetgen/pngread.h"

#include <png.h>

#include <cstring>

#include "assets/file_layout.h"
#include "hw/os.h"

namespace assets {

bool ReadScreenPng(const std::string& path, std::vector<Rgb24>& pixels, std::string& error) {
    // Read once, whole: a pipe or /dev/stdin cannot be opened a second time.
    std::vector<unsigned char> bytes;
    std::string why;
    if (!os::ReadInput(path, bytes, why)) {
        error = path + ": cannot open: " + why;
        return false;
    }
    // The signature first, to tell "not a PNG" apart from a damaged one.
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        error = path + ": not a PNG file";
        return false;
    }

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        error = path + ": unreadable PNG: " + image.message;
        return false;
    }
    if (image.width != FRAME_WIDTH || image.height != FRAME_HEIGHT) {
        error = path + ": " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                ", but the show's pictures are 320x200";
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    png_color black{0, 0, 0};
    if (!png_image_finish_read(&image, &black, rgb.data(), 0, nullptr)) {
        error = path + ": unreadable PNG: " + image.message;
        return false;
    }
    pixels.resize(FRAME_BYTES);
    for (std::size_t k = 0; k < pixels.size(); ++k) pixels[k] = PackRgb(rgb[3 * k], rgb[3 * k + 1], rgb[3 * k + 2]);
    return true;
}

}  // namespace assets
