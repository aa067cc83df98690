// The show's music, composed and synthesised here: "saturne", a slow,
// spacey four-channel tune in A minor that loops after 13 patterns (about
// 100 s at speed 6, 125 BPM; one row is 0.12 s, one bar 16 rows).
//
// File layout (the classic 31-sample four-channel module, all numbers big
// endian): 20-byte title; 31 sample headers of 30 bytes (22-byte name,
// length in words, finetune, volume 0..64, loop start and loop length in
// words, loop length 1 = no loop); song length; restart byte 127; 128-byte
// order table; "M.K." at byte 1080; patterns of 64 rows x 4 channels x 4
// bytes; then every sample's data as signed 8-bit.
//
// Channels: 1 bass, 2 pad chords, 3 lead melody and bells, 4 drums and wind.
// The pads hold a whole chord each (a minor-ninth and a major-ninth voicing),
// so one channel plays the harmony. Song: intro (two slow patterns, two bars
// per chord), theme A twice (Am9 Fmaj9 Cmaj9 Dm9), theme B twice
// (Dm9 Am9 Fmaj9 Cmaj9), a breakdown, a build, A and B again, an outro that
// fades into the intro's start.
//
// Every sample is synthesised from sums of sines, filtered noise from a
// fixed PRNG, and exponential envelopes; a looped sample has only
// frequencies with whole cycles in its loop, so the loop is seamless. The
// bytes are the same on every run.
#include "tools/assetgen/module.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr int ROWS = 64;
constexpr int CHANNELS = 4;
constexpr int BASS = 0, PAD = 1, LEAD = 2, DRUMS = 3;

// ---- samples ------------------------------------------------------------

// Sample numbers as the patterns use them (1-based, as in the file).
enum Sample {
    PAD_MINOR = 1, PAD_MAJOR, BASS_SYNTH, LEAD_SYNTH, BELL, KICK, SNARE, HAT, OPEN_HAT, WIND
};

struct SampleData {
    const char* name;
    int volume;                   // 0..64
    std::vector<double> wave;     // -1..1 before scaling
    std::size_t loopStart = 0;    // in bytes, even
    std::size_t loopLength = 0;   // in bytes, even; 0 = one-shot
};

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
            for (std::size_t n = 0; n < s.wave.size(); ++n)
                s.wave[n] += amp * Partial(voice[0] * h, n, LOOP, 0.3 * h);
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

std::vector<SampleData> MakeSamples() {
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
    return samples;
}

// Scales to a peak of 0.95 and rounds to signed 8-bit.
std::vector<std::uint8_t> Quantise(const std::vector<double>& wave) {
    double peak = 1e-9;
    for (double v : wave) peak = std::max(peak, std::fabs(v));
    std::vector<std::uint8_t> bytes(wave.size());
    for (std::size_t n = 0; n < wave.size(); ++n) {
        const long v = std::lround(wave[n] / peak * 0.95 * 127.0);
        bytes[n] = static_cast<std::uint8_t>(static_cast<std::int8_t>(std::clamp(v, -127L, 127L)));
    }
    return bytes;
}

// ---- notes and patterns -------------------------------------------------

// The periods of the three octaves C-1..B-3 (finetune 0).
constexpr int PERIODS[36] = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// "C-1".."B-3" or "C#2": 0..35.
int NoteIndex(const std::string& name) {
    static const char* NAMES[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    for (int k = 0; k < 12; ++k)
        if (name.compare(0, 2, NAMES[k]) == 0) return 12 * (name[2] - '1') + k;
    return -1;
}

struct Cell {
    int sample = 0;
    int note = -1;     // 0..35, -1: none
    int effect = 0;
    int param = 0;
};

struct Pattern {
    Cell cells[ROWS][CHANNELS];
};

void Put(Pattern& p, int row, int channel, int sample, int note, int effect = 0, int param = 0) {
    p.cells[row][channel] = {sample, note, effect, param};
}
void Effect(Pattern& p, int row, int channel, int effect, int param) {
    p.cells[row][channel].effect = effect;
    p.cells[row][channel].param = param;
}

// A line of a tracker: one token per row, '|' between bars for the eye.
//   ...      nothing       ---      hold (a long-held lead note gets vibrato)
//   ^^^      silence       E-3      a note; E-3/40 with volume 40 (decimal)
void Line(Pattern& p, int channel, int sample, const std::string& text, bool vibrato) {
    int row = 0, held = 0;
    std::size_t at = 0;
    while (row < ROWS && at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '|')) ++at;
        const std::size_t end = std::min(text.find_first_of(" |", at), text.size());
        const std::string token = text.substr(at, end - at);
        at = end;
        if (token.empty()) break;
        if (token == "---") {
            if (vibrato && ++held >= 4) Effect(p, row, channel, 0x4, 0x34);
        } else if (token == "^^^") {
            Effect(p, row, channel, 0xC, 0);
            held = 0;
        } else if (token != "...") {
            Put(p, row, channel, sample, NoteIndex(token));
            if (token.size() > 4 && token[3] == '/') Effect(p, row, channel, 0xC, std::stoi(token.substr(4)));
            held = 0;
        }
        ++row;
    }
}

// Drums, one character per row:
//   K kick   S snare   s soft snare   h hat   H loud hat   o open hat   W wind   . nothing
void Drums(Pattern& p, const std::string& text) {
    const int c3 = NoteIndex("C-3");
    int row = 0;
    for (char c : text) {
        if (c == ' ' || c == '|') continue;
        if (row >= ROWS) break;
        switch (c) {
            case 'K': Put(p, row, DRUMS, KICK, c3); break;
            case 'S': Put(p, row, DRUMS, SNARE, c3); break;
            case 's': Put(p, row, DRUMS, SNARE, c3, 0xC, 20); break;
            case 'h': Put(p, row, DRUMS, HAT, NoteIndex("D-3")); break;
            case 'H': Put(p, row, DRUMS, HAT, NoteIndex("D-3"), 0xC, 44); break;
            case 'o': Put(p, row, DRUMS, OPEN_HAT, NoteIndex("D-3")); break;
            case 'W': Put(p, row, DRUMS, WIND, c3); break;
            default: break;
        }
        ++row;
    }
}

struct Chord {
    int sample;
    const char* root;   // pad root note; the bass plays the same name an octave lower
    const char* bass;
};
const Chord AM9 = {PAD_MINOR, "A-1", "A-1"};
const Chord FMAJ9 = {PAD_MAJOR, "F-1", "F-1"};
const Chord CMAJ9 = {PAD_MAJOR, "C-2", "C-2"};
const Chord DM9 = {PAD_MINOR, "D-2", "D-2"};

// A pad chord from `row`: struck at volume `from`, then swelling (effect A,
// up by 1 a tick, 5 a row) on every `step`-th of the next `rows` rows.
void PadChord(Pattern& p, int row, const Chord& chord, int from, int rows, int step = 1) {
    Put(p, row, PAD, chord.sample, NoteIndex(chord.root), 0xC, from);
    for (int k = step; k <= rows && row + k < ROWS; k += step) Effect(p, row + k, PAD, 0xA, 0x10);
}

// Four chords, one a bar, each swelling in over its first rows.
void Progression(Pattern& p, const Chord (&chords)[4]) {
    for (int bar = 0; bar < 4; ++bar) PadChord(p, 16 * bar, chords[bar], 20, 7);
}

// The bass under one bar: root, root, octave, fifth.
void BassGroove(Pattern& p, int bar, const Chord& chord) {
    const int root = NoteIndex(chord.bass);
    const int at = 16 * bar;
    Put(p, at, BASS, BASS_SYNTH, root);
    Put(p, at + 7, BASS, BASS_SYNTH, root, 0xC, 40);
    Put(p, at + 10, BASS, BASS_SYNTH, root + 12, 0xC, 44);
    Put(p, at + 14, BASS, BASS_SYNTH, root + 7, 0xC, 40);
}

// Eighth notes, for the build.
void BassPump(Pattern& p, int bar, const Chord& chord) {
    for (int k = 0; k < 16; k += 2)
        Put(p, 16 * bar + k, BASS, BASS_SYNTH, NoteIndex(chord.bass) + (k == 6 || k == 14 ? 12 : 0), 0xC,
            k % 4 ? 36 : 52);
}

const Chord THEME_A[4] = {AM9, FMAJ9, CMAJ9, DM9};
const Chord THEME_B[4] = {DM9, AM9, FMAJ9, CMAJ9};

const char* GROOVE =
    "K.h.h.h.S.h.hKh.|K.h.h.h.S.h.hKh.|K.h.h.h.S.h.hKh.|K.h.h.h.S.h.K.o.";

std::vector<Pattern> MakePatterns() {
    std::vector<Pattern> patterns(9);

    // 0: intro. Am9 and Fmaj9, two bars each, rising out of silence; wind
    // and distant bells. Sets speed 6 and tempo 125.
    {
        Pattern& p = patterns[0];
        PadChord(p, 0, AM9, 0, 20, 2);
        PadChord(p, 32, FMAJ9, 20, 12, 2);
        Drums(p, "W...............|................|W...............|................");
        Effect(p, 0, DRUMS, 0xF, 6);
        Put(p, 0, BASS, 0, -1, 0xF, 125);
        Line(p, LEAD, BELL,
             "... ... ... ... ... ... ... ... E-3/30 ... ... ... ... ... ... ... |"
             "... ... ... ... B-3/18 ... ... ... ... ... ... ... A-3/26 ... ... ... |"
             "... ... ... ... ... ... ... ... C-3/30 ... ... ... ... ... ... ... |"
             "G-3/22 ... ... ... ... ... ... ... E-3/16 ... ... ... ... ... ... ...",
             false);
    }
    // 1: intro, second half. Cmaj9 and Dm9; the bass comes in, then the hats
    // and a soft roll into the theme.
    {
        Pattern& p = patterns[1];
        PadChord(p, 0, CMAJ9, 20, 12, 2);
        PadChord(p, 32, DM9, 20, 12, 2);
        Put(p, 0, BASS, BASS_SYNTH, NoteIndex("C-2"), 0xC, 36);
        Put(p, 32, BASS, BASS_SYNTH, NoteIndex("D-2"), 0xC, 44);
        Drums(p, "W...............|................|h...h...h...h...|h.h.h.h.s.s.sSSS");
        Line(p, LEAD, BELL,
             "... ... ... ... ... ... ... ... G-3/30 ... ... ... ... ... ... ... |"
             "... ... ... ... D-3/20 ... ... ... ... ... ... ... E-3/28 ... ... ... |"
             "... ... ... ... ... ... ... ... A-3/30 ... ... ... ... ... ... ... |"
             "F-3/24 ... ... ... ... ... ... ... ... ... ... ... ... ... ... ...",
             false);
    }
    // 2, 3: theme A and its answer.
    const char* THEME_A_LEAD[2] = {
        "E-3 --- --- --- --- --- D-3 --- C-3 --- --- --- --- --- --- --- |"
        "A-2 --- --- --- --- --- --- --- --- --- --- --- C-3 --- D-3 --- |"
        "E-3 --- --- --- --- --- --- --- G-3 --- --- --- E-3 --- --- --- |"
        "D-3 --- --- --- --- --- --- --- --- --- --- --- ^^^ ... ... ...",
        "E-3 --- --- --- --- --- D-3 --- C-3 --- --- --- D-3 --- E-3 --- |"
        "A-3 --- --- --- --- --- G-3 --- E-3 --- --- --- --- --- --- --- |"
        "G-3 --- --- --- E-3 --- --- --- D-3 --- --- --- B-2 --- --- --- |"
        "C-3 --- --- --- --- --- --- --- A-2 --- --- --- --- --- ^^^ ..."};
    // 4, 5: theme B and its answer.
    const char* THEME_B_LEAD[2] = {
        "A-3 --- --- --- --- --- --- --- G-3 --- F-3 --- E-3 --- --- --- |"
        "E-3 --- --- --- --- --- --- --- --- --- --- --- C-3 --- D-3 --- |"
        "E-3 --- --- --- C-3 --- --- --- A-2 --- --- --- G-2 --- A-2 --- |"
        "G-2 --- --- --- --- --- --- --- --- --- --- --- ^^^ ... ... ...",
        "A-3 --- --- --- --- --- --- --- B-3 --- A-3 --- G-3 --- --- --- |"
        "E-3 --- --- --- --- --- --- --- G-3 --- --- --- E-3 --- D-3 --- |"
        "C-3 --- --- --- --- --- --- --- E-3 --- --- --- D-3 --- C-3 --- |"
        "D-3 --- --- --- --- --- --- --- --- --- --- --- --- --- ^^^ ..."};
    for (int k = 0; k < 2; ++k) {
        Pattern& a = patterns[2 + k];
        Progression(a, THEME_A);
        for (int bar = 0; bar < 4; ++bar) BassGroove(a, bar, THEME_A[bar]);
        Drums(a, GROOVE);
        Line(a, LEAD, LEAD_SYNTH, THEME_A_LEAD[k], true);
        Pattern& b = patterns[4 + k];
        Progression(b, THEME_B);
        for (int bar = 0; bar < 4; ++bar) BassGroove(b, bar, THEME_B[bar]);
        Drums(b, GROOVE);
        Line(b, LEAD, LEAD_SYNTH, THEME_B_LEAD[k], true);
    }
    // 6: breakdown. Fmaj9 and Am9, two bars each; bells echo the chords.
    {
        Pattern& p = patterns[6];
        PadChord(p, 0, FMAJ9, 10, 14, 2);
        PadChord(p, 32, AM9, 10, 14, 2);
        Put(p, 0, BASS, BASS_SYNTH, NoteIndex("F-1"), 0xC, 40);
        Put(p, 32, BASS, BASS_SYNTH, NoteIndex("A-1"), 0xC, 40);
        Drums(p, "W...............|................|W...............|h...h...h.h.hhHH");
        Line(p, LEAD, BELL,
             "C-3/40 ... ... A-2/26 ... ... E-3/36 ... ... C-3/22 ... ... G-3/32 ... ... ... |"
             "E-3/20 ... ... C-3/28 ... ... A-2/16 ... ... E-3/26 ... ... G-3/14 ... ... ... |"
             "E-3/40 ... ... C-3/26 ... ... A-3/36 ... ... E-3/22 ... ... B-3/32 ... ... ... |"
             "A-3/20 ... ... E-3/28 ... ... C-3/16 ... ... G-3/26 ... ... E-3/30 ... ... ...",
             false);
    }
    // 7: build. Theme A's chords over pumping bass, a rising line, drums
    // doubling up into a snare roll.
    {
        Pattern& p = patterns[7];
        Progression(p, THEME_A);
        for (int bar = 0; bar < 4; ++bar) BassPump(p, bar, THEME_A[bar]);
        Drums(p, "K...K...K...K...|K...K...K...K.h.|K.s.K.s.K.s.K.s.|S.s.S.s.SsSsSSSS");
        Line(p, LEAD, LEAD_SYNTH,
             "E-3 --- --- --- --- --- --- --- --- --- --- --- --- --- --- --- |"
             "F-3 --- --- --- --- --- --- --- --- --- --- --- --- --- --- --- |"
             "G-3 --- --- --- --- --- --- --- --- --- --- --- --- --- --- --- |"
             "A-3 --- --- --- --- --- --- --- --- --- --- --- --- --- --- ---",
             true);
    }
    // 8: outro. Am9 held over four bars and fading out, back into the intro.
    {
        Pattern& p = patterns[8];
        PadChord(p, 0, AM9, 20, 8, 2);
        for (int row = 24; row < ROWS; row += 2) Effect(p, row, PAD, 0xA, 0x01);
        Put(p, 0, BASS, BASS_SYNTH, NoteIndex("A-1"), 0xC, 44);
        for (int row = 16; row < ROWS; row += 2) Effect(p, row, BASS, 0xA, 0x01);
        Drums(p, "K...............|W...............|................|................");
        Line(p, LEAD, BELL,
             "E-3/36 ... ... ... ... ... ... ... A-3/24 ... ... ... ... ... ... ... |"
             "... ... ... ... B-3/18 ... ... ... ... ... ... ... E-3/20 ... ... ... |"
             "... ... ... ... ... ... ... ... C-3/14 ... ... ... ... ... ... ... |"
             "... ... ... ... A-2/10 ... ... ... ... ... ... ... ... ... ... ...",
             false);
    }
    return patterns;
}

constexpr int ORDERS[] = {0, 1, 2, 3, 4, 5, 6, 7, 2, 3, 4, 5, 8};

// ---- the file -----------------------------------------------------------

void PutText(std::vector<std::uint8_t>& out, const std::string& text, std::size_t size) {
    for (std::size_t k = 0; k < size; ++k) out.push_back(k < text.size() ? static_cast<std::uint8_t>(text[k]) : 0);
}
void PutWord(std::vector<std::uint8_t>& out, std::size_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

}  // namespace

std::vector<std::uint8_t> ComposeModule() {
    const std::vector<SampleData> samples = MakeSamples();
    const std::vector<Pattern> patterns = MakePatterns();
    std::vector<std::uint8_t> out;
    PutText(out, "saturne", 20);

    std::vector<std::vector<std::uint8_t>> data;
    for (int k = 0; k < 31; ++k) {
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
        if (data.back().size() % 2) data.back().push_back(0);
        PutText(out, s.name, 22);
        PutWord(out, data.back().size() / 2);
        out.push_back(0);   // finetune
        out.push_back(static_cast<std::uint8_t>(s.volume));
        PutWord(out, s.loopLength ? s.loopStart / 2 : 0);
        PutWord(out, s.loopLength ? s.loopLength / 2 : 1);
    }
    out.push_back(static_cast<std::uint8_t>(std::size(ORDERS)));
    out.push_back(127);
    for (int k = 0; k < 128; ++k)
        out.push_back(k < static_cast<int>(std::size(ORDERS)) ? static_cast<std::uint8_t>(ORDERS[k]) : 0);
    PutText(out, "M.K.", 4);

    for (const Pattern& p : patterns)
        for (int row = 0; row < ROWS; ++row)
            for (int channel = 0; channel < CHANNELS; ++channel) {
                const Cell& c = p.cells[row][channel];
                const int period = c.note >= 0 ? PERIODS[c.note] : 0;
                out.push_back(static_cast<std::uint8_t>((c.sample & 0xF0) | (period >> 8)));
                out.push_back(static_cast<std::uint8_t>(period & 0xFF));
                out.push_back(static_cast<std::uint8_t>(((c.sample & 0x0F) << 4) | (c.effect & 0x0F)));
                out.push_back(static_cast<std::uint8_t>(c.param));
            }
    for (const auto& bytes : data) out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}
