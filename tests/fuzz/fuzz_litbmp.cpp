// Litbmp on any file: the palette is the colour table's bytes shifted right
// by 2 (255 past the end of the file), the Frame takes the pixel bytes the
// file holds and keeps its earlier content after them, the file is closed.
#include <cstddef>
#include <cstring>

#include "assets/loaders.h"
#include "fuzz_support.h"

namespace {

constexpr std::size_t HEADER = 54;
constexpr std::size_t PIXELS_AT = 1078;

unsigned char Before(int k) { return static_cast<unsigned char>(k * 13 + 7); }

}   // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::MakeFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    for (int k = 0; k < FRAME_BYTES; ++k) picbuf[k] = Before(k);
    std::memset(pal, 0xEE, sizeof pal);
    Litbmp(fuzz::WriteInput(data, size), picbuf, pal);

    if (f != nullptr) fuzz::Broken("the file was left open", 0);
    for (int entry = 0; entry < 256; ++entry) {
        const std::size_t at = HEADER + 4 * static_cast<std::size_t>(entry);
        // Blue, green, red in the file; red, green, blue in the Palette.
        for (int c = 0; c < 3; ++c) {
            const std::size_t offset = at + 2 - static_cast<std::size_t>(c);
            const unsigned char want = offset < size ? data[offset] >> 2 : 255;
            if (pal[3 * entry + c] != want) fuzz::Broken("palette component", 3 * entry + c);
        }
    }
    for (int k = 0; k < FRAME_BYTES; ++k) {
        const std::size_t offset = PIXELS_AT + static_cast<std::size_t>(k);
        const unsigned char want = offset < size ? data[offset] : Before(k);
        if (picbuf[k] != want) fuzz::Broken("pixel", k);
    }
    return 0;
}
