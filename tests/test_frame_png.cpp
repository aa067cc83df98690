// The shared PNG writer of a Frame and its colour table (hw/frame_png.h).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hw/frame_png.h"
#include "hw/output_file.h"
#include "hw/testa.h"
#include "tests/capture_fixture.h"

namespace fs = std::filesystem;

namespace {

TEST(FramePng, EveryPixelAndAllColoursReadBack) {
    std::vector<unsigned char> pixels(FRAME_BYTES), table(PALETTE_BYTES);
    // The product binds tighter than the exclusive or, so a byte is the column mixed with 7 times
    // the row: the first row starts with 0, the second with 7, and a picture shifted by a row
    // would not match.
    for (int k = 0; k < FRAME_BYTES; ++k) pixels[k] = static_cast<unsigned char>((k % 320) ^ (k / 320) * 7);
    // Components with their two high bits set: only the low six count.
    for (int k = 0; k < PALETTE_BYTES; ++k) table[k] = static_cast<unsigned char>(0xC0 | ((k * 5) & 63));
    const fs::path path = fs::temp_directory_path() / ("frame-png-" + std::to_string(getpid()) + ".png");
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(EncodeFramePng(pixels.data(), table.data(), bytes));
    std::string error;
    ASSERT_TRUE(WriteWholeFile(path.string(), bytes, error)) << error;
    const auto png = fixture::ReadPng(path.string());
    EXPECT_EQ(fixture::ReadFile(path.string()), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    // The file's contents are in memory by now, so it goes before the colour checks, which can end
    // the test early.
    fs::remove(path);
    EXPECT_EQ(png.width, 320);
    EXPECT_EQ(png.height, 200);
    // Colour type 3 is indexed colour in PNG, and at 8 bits each pixel is one byte, so the decoded
    // pixels can be set against the frame's bytes as they are.
    EXPECT_EQ(png.colourType, 3);
    EXPECT_EQ(png.bitDepth, 8);
    EXPECT_EQ(png.paletteEntries, 256);
    EXPECT_EQ(png.pixels, std::vector<std::uint8_t>(pixels.begin(), pixels.end()));
    for (int k = 0; k < PALETTE_BYTES; ++k) ASSERT_EQ(png.palette[k], fixture::Widen(table[k])) << "component " << k;
}

TEST(FramePng, UnwritablePathIsNamed) {
    const std::vector<unsigned char> pixels(FRAME_BYTES), table(PALETTE_BYTES);
    std::vector<unsigned char> bytes;
    // Encoding has to succeed first, so that the failure below can only come from the writing.
    ASSERT_TRUE(EncodeFramePng(pixels.data(), table.data(), bytes));
    std::string error;
    EXPECT_FALSE(WriteWholeFile("/nonexistent-folder/x.png", bytes, error));
    EXPECT_NE(error.find("/nonexistent-folder/x.png"), std::string::npos) << error;
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

}   // namespace
