// The tests' one reader of PNG files (libpng): the capture's frames as they
// are stored, and any PNG, a screenshot say, as eight-bit RGB.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testfiles {

struct Png {
    int width = 0, height = 0, bitDepth = 0, colourType = -1, paletteEntries = 0;
    // As stored (one index a pixel for an 8-bit palette picture), or with
    // asRgb three bytes a pixel; rows top first.
    std::vector<std::uint8_t> pixels;
    std::array<std::uint8_t, 768> palette{};   // eight-bit PLTE, when there is one
};

// False, with png left empty, when the file cannot be opened or libpng
// refuses it. asRgb expands a palette or grey picture to RGB, drops alpha and
// cuts 16-bit samples to 8; bitDepth and colourType still say what is stored.
bool ReadPng(const std::string& path, Png& png, bool asRgb = false);

}   // namespace testfiles
