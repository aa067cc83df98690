/*
 * Decodes a PNG from disk into a Png through libpng. ReadPng owns the FILE and the final state of
 * png, while ReadOpened does the decoding and turns libpng's error jump into a plain false. Size,
 * depth, colour type and palette are taken first, then the optional RGB conversions are set up,
 * and only then are the rows read.
 */
#include "tests/png_reader.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace testfiles {

namespace {

// Reads an opened PNG; the file stays open, so the caller closes it on every
// path, and nothing that needs cleaning up lives across libpng's error jump.
bool ReadOpened(std::FILE* file, Png& png, bool asRgb) {
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(reader);
    // libpng reports an error by jumping back here with a nonzero value, the png_error call below
    // included.
    if (setjmp(png_jmpbuf(reader))) {
        png_destroy_read_struct(&reader, &info, nullptr);
        return false;
    }
    png_init_io(reader, file);
    png_read_info(reader, info);
    // Read before png_read_update_info, which would change the depth and colour type to those of
    // the converted rows.
    png.width = static_cast<int>(png_get_image_width(reader, info));
    png.height = static_cast<int>(png_get_image_height(reader, info));
    png.bitDepth = png_get_bit_depth(reader, info);
    png.colourType = png_get_color_type(reader, info);
    png_colorp plte = nullptr;
    int entries = 0;
    if (png_get_PLTE(reader, info, &plte, &entries) != 0) {
        png.paletteEntries = entries;
        for (int n = 0; n < entries && n < 256; ++n) {
            png.palette[3 * n] = plte[n].red;
            png.palette[3 * n + 1] = plte[n].green;
            png.palette[3 * n + 2] = plte[n].blue;
        }
    }
    if (asRgb) {
        png_set_expand(reader);
        png_set_strip_16(reader);
        png_set_strip_alpha(reader);
        png_set_gray_to_rgb(reader);
        // Makes png_get_rowbytes count the converted row: 320 pixels must then give 960 bytes.
        png_read_update_info(reader, info);
        if (png_get_rowbytes(reader, info) != static_cast<std::size_t>(png.width) * 3) png_error(reader, "not RGB");
    }
    const std::size_t rowBytes = png_get_rowbytes(reader, info);
    png.pixels.resize(rowBytes * static_cast<std::size_t>(png.height));
    std::vector<png_bytep> rows(static_cast<std::size_t>(png.height));
    for (int row = 0; row < png.height; ++row) rows[row] = png.pixels.data() + row * rowBytes;
    png_read_image(reader, rows.data());   // interlaced files too
    png_destroy_read_struct(&reader, &info, nullptr);
    return true;
}

}   // namespace

bool ReadPng(const std::string& path, Png& png, bool asRgb) {
    png = Png{};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    const bool read = ReadOpened(file, png, asRgb);
    std::fclose(file);
    // An error part-way may come after sizes, palette or pixels were filled in.
    if (!read) png = Png{};
    return read;
}

}   // namespace testfiles
