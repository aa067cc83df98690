// A Frame as a palette PNG: see hw/frame_png.h.
#include "hw/frame_png.h"

#include <png.h>

#include <cstring>

#include "hw/testa.h"

namespace {

// libpng hands over its output in pieces, with the caller's vector as the io pointer; appending
// each piece in turn builds the file in memory.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Passed because libpng, given a null flush function, may fall back on flushing the io pointer as
// a stdio file, which this vector is not.
void NoFlush(png_structp) {}

// libpng's part, kept apart so that nothing with a destructor lives in the
// frame that its error path leaves by longjmp.
bool Encode(png_structp png, png_infop info, const unsigned char* pixels, const png_color* plte,
            std::vector<unsigned char>& out) {
    // Zero on the first pass; an error in a later libpng call jumps back here with a non-zero
    // value, so this must precede those calls.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, &out, AppendBytes, NoFlush);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, FRAME_WIDTH, FRAME_HEIGHT, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, plte, 256);
    png_write_info(png, info);
    for (int row = 0; row < FRAME_HEIGHT; ++row) png_write_row(png, const_cast<png_bytep>(pixels + row * FRAME_WIDTH));
    png_write_end(png, info);
    return true;
}

}   // namespace

bool EncodeFramePng(const unsigned char* pixels, const unsigned char* colourTable, std::vector<unsigned char>& png) {
    png.clear();
    png_color plte[256];
    for (int n = 0; n < 256; ++n) {
        // Entry n takes bytes 3n to 3n+2; a component of 32 becomes 128 | 2 = 130.
        plte[n].red = WidenComponent(colourTable[3 * n]);
        plte[n].green = WidenComponent(colourTable[3 * n + 1]);
        plte[n].blue = WidenComponent(colourTable[3 * n + 2]);
    }
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (writer == nullptr) return false;
    png_infop info = png_create_info_struct(writer);
    const bool done = info != nullptr && Encode(writer, info, pixels, plte, png);
    png_destroy_write_struct(&writer, &info);
    // An error part way through leaves the pieces already appended, so they are dropped.
    if (!done) png.clear();
    return done;
}
