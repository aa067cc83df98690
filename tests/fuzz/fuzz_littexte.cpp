// Littexte on any file: Texte takes the file's first bytes, at most 6698,
// with no translation, and keeps its earlier content after them.
#include <cstddef>
#include <cstring>

#include "assets/loaders.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::MakeFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    std::memset(Texte, 0x11, sizeof Texte);
    Littexte(fuzz::WriteInput(data, size));

    if (f != nullptr) fuzz::Broken("the file was left open", 0);
    for (int k = 0; k < TEXT_BYTES; ++k) {
        const std::size_t offset = static_cast<std::size_t>(k);
        if (Texte[k] != (offset < size ? data[offset] : 0x11)) fuzz::Broken("text byte", k);
    }
    return 0;
}
