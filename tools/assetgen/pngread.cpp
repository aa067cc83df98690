#include "tools/assetgen/pngread.h"

#include <png.h>

#include <cstdint>
#include <cstring>

#include "assets/file_layout.h"
#include "hw/os.h"

namespace assets {

namespace {

// A 320x200 picture takes well under a mebibyte as a PNG, whatever its
// colour type; the input is refused past this, should it run on.
constexpr std::size_t PNG_BYTES_MOST = 16u << 20;

// Whether every chunk's declared length lies within the file, up to IEND,
// so that the decoder never sets out to take more than there is (a 44-byte
// file may declare a chunk of 2 GiB).
bool ChunksFit(const std::vector<unsigned char>& bytes) {
    std::size_t at = 8;
    while (bytes.size() - at >= 12) {
        const std::uint32_t length = (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
                                     (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
        if (length > 0x7FFFFFFFu || length > bytes.size() - at - 12) return false;
        const bool last = std::memcmp(&bytes[at + 4], "IEND", 4) == 0;
        at += 12 + length;
        if (last) return true;
    }
    return false;
}

}   // namespace

bool ReadScreenPng(const std::string& path, std::vector<Rgb24>& pixels, std::string& error) {
    // Read once, whole: a pipe or /dev/stdin cannot be opened a second time.
    // The signature is looked at as the first bytes come, so that a stream
    // that is no PNG is not read on.
    static const std::string SIGNATURE = "\x89PNG\r\n\x1a\n";
    std::vector<unsigned char> bytes;
    std::string why;
    if (!os::ReadInput(path, bytes, why, PNG_BYTES_MOST, SIGNATURE)) {
        error = path + ": cannot open: " + why +
                (why.rfind("larger than", 0) == 0 ? ", more than a 320x200 PNG ever needs" : "");
        return false;
    }
    // The signature first, to tell "not a PNG" apart from a damaged one.
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        error = path + ": not a PNG file";
        return false;
    }
    if (!ChunksFit(bytes)) {
        error = path + ": unreadable PNG: a chunk runs past the end of the file";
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

}   // namespace assets
