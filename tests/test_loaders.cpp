// The four loaders on short, long and odd files, and their failure path.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "assets/loaders.h"
#include "show/testc.h"
#include "tests/capture_fixture.h"
#include "tests/fake_host.h"

namespace {

struct LoaderTest : ::testing::Test {
    std::string folder;
    void SetUp() override {
        fake::Reset();
        folder = fixture::MakeDataFolder("loaders");
    }
    std::string Path(const char* name) const { return folder + "/" + name; }
};

// Every stored byte differs from its neighbours, so an offset error shows.
std::vector<std::uint8_t> CountingPixels() {
    std::vector<std::uint8_t> pixels(64000);
    for (int k = 0; k < 64000; ++k) pixels[k] = static_cast<std::uint8_t>(k * 7 + k / 256);
    return pixels;
}

TEST_F(LoaderTest, PictureFileCutAtEachBoundary) {
    const auto palette = fixture::MakePalette([](int n) { return std::array<int, 3>{n & 63, (n / 2) & 63, 63 - (n & 63)}; });
    const auto pixels = CountingPixels();
    const auto whole = fixture::PictureFile(pixels, palette);
    for (long length : {0L, 53L, 54L, 55L, 1077L, 1078L, 1398L, 1399L, 65077L, 65078L, 70000L}) {
        SCOPED_TRACE(length);
        auto bytes = whole;
        bytes.resize(static_cast<std::size_t>(length), 0xAB);
        fixture::WriteFile(Path("cut.bmp"), bytes);
        unsigned char frame[FRAME_BYTES];
        unsigned char colours[PALETTE_BYTES];
        std::memset(frame, 77, sizeof frame);
        std::memset(colours, 77, sizeof colours);
        Litbmp(Path("cut.bmp").c_str(), frame, colours);
        for (long k = 0; k < 768; ++k) {
            // Entry n's component c sits at file byte 54 + 4n + (2 - c).
            const long at = 54 + 4 * (k / 3) + (2 - k % 3);
            const int expected = at < length ? whole[at] >> 2 : 255;
            ASSERT_EQ(colours[k], expected) << "component " << k;
        }
        for (long p = 0; p < 64000; ++p) {
            const int expected = 1078 + p < length ? whole[1078 + p] : 77;
            ASSERT_EQ(frame[p], expected) << "pixel " << p;
        }
        EXPECT_EQ(f, nullptr);
    }
}

TEST_F(LoaderTest, ColourEntryAndPixelOffsets) {
    std::vector<std::uint8_t> bytes = fixture::PictureFile(CountingPixels(), fixture::FondPalette());
    const std::uint8_t entry[4] = {0x10, 0x20, 0xFF, 0x7F};   // blue, green, red, dropped
    std::memcpy(&bytes[54], entry, 4);
    bytes[1078] = 0x11;
    bytes[1398] = 0x22;
    fixture::WriteFile(Path("entry.bmp"), bytes);
    unsigned char frame[FRAME_BYTES];
    unsigned char colours[PALETTE_BYTES];
    Litbmp(Path("entry.bmp").c_str(), frame, colours);
    EXPECT_EQ(colours[0], 63);
    EXPECT_EQ(colours[1], 8);
    EXPECT_EQ(colours[2], 4);
    EXPECT_EQ(frame[0], 0x11);
    EXPECT_EQ(frame[320], 0x22);
}

TEST_F(LoaderTest, SpriteReadsFirstBytesAndFillsPastTheEnd) {
    struct Case {
        std::size_t length;
    };
    for (std::size_t length : {0u, 1u, 363u, 364u, 1000u}) {
        SCOPED_TRACE(length);
        std::vector<std::uint8_t> bytes(length);
        for (std::size_t k = 0; k < length; ++k) bytes[k] = static_cast<std::uint8_t>(k % 200);
        fixture::WriteFile(Path("arrow.bmp"), bytes);
        unsigned char sprite[SPRITE_BYTES];
        Litfleche(Path("arrow.bmp").c_str(), sprite);
        for (std::size_t k = 0; k < 364; ++k) ASSERT_EQ(sprite[k], k < length ? k % 200 : 255) << k;
    }
}

TEST_F(LoaderTest, FontSkipsItsHeaderAndFillsPastTheEnd) {
    for (std::size_t length : {0u, 1399u, 1400u, 5000u, 9079u, 12000u}) {
        SCOPED_TRACE(length);
        std::vector<std::uint8_t> bytes(length);
        for (std::size_t k = 0; k < length; ++k) bytes[k] = static_cast<std::uint8_t>((k * 13) % 251);
        fixture::WriteFile(Path("font.bmp"), bytes);
        unsigned char sheet[FONT_BYTES];
        LitFont(Path("font.bmp").c_str(), sheet);
        for (std::size_t k = 0; k < 7680; ++k) {
            const std::size_t at = 1399 + k;
            ASSERT_EQ(sheet[k], at < length ? bytes[at] : 255) << k;
        }
    }
}

TEST_F(LoaderTest, TextKeepsWhatItReadAndTheRestAsItWas) {
    for (std::size_t length : {0u, 10u, 6697u, 6698u, 9000u}) {
        SCOPED_TRACE(length);
        std::vector<std::uint8_t> bytes(length);
        for (std::size_t k = 0; k < length; ++k) bytes[k] = static_cast<std::uint8_t>(0x20 + k % 90);
        fixture::WriteFile(Path("text.txt"), bytes);
        std::memset(Texte, 0, sizeof Texte);
        Littexte(Path("text.txt").c_str());
        for (std::size_t k = 0; k < 6698; ++k) ASSERT_EQ(Texte[k], k < length ? bytes[k] : 0) << k;
    }
}

// The failure path: text mode, the message, the music stopped when it was started, status 1.
TEST_F(LoaderTest, MissingFileEndsTheProgram) {
    const std::string missing = Path("absent.bmp");
    const std::vector<std::function<void()>> loads = {
        [&] { Litbmp(missing.c_str(), pbuf1, pal2); },
        [&] { Litfleche(missing.c_str(), Flc); },
        [&] { LitFont(missing.c_str(), Font); },
        [&] { Littexte(missing.c_str()); },
    };
    for (bool started : {false, true}) {
        for (std::size_t k = 0; k < loads.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "loader " << k << (started ? " with music" : ""));
            fake::Reset();
            MusicStarted = started;
            testing::internal::CaptureStdout();
            int status = -1;
            try {
                loads[k]();
            } catch (const fake::ProgramEnded& end) {
                status = end.status;
            }
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "Erreur fichier.\n");
            EXPECT_EQ(status, 1);
            EXPECT_EQ(fake::modes, std::vector<int>{0x03});
            if (started)
                EXPECT_EQ(fake::commands, std::vector<std::string>{"MMI -MD STOP ENDMD"});
            else
                EXPECT_TRUE(fake::commands.empty());
        }
    }
    MusicStarted = false;
}

}  // namespace
