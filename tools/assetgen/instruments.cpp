// The instruments of the show's music: ten samples synthesised from sums of
// sines, filtered noise from a fixed generator and exponential envelopes; a
// looped sample holds only frequencies with whole cycles in its loop, so the
// loop is seamless.
//
// What is promised: the same samples on every run. They go through the C
// library's sin, cos, exp, pow and tanh, whose last bit is not fixed by any
// standard, so another maths library may round a sample differently and give
// other bytes (a difference far below hearing). The pictures, which use only
// our own polynomials and the exactly rounded square root, do not depend on
// it.
#include "tools/assetgen/instruments.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace assets {

namespace {

constexpr double TWO_PI = 6.283185307179586;

// A small fixed xorshift generator: the noise is the same on every run.
struct Noise {
    std::uint32_t state;
    double Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state) / 2147483648.0 - 1.0;
    }
};

double Partial(double cycles, std::size_t n, std::size_t period, double phase) {
    return std::sin(TWO_PI * cycles * static_cast<double>(n) / static_cast<double>(period) + phase);
}

// A chord pad: each chord tone is a soft saw of six harmonics in three
// slightly detuned voices (one cycle apart over the loop, a slow chorus),
// with a gentle swell over the loop. The root makes 160 cycles in the
// 10240-byte loop (a 64-byte period), so every ratio of the voicing, all
// multiples of 1/160 - 1.2, 1.25, 1.5, 1.8, 1.875, 2.25 - stays whole.
SampleData ChordPad(const char* name, const std::array<double, 5>& ratios, std::uint32_t seed) {
    constexpr std::size_t ATTACK = 4096, LOOP = 10240;
    constexpr double ROOT_CYCLES = 160;
    const double loudness[5] = {1.0, 0.8, 0.75, 0.6, 0.5};
    Noise phases{seed};
    SampleData s{name, 40, std::vector<double>(ATTACK + LOOP, 0.0)};
    for (int tone = 0; tone < 5; ++tone) {
        const double cycles = ratios[tone] * ROOT_CYCLES;
        for (int h = 1; h <= 6; ++h) {
            const double amp = loudness[tone] / std::pow(h, 1.6);
            for (int voice = -1; voice <= 1; ++voice) {
                const double phase = TWO_PI * (phases.Next() + 1) / 2;
                const double voiceAmp = voice == 0 ? amp : 0.7 * amp;
                for (std::size_t n = 0; n < s.wave.size(); ++n)
                    s.wave[n] += voiceAmp * Partial((cycles + voice) * h, n, LOOP, phase);
            }
        }
    }
    for (std::size_t n = 0; n < s.wave.size(); ++n) {
        const double swell = 1.0 + 0.15 * Partial(2, n, LOOP, 0);
        const double attack = n < ATTACK ? 0.5 - 0.5 * std::cos(TWO_PI * 0.5 * static_cast<double>(n) / ATTACK) : 1.0;
        s.wave[n] *= swell * attack;
    }
    s.loopStart = ATTACK;
    s.loopLength = LOOP;
    return s;
}

// A round synth bass with a 128-byte period: a plucked start whose upper
// harmonics die away, then one steady cycle shape repeated.
SampleData SynthBass() {
    constexpr std::size_t ATTACK = 3072, LOOP = 1024, PERIOD = 128;
    const double steady[9] = {0, 1.0, 0.45, 0.2, 0.1, 0.05, 0.03, 0.02, 0.01};
    SampleData s{"saturne bass", 52, std::vector<double>(ATTACK + LOOP, 0.0)};
    for (std::size_t n = 0; n < s.wave.size(); ++n) {
        const double t = static_cast<double>(std::min(n, ATTACK));
        const double pluck = std::exp(-t / 700.0);
        const double level = 1.0 + 0.3 * std::exp(-t / 500.0);
        double v = 0;
        for (int h = 1; h <= 8; ++h) {
            const double extra = h >= 2 ? 0.5 / h * pluck : 0.0;
            v += (steady[h] + extra) * Partial(h, n, PERIOD, 0);
        }
        s.wave[n] = level * v;
    }
    s.loopStart = ATTACK;
    s.loopLength = LOOP;
    return s;
}

// The lead: a hollow, mostly odd-harmonic voice with a 32-byte period, in
// three voices 256, 257 and 255 cycles over the 8192-byte loop.
SampleData SynthLead() {
    constexpr std::size_t ATTACK = 512, LOOP = 8192;
    SampleData s{"saturne lead", 40, std::vector<double>(ATTACK + LOOP, 0.0)};
    const double voices[3][2] = {{256, 1.0}, {257, 0.6}, {255, 0.45}};
    for (const auto& voice : voices)
        for (int h = 1; h <= 7; ++h) {
            const double amp = voice[1] * (h % 2 ? 1.0 : 0.3) / std::pow(h, 1.5);
            for (std::size_t n = 0; n < s.wave.size(); ++n) s.wave[n] += amp * Partial(voice[0] * h, n, LOOP, 0.3 * h);
        }
    for (std::size_t n = 0; n < ATTACK; ++n) s.wave[n] *= static_cast<double>(n) / ATTACK;
    s.loopStart = ATTACK;
    s.loopLength = LOOP;
    return s;
}

// A ringing bell: frequency modulation at the inharmonic ratio 3.5 whose
// depth fades faster than the tone, so it starts metallic and ends pure.
// Tuned like the lead (32-byte period).
SampleData Bell() {
    constexpr std::size_t LENGTH = 20000;
    SampleData s{"saturne bell", 36, std::vector<double>(LENGTH)};
    for (std::size_t n = 0; n < LENGTH; ++n) {
        const double t = static_cast<double>(n);
        const double index = 2.5 * std::exp(-t / 3000.0);
        const double carrier = TWO_PI * t / 32.0;
        const double amp = std::min(1.0, t / 24.0) * std::exp(-t / 6000.0);
        s.wave[n] = amp * std::sin(carrier + index * std::sin(3.5 * carrier));
    }
    return s;
}

// Drums, timed for playing at the note C-3 (16574 bytes a second).
constexpr double DRUM_RATE = 16574.0;

SampleData Kick() {
    constexpr std::size_t LENGTH = 6000;
    SampleData s{"saturne kick", 64, std::vector<double>(LENGTH)};
    Noise noise{0x4B1C4u};
    double phase = 0;
    for (std::size_t n = 0; n < LENGTH; ++n) {
        const double t = static_cast<double>(n);
        const double freq = 45.0 + 110.0 * std::exp(-t / 500.0);
        phase += TWO_PI * freq / DRUM_RATE;
        const double body = std::min(1.0, t / 8.0) * std::exp(-t / 1800.0) * std::sin(phase);
        const double click = 0.3 * std::exp(-t / 40.0) * noise.Next();
        s.wave[n] = std::tanh(1.5 * (body + click));
    }
    return s;
}

SampleData Snare() {
    constexpr std::size_t LENGTH = 7000;
    SampleData s{"saturne snare", 48, std::vector<double>(LENGTH)};
    Noise noise{0x5A4E3u};
    double low = 0;
    for (std::size_t n = 0; n < LENGTH; ++n) {
        const double t = static_cast<double>(n);
        const double white = noise.Next();
        low += 0.5 * (white - low);
        const double tone = 0.6 * std::exp(-t / 600.0) * std::sin(TWO_PI * 185.0 * t / DRUM_RATE);
        const double crack = 0.7 * std::exp(-t / 1300.0) * low;
        const double tail = 0.12 * std::exp(-t / 3500.0) * white;
        s.wave[n] = std::min(1.0, t / 6.0) * (tone + crack + tail);
    }
    return s;
}

SampleData HiHat(const char* name, std::size_t length, double decay, std::uint32_t seed) {
    SampleData s{name, 28, std::vector<double>(length)};
    Noise noise{seed};
    double previous = 0;
    for (std::size_t n = 0; n < length; ++n) {
        const double white = noise.Next();
        s.wave[n] = (white - previous) * std::exp(-static_cast<double>(n) / decay);   // high-passed
        previous = white;
    }
    return s;
}

// Two seconds of wind: noise through a resonant band-pass whose centre
// rises and falls, faded in and out.
SampleData Wind() {
    constexpr std::size_t LENGTH = 33000;
    SampleData s{"saturne wind", 36, std::vector<double>(LENGTH)};
    Noise noise{0x3141592u};
    double low = 0, band = 0;
    for (std::size_t n = 0; n < LENGTH; ++n) {
        const double x = static_cast<double>(n) / LENGTH;
        const double centre = 300.0 + 1500.0 * std::sin(TWO_PI * 0.5 * x);
        const double f = 2.0 * std::sin(TWO_PI * 0.5 * centre / DRUM_RATE);
        const double q = 0.12;
        const double high = noise.Next() - low - q * band;
        band += f * high;
        low += f * band;
        s.wave[n] = band * std::sin(TWO_PI * 0.5 * x);
    }
    return s;
}

}   // namespace

std::vector<SampleData> MakeInstruments() {
    std::vector<SampleData> samples;
    samples.push_back(ChordPad("saturne pad minor 9", {1.0, 1.2, 1.5, 1.8, 2.25}, 0x9A1u));
    samples.push_back(ChordPad("saturne pad major 9", {1.0, 1.25, 1.5, 1.875, 2.25}, 0x9A2u));
    samples.push_back(SynthBass());
    samples.push_back(SynthLead());
    samples.push_back(Bell());
    samples.push_back(Kick());
    samples.push_back(Snare());
    samples.push_back(HiHat("saturne hat", 1200, 220.0, 0x4A7u));
    samples.push_back(HiHat("saturne open hat", 5000, 1200.0, 0x0BEu));
    samples.push_back(Wind());
    // The names the song knows them by, in the same order.
    const char* const ids[] = {"pad-minor", "pad-major", "synth-bass", "synth-lead", "bell",
                               "kick",      "snare",     "hat",        "open-hat",   "wind"};
    for (std::size_t k = 0; k < samples.size(); ++k) samples[k].id = ids[k];
    return samples;
}

}   // namespace assets
