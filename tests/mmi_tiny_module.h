// A tiny module of the classic four-channel layout for the tests of the
// music player and of the capture's sound track: one looped square wave,
// struck on channel 1 at row 0 and silenced (effect C00) at row `cutRow`
// of its one pattern (64 rows of 0.12 s at the default speed and tempo).
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

inline std::vector<std::uint8_t> TinyModule(int cutRow = 64) {
    std::vector<std::uint8_t> m(1084, 0);
    std::memcpy(m.data(), "tiny", 4);
    const int words = 1024;
    std::uint8_t* s = &m[20];
    s[22] = words >> 8, s[23] = words & 0xFF, s[25] = 64, s[28] = words >> 8, s[29] = words & 0xFF;
    for (int k = 1; k < 31; ++k) m[20 + 30 * k + 29] = 1;   // empty samples: loop length 1 word
    m[950] = 1;                                             // song length
    m[951] = 127;
    std::memcpy(&m[1080], "M.K.", 4);
    std::vector<std::uint8_t> pattern(1024, 0);
    pattern[0] = 0x00, pattern[1] = 214, pattern[2] = 0x10;   // sample 1, period 214
    if (cutRow < 64) pattern[16 * cutRow + 2] = 0x0C;         // set volume 0
    m.insert(m.end(), pattern.begin(), pattern.end());
    for (int k = 0; k < 2 * words; ++k) m.push_back((k / 16) % 2 ? 0x60 : 0xA0);
    return m;
}
