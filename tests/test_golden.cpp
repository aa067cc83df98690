// The whole show as intro-capture records it, on the generated data files in
// the stage folder, against checksums recorded in tests/golden/whole_show.txt:
// every picture's decoded pixels and colour table, frames.tsv, commands.txt
// and the WAV. Any change to what the show draws, to its timing, to the
// generated data files or to the capture's output shows up here, with the
// first picture that differs.
//
// Two runs, one key script: Down then Enter at the menu (English), the title
// animation, the first model phase in full, the second cut short by Up, four
// hundred presents of the final scene, Esc. The first run writes a picture
// per present and the sound track; the second a picture per refresh up to
// present 450 (the menu, the title and the start of the first phase).
//
// When the change is meant, record the new checksums with
//   INTRO_UPDATE_GOLDEN=1 ctest --test-dir build -R Golden
// and say in the commit why the pictures or the sound changed.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/capture_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* KEYS = "1 0x50\n2 0x1C\n1000 0x48\n1400 0x01\n";
constexpr const char* GOLDEN = SOURCE_DIR "/tests/golden/whole_show.txt";

std::string Hex(unsigned long value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08lx", value);
    return text;
}

unsigned long Crc(const std::uint8_t* bytes, std::size_t size) {
    return crc32(crc32(0L, Z_NULL, 0), bytes, static_cast<uInt>(size));
}

// "file NAME SIZE CRC" of a whole file.
std::string FileLine(const std::string& name, const std::string& path) {
    const auto bytes = fixture::ReadFile(path);
    return "file " + name + " " + std::to_string(bytes.size()) + " " + Hex(Crc(bytes.data(), bytes.size()));
}

// One line per picture of a capture folder, in the order of frames.tsv:
// its number and the checksum of its pixels, then that of its colour table
// when it differs from the picture before.
void PictureLines(const fixture::Run& run, const std::string& mode, std::vector<std::string>& lines) {
    std::string lastTable;
    for (const auto& [number, _] : run.frames) {
        const auto png = fixture::ReadPng(fixture::FramePath(run, number));
        char name[16];
        std::snprintf(name, sizeof name, "%06ld", number);
        if (png.width != 320 || png.height != 200 || png.colourType != 3 || png.paletteEntries != 256) {
            lines.push_back(mode + " " + name + " unreadable");
            continue;
        }
        std::string line = mode + " " + name + " " + Hex(Crc(png.pixels.data(), png.pixels.size()));
        const std::string table = Hex(Crc(png.palette.data(), png.palette.size()));
        if (table != lastTable) line += " " + table;
        lastTable = table;
        lines.push_back(line);
    }
}

// A folder with the stage's generated data files, all those the build
// lists (SHOW_DATA_NAMES, comma-separated).
std::string StagedDataFolder() {
    const std::string folder = fixture::MakeDataFolder("golden");
    std::istringstream names(SHOW_DATA_NAMES);
    for (std::string name; std::getline(names, name, ',');)
        fs::copy_file(fs::path(STAGE_DIR) / name, fs::path(folder) / name, fs::copy_options::overwrite_existing);
    return folder;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
}

TEST(Golden, WholeShowCapturedAsRecorded) {
    const std::string folder = StagedDataFolder();
    std::vector<std::string> lines;

    const auto run = fixture::RunCapture(folder, KEYS, "--wav sound.wav");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Bye !\n");
    EXPECT_EQ(run.err, "");
    lines.push_back(FileLine("frames.tsv", run.dir + "/frames.tsv"));
    lines.push_back(FileLine("commands.txt", run.dir + "/commands.txt"));
    lines.push_back(FileLine("sound.wav", folder + "/sound.wav"));
    PictureLines(run, "present", lines);

    const auto refreshes = fixture::RunCapture(folder, KEYS, "--per-retrace --frames 450");
    ASSERT_EQ(refreshes.status, 0) << refreshes.err;
    lines.push_back(FileLine("refresh-frames.tsv", refreshes.dir + "/frames.tsv"));
    PictureLines(refreshes, "refresh", lines);

    if (std::getenv("INTRO_UPDATE_GOLDEN") != nullptr) {
        std::ofstream out(GOLDEN, std::ios::trunc);
        out << "# intro-capture over the whole show on the generated data files: see tests/test_golden.cpp.\n"
               "# file NAME SIZE CRC32; present/refresh NUMBER PIXELS-CRC32 [COLOUR-TABLE-CRC32 when it changes]\n";
        for (const auto& line : lines) out << line << "\n";
        ASSERT_TRUE(out.good()) << "cannot write " << GOLDEN;
        GTEST_SKIP() << "recorded " << lines.size() << " lines in " << GOLDEN;
    }

    const auto recorded = ReadLines(GOLDEN);
    ASSERT_FALSE(recorded.empty()) << "no checksums in " << GOLDEN;
    std::size_t differing = 0, first = 0;
    for (std::size_t k = 0; k < std::max(lines.size(), recorded.size()); ++k) {
        const bool same = k < lines.size() && k < recorded.size() && lines[k] == recorded[k];
        if (!same && differing++ == 0) first = k;
    }
    EXPECT_EQ(differing, 0u) << differing << " of " << recorded.size() << " lines differ; the first:\n"
                             << "  recorded: " << (first < recorded.size() ? recorded[first] : "(none)") << "\n"
                             << "  now:      " << (first < lines.size() ? lines[first] : "(none)");
}

}   // namespace
