// saturne.MOD as composed: its layout, its samples, and how two module
// players that share no code read and play it.
#include <gtest/gtest.h>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <libopenmpt/libopenmpt.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/assetgen/module.h"

namespace {

// The module composed from the song in the source tree.
std::vector<std::uint8_t> Compose() {
    std::ifstream in(ASSET_SONG, std::ios::binary);
    std::stringstream song;
    song << in.rdbuf();
    std::vector<std::uint8_t> bytes;
    std::string error;
    // EXPECT and not ASSERT, because ASSERT returns without a value and so works only in void
    // functions.
    EXPECT_TRUE(ComposeModule(song.str(), bytes, error)) << error;
    return bytes;
}

// Composed on the first call and then shared by the tests, whichever of them runs first.
const std::vector<std::uint8_t>& Module() {
    static const std::vector<std::uint8_t> bytes = Compose();
    return bytes;
}

// The format stores its numbers with the high byte first: 0x04 0x00 is 1024. The caller makes sure
// that at + 1 lies inside the file.
unsigned Word(const std::vector<std::uint8_t>& m, std::size_t at) { return (m[at] << 8) | m[at + 1]; }

// The file counts lengths in words of two bytes; Read doubles them. The offset is not stored in
// the file but worked out from the lengths of the samples before.
struct SampleHeader {
    std::string name;
    std::size_t length, loopStart, loopLength;   // in bytes
    int finetune, volume;
    std::size_t offset;   // of its data in the file
};

struct Layout {
    std::vector<SampleHeader> samples;
    int songLength = 0, restart = 0, patterns = 0;
    std::vector<int> orders;
    std::size_t sampleBytes = 0;
};

// Needs at least the 1084 bytes of the header and does not check for them. The 31 sample headers
// of 30 bytes fill bytes 20 to 949, just before the song length.
Layout Read(const std::vector<std::uint8_t>& m) {
    Layout l;
    for (int k = 0; k < 31; ++k) {
        const std::size_t at = 20 + 30 * static_cast<std::size_t>(k);
        SampleHeader s;
        // A name that fills all 22 bytes has no terminating null, hence strnlen.
        s.name.assign(reinterpret_cast<const char*>(&m[at]), strnlen(reinterpret_cast<const char*>(&m[at]), 22));
        s.length = 2 * Word(m, at + 22);
        s.finetune = m[at + 24];
        s.volume = m[at + 25];
        s.loopStart = 2 * Word(m, at + 26);
        s.loopLength = 2 * Word(m, at + 28);
        l.samples.push_back(s);
    }
    l.songLength = m[950];
    l.restart = m[951];
    for (int k = 0; k < 128; ++k) l.orders.push_back(m[952 + k]);
    // Patterns are numbered from 0 and their count is not stored, so it is the highest order plus
    // one. If that is 9, there are 10 patterns and the samples begin at 1084 + 10 * 1024 = 11324.
    l.patterns = 1 + *std::max_element(l.orders.begin(), l.orders.end());
    std::size_t offset = 1084 + static_cast<std::size_t>(l.patterns) * 1024;
    // A second pass, since the start of the data is known only after the orders are read. The
    // samples lie in header order without gaps, and an empty one takes no room.
    for (auto& s : l.samples) {
        s.offset = offset;
        offset += s.length;
        l.sampleBytes += s.length;
    }
    return l;
}

TEST(Module, LayoutOfTheFile) {
    const auto& m = Module();
    ASSERT_GT(m.size(), 1084u);
    const Layout l = Read(m);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data()), 7), "saturne");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m[1080]), 4), "M.K.");
    EXPECT_GE(l.songLength, 12);
    EXPECT_LE(l.songLength, 128);
    EXPECT_EQ(l.restart, 127);
    // Orders past the song length are 0, and every pattern up to the
    // highest one is used: none stored for nothing.
    std::set<int> used;
    for (int k = 0; k < 128; ++k) {
        if (k < l.songLength) used.insert(l.orders[static_cast<std::size_t>(k)]);
        else EXPECT_EQ(l.orders[static_cast<std::size_t>(k)], 0) << "order " << k;
    }
    // The count is the highest number plus one, so the two agree only if no number is left out:
    // orders 0 and 2 alone would give 2 used against 3 patterns.
    EXPECT_EQ(static_cast<int>(used.size()), l.patterns);
    // An exact size, so neither a cut-off sample nor bytes after the last one go unnoticed.
    EXPECT_EQ(m.size(), 1084 + static_cast<std::size_t>(l.patterns) * 1024 + l.sampleBytes);

    // Every period in the patterns is one of the three octaves' table, and
    // every sample a note names exists.
    const std::set<unsigned> periods = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                        428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                        214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
    std::set<int> played;
    for (std::size_t at = 1084; at < 1084 + static_cast<std::size_t>(l.patterns) * 1024; at += 4) {
        // A cell of four bytes splits the sample number around the period: 0x11 0xAC 0x20 is
        // period 0x1AC = 428 and sample 0x10 | 0x2 = 18.
        const unsigned period = ((m[at] & 0x0F) << 8) | m[at + 1];
        const int sample = (m[at] & 0xF0) | (m[at + 2] >> 4);
        if (period != 0) {
            EXPECT_TRUE(periods.count(period)) << "period " << period << " at byte " << at;
        }
        if (sample != 0) {
            // ASSERT, because the number is used as an index in the next line. Sample numbers
            // start at 1; 0 means that the cell names none.
            ASSERT_LE(sample, 31);
            EXPECT_GT(l.samples[static_cast<std::size_t>(sample - 1)].length, 0u) << "sample " << sample;
            played.insert(sample);
        }
    }
    EXPECT_GE(played.size(), 7u) << "bass, lead, pad, kick, snare, hat at least";
}

TEST(Module, SamplesAreSoundAndLoopsSeamless) {
    const auto& m = Module();
    const Layout l = Read(m);
    int present = 0;
    for (std::size_t k = 0; k < 31; ++k) {
        const SampleHeader& s = l.samples[k];
        SCOPED_TRACE("sample " + std::to_string(k + 1) + " " + s.name);
        EXPECT_LE(s.volume, 64);
        EXPECT_EQ(s.finetune, 0);
        if (s.length == 0) {
            EXPECT_LE(s.loopLength, 2u);
            continue;
        }
        ++present;
        // Sample data is signed: the byte 0xA0 is -96. As int, the magnitude of -128 and
        // differences up to 255 fit.
        const auto value = [&](std::size_t n) { return static_cast<int>(static_cast<std::int8_t>(m[s.offset + n])); };
        int peak = 0;
        for (std::size_t n = 0; n < s.length; ++n) peak = std::max(peak, std::abs(value(n)));
        EXPECT_GT(peak, 100) << "silent or too quiet";
        EXPECT_GT(s.volume, 0);
        // A loop length of one word, 2 bytes, is the format's way of saying that the sample does
        // not loop.
        if (s.loopLength <= 2) continue;
        // A loop inside the sample, whose jump back is no bigger than the
        // steps within it: no click each time round.
        ASSERT_LE(s.loopStart + s.loopLength, s.length);
        int biggestStep = 0;
        // Starts one past the loop's beginning, so that both values compared lie inside the loop.
        for (std::size_t n = s.loopStart + 1; n < s.loopStart + s.loopLength; ++n)
            biggestStep = std::max(biggestStep, std::abs(value(n) - value(n - 1)));
        const int wrap = std::abs(value(s.loopStart) - value(s.loopStart + s.loopLength - 1));
        EXPECT_LE(wrap, biggestStep);
    }
    EXPECT_GE(present, 7);
}

// Composes a second time and compares with the shared copy, so anything that varies between two
// calls, such as a random or uninitialised value, shows up.
TEST(Module, TheSameBytesOnEveryRun) { EXPECT_EQ(Compose(), Module()); }

// Renders the whole tune once through libopenmpt at 48 kHz.
TEST(Module, PlaysThroughLibopenmpt) {
    const auto& m = Module();
    std::ostringstream log;
    openmpt::module music(m, log);
    EXPECT_EQ(music.get_num_channels(), 4);
    EXPECT_EQ(music.get_num_orders(), Read(m).songLength);
    const double seconds = music.get_duration_seconds();
    EXPECT_GE(seconds, 90.0);
    EXPECT_LE(seconds, 180.0);
    // With no repeat the reading ends with 0 frames, which is what stops the loop below.
    music.set_repeat_count(0);
    // Loudness by stretches of two seconds: none silent, and hardly any
    // output at full scale.
    std::vector<std::int16_t> block(2 * 96000);
    long clipped = 0, total = 0;
    int stretch = 0;
    for (;;) {
        // 96000 frames at 48 kHz are two seconds; the block holds twice as many values, for left
        // and right.
        const std::size_t frames = music.read_interleaved_stereo(48000, 96000, block.data());
        if (frames == 0) break;
        double energy = 0;
        for (std::size_t n = 0; n < 2 * frames; ++n) {
            energy += static_cast<double>(block[n]) * block[n];
            if (std::abs(block[n]) >= 32000) ++clipped;
        }
        total += static_cast<long>(2 * frames);
        const double rms = std::sqrt(energy / (2.0 * static_cast<double>(frames)));
        // The last stretch may be shorter and hold little but the end of the tune, so only full
        // ones must be loud.
        if (frames == 96000) {
            EXPECT_GT(rms, 300.0) << "near silence at " << 2 * stretch << " s";
        }
        ++stretch;
    }
    // total counts the values of both channels, hence the division by 2 before the one by the
    // rate.
    EXPECT_NEAR(static_cast<double>(total) / 2 / 48000, seconds, 0.1);
    EXPECT_LT(clipped, total / 10000) << "output at full scale";
}

TEST(Module, PlaysThroughLibxmp) {
    const auto& m = Module();
    xmp_context xmp = xmp_create_context();
    ASSERT_EQ(xmp_load_module_from_memory(xmp, m.data(), static_cast<long>(m.size())), 0);
    xmp_module_info info{};
    xmp_get_module_info(xmp, &info);
    EXPECT_EQ(info.mod->chn, 4);
    EXPECT_EQ(info.mod->len, Read(m).songLength);
    EXPECT_EQ(info.mod->pat, Read(m).patterns);
    EXPECT_NE(std::string(info.mod->type).find("M.K."), std::string::npos) << info.mod->type;
    ASSERT_EQ(xmp_start_player(xmp, 48000, 0), 0);
    xmp_frame_info frame{};
    xmp_get_frame_info(xmp, &frame);
    // In milliseconds: the same lower bound of 90 s as for libopenmpt.
    EXPECT_GE(frame.total_time, 90000);
    // Ten seconds in: past the quiet start, into the theme.
    std::vector<std::int16_t> buffer(2 * 48000);
    double energy = 0;
    for (int second = 0; second < 20; ++second) {
        // The size is given in bytes: 96000 values of two bytes each, one second of stereo.
        ASSERT_EQ(xmp_play_buffer(xmp, buffer.data(), static_cast<int>(buffer.size() * 2), 0), 0);
        // Seconds 0 to 14 are played but not measured. Seconds 15 to 19 add to the energy, which
        // is why the mean below divides by 5 buffers.
        if (second < 15) continue;
        for (auto v : buffer) energy += static_cast<double>(v) * v;
    }
    EXPECT_GT(std::sqrt(energy / (5.0 * static_cast<double>(buffer.size()))), 300.0);
    xmp_end_player(xmp);
    xmp_release_module(xmp);
    xmp_free_context(xmp);
}

}   // namespace
