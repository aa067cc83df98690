// icofile OUT.ico IN.png [IN.png ...]
//
// A Windows icon file holding the given pictures, one entry per picture: the
// icon of the Windows build's intro.exe, from the pictures titleicon draws.
// An .ico is a six-byte header, a sixteen-byte directory entry per picture
// (its width and height, 0 meaning 256, its colour depth, its size and where
// its bytes start) and then the pictures' bytes. Each picture is stored as a
// PNG, which Windows reads in icons since Vista, in the one form icon
// readers expect of one: eight-bit RGBA (a picture without alpha, such as
// titleicon's, gets an opaque one; readers that take every PNG icon for RGBA
// would otherwise swap its red and blue). Pictures larger than 256 are
// refused.
//
// Exit status: 0 done, 1 a picture or the output failed, 2 bad arguments.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "icofile: %s\n", message.c_str());
    return 1;
}

void PutLe(std::vector<unsigned char>& out, uint32_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) out.push_back(static_cast<unsigned char>(value >> (8 * k)));
}

// The picture in PATH as an RGBA PNG in memory; false if it cannot be read.
bool RgbaPng(const char* path, std::vector<unsigned char>& png, uint32_t& width, uint32_t& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return false;
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return false;
    width = image.width;
    height = image.height;
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, nullptr)) return false;
    png.resize(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr)) return false;
    png.resize(size);
    return true;
}

}   // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: icofile OUT.ico IN.png [IN.png ...]\n");
        return 2;
    }
    std::vector<std::vector<unsigned char>> pictures;
    std::vector<unsigned char> header;
    const int count = argc - 2;
    PutLe(header, 0, 2);   // reserved
    PutLe(header, 1, 2);   // type: icon
    PutLe(header, static_cast<uint32_t>(count), 2);
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(count);
    for (int k = 2; k < argc; ++k) {
        std::vector<unsigned char> bytes;
        uint32_t width = 0, height = 0;
        if (!RgbaPng(argv[k], bytes, width, height)) return Fail(std::string("cannot read the picture ") + argv[k]);
        if (width > 256 || height > 256) return Fail(std::string(argv[k]) + ": an icon picture is at most 256 x 256");
        header.push_back(static_cast<unsigned char>(width & 0xFF));
        header.push_back(static_cast<unsigned char>(height & 0xFF));
        header.push_back(0);    // no colour table of its own
        header.push_back(0);    // reserved
        PutLe(header, 1, 2);    // colour planes
        PutLe(header, 32, 2);   // bits per pixel
        PutLe(header, static_cast<uint32_t>(bytes.size()), 4);
        PutLe(header, offset, 4);
        offset += static_cast<uint32_t>(bytes.size());
        pictures.push_back(std::move(bytes));
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    for (const auto& bytes : pictures)
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) return Fail(std::string("cannot write ") + argv[1]);
    return 0;
}
