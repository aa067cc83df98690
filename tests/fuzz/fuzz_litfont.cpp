// LitFont on any file: sheet byte k is file byte 1399 + k, 255 past the end
// of the file.
#include <cstddef>
#include <cstring>

#include "assets/loaders.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::MakeFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    constexpr std::size_t SKIPPED = 1399;
    std::memset(Font, 0x11, sizeof Font);
    LitFont(fuzz::WriteInput(data, size), Font);

    if (f != nullptr) fuzz::Broken("the file was left open", 0);
    for (int k = 0; k < FONT_BYTES; ++k)
        if (Font[k] != fuzz::ByteOr255(data, size, SKIPPED + static_cast<std::size_t>(k)))
            fuzz::Broken("font sheet byte", k);
    return 0;
}
