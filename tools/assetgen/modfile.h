// The module file: the classic 31-sample four-channel layout, all numbers big
// endian. A 20-byte title; 31 sample headers of 30 bytes (22-byte name,
// length in words, finetune, volume 0..64, loop start and loop length in
// words, loop length 1 = no loop); song length; restart byte 127; 128-byte
// order table; "M.K." at byte 1080; patterns of 64 rows x 4 channels x 4
// bytes; then every sample's data as signed 8-bit.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/assetgen/instruments.h"
#include "tools/assetgen/song.h"

namespace assets {

// Each sample is scaled to a peak of 0.95 and rounded to signed 8 bits.
std::vector<std::uint8_t> WriteModule(const std::vector<SampleData>& samples, const Song& song);

}   // namespace assets
