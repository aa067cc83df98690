// One 64-bit fingerprint of what a present shows: the Frame's 64000 colour
// indices followed by the 768 eight-bit components of its colour table
// (FNV-1a). The page's host traces it per present; the browser tests compute
// it from intro-capture's pictures and compare.
#pragma once

#include <cstdint>

inline std::uint64_t FrameHash(const unsigned char* frame, const unsigned char* colours8) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    const auto add = [&hash](const unsigned char* bytes, int count) {
        for (int k = 0; k < count; ++k) {
            hash ^= bytes[k];
            hash *= 0x100000001b3ull;
        }
    };
    add(frame, 64000);
    add(colours8, 768);
    return hash;
}
