/*
 * Decodes a screen-sized PNG with libpng's simplified read calls and packs it as one Rgb24 per
 * pixel, top row first. The file is opened twice: briefly by hand for its eight signature bytes,
 * then by libpng from the path. The size is checked before the pixel buffer is allocated, and the
 * caller's vector is touched only after decoding has succeeded.
 */
#include "tools/assetgen/pngread.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "assets/file_layout.h"
#include "hw/os.h"

namespace assets {

bool ReadScreenPng(const std::string& path, std::vector<Rgb24>& pixels, std::string& error) {
    // The signature first, to tell "not a PNG" apart from a damaged one.
    std::FILE* file = os::OpenFile(path, "rb");
    if (file == nullptr) {
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    unsigned char signature[8] = {};
    const std::size_t got = std::fread(signature, 1, sizeof signature, file);
    std::fclose(file);
    if (got != sizeof signature || png_sig_cmp(signature, 0, sizeof signature) != 0) {
        error = path + ": not a PNG file";
        return false;
    }

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = path + ": unreadable PNG: " + image.message;
        return false;
    }
    if (image.width != FRAME_WIDTH || image.height != FRAME_HEIGHT) {
        error = path + ": " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                ", but the show's pictures are 320x200";
        // A successful begin leaves libpng holding state that finish would release; leaving
        // between the two calls means freeing it here.
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    // The RGB format has no alpha channel, so libpng needs a colour to blend see-through pixels
    // onto.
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
