// Litfleche on any file: sprite byte k is file byte k, 255 past the end of
// the file, and nothing after byte 363 counts.
#include <cstddef>
#include <cstring>

#include "assets/loaders.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::MakeFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    std::memset(Flc, 0x11, sizeof Flc);
    Litfleche(fuzz::WriteInput(data, size), Flc);

    if (f != nullptr) fuzz::Broken("the file was left open", 0);
    for (int k = 0; k < SPRITE_BYTES; ++k)
        if (Flc[k] != fuzz::ByteOr255(data, size, static_cast<std::size_t>(k))) fuzz::Broken("sprite byte", k);
    return 0;
}
