/*
 * Turns samples and a song into the bytes of a module, front to back in one pass. A wave is
 * brought to 8 bits while its header is written, because the header needs the final length, and
 * the bytes then wait in a list until the patterns are out. Notes become period numbers through a
 * table.
 */
#include "tools/assetgen/modfile.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace assets {

namespace {

// The periods of the three octaves C-1..B-3 (finetune 0).
constexpr int PERIODS[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
                             302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// Scales to a peak of 0.95 and rounds to signed 8-bit.
std::vector<std::uint8_t> Quantise(const std::vector<double>& wave) {
    // The tiny floor avoids a division by zero, so a silent wave stays all zeros. With a peak of
    // 2.0, a value of 2.0 becomes 0.95 * 127 = 120.65, rounded to 121.
    double peak = 1e-9;
    for (double v : wave) peak = std::max(peak, std::fabs(v));
    std::vector<std::uint8_t> bytes(wave.size());
    for (std::size_t n = 0; n < wave.size(); ++n) {
        const long v = std::lround(wave[n] / peak * 0.95 * 127.0);
        bytes[n] = static_cast<std::uint8_t>(static_cast<std::int8_t>(std::clamp(v, -127L, 127L)));
    }
    return bytes;
}

void PutText(std::vector<std::uint8_t>& out, const std::string& text, std::size_t size) {
    for (std::size_t k = 0; k < size; ++k) out.push_back(k < text.size() ? static_cast<std::uint8_t>(text[k]) : 0);
}
// High byte first. Just the low 16 bits survive, so a sample must stay within 131070 bytes.
void PutWord(std::vector<std::uint8_t>& out, std::size_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

}   // namespace

std::vector<std::uint8_t> WriteModule(const std::vector<SampleData>& samples, const Song& song) {
    std::vector<std::uint8_t> out;
    PutText(out, song.title, 20);

    std::vector<std::vector<std::uint8_t>> data;
    for (int k = 0; k < 31; ++k) {
        // Unused slots still take 30 bytes, or the parts behind them would move: 20 + 31 * 30 + 2
        // + 128 = 1080, where the patterns' tag belongs.
        if (k >= static_cast<int>(samples.size())) {
            PutText(out, "", 22);
            PutWord(out, 0);
            out.push_back(0);
            out.push_back(0);
            PutWord(out, 0);
            PutWord(out, 1);
            continue;
        }
        const SampleData& s = samples[static_cast<std::size_t>(k)];
        data.push_back(Quantise(s.wave));
        // Lengths count words: 4001 bytes become 4002, written as 2001.
        if (data.back().size() % 2) data.back().push_back(0);
        PutText(out, s.name, 22);
        PutWord(out, data.back().size() / 2);
        out.push_back(0);   // finetune
        out.push_back(static_cast<std::uint8_t>(s.volume));
        PutWord(out, s.loopLength ? s.loopStart / 2 : 0);
        PutWord(out, s.loopLength ? s.loopLength / 2 : 1);
    }
    out.push_back(static_cast<std::uint8_t>(song.orders.size()));
    out.push_back(127);
    for (int k = 0; k < 128; ++k)
        out.push_back(k < static_cast<int>(song.orders.size())
                          ? static_cast<std::uint8_t>(song.orders[static_cast<std::size_t>(k)])
                          : 0);
    PutText(out, "M.K.", 4);

    for (const Pattern& p : song.patterns)
        for (int row = 0; row < SONG_ROWS; ++row)
            for (int channel = 0; channel < SONG_CHANNELS; ++channel) {
                const Cell& c = p.cells[row][channel];
                // A negative note means no note and gives period 0; others must be below 36.
                const int period = c.note >= 0 ? PERIODS[c.note] : 0;
                // Sample 18 (0x12), period 214, effect 12 and parameter 0x20 give the bytes 10 D6
                // 2C 20.
                out.push_back(static_cast<std::uint8_t>((c.sample & 0xF0) | (period >> 8)));
                out.push_back(static_cast<std::uint8_t>(period & 0xFF));
                out.push_back(static_cast<std::uint8_t>(((c.sample & 0x0F) << 4) | (c.effect & 0x0F)));
                out.push_back(static_cast<std::uint8_t>(c.param));
            }
    // Same order as the headers, since a sample's start follows from the lengths before it.
    for (const auto& bytes : data) out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

}   // namespace assets
