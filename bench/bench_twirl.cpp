// The final scene's work per frame, each beside a 64000-byte memcpy (one
// Frame's block copy) measured in the same run, to read as a ratio:
//   InitDec    one quarter of a twirl field (2500 points)
//   Animate    one lens window (10000 pixels)
//   Afftexte   a full screen of text (25 lines of 40 glyphs)
//   balance    one whole call: two frames, presents included (headless host)
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/loaders.h"
#include "hw/capture_host.h"
#include "hw/testa.h"
#include "scenes/scroller.h"
#include "scenes/twirl.h"

namespace {

void SceneReady() {
    // The headless host, writing nothing: presents are plain copies.
    std::string error;
    CaptureBegin(CaptureConfig{}, error);
    FillTrigTables();
    for (int k = 0; k < FRAME_BYTES; ++k) picbuf[k] = static_cast<unsigned char>(k * 7);
    for (int etap = 0; etap < 4; ++etap) InitDec(10, 1, etap);
    decdes = 0;
    // Every glyph a mostly opaque block; lines of 39 visible bytes.
    for (int k = 0; k < FONT_BYTES; ++k) Font[k] = (k % 320) % 8 == 0 ? 0 : 90;
    int at = 0;
    for (int line = 0; line < 100 && at + 41 <= TEXT_BYTES; ++line) {
        for (int n = 0; n < 39; ++n) Texte[at++] = static_cast<unsigned char>(0x21 + (line + n) % 0x76);
        Texte[at++] = 0x0D;
        Texte[at++] = 0x0A;
    }
    ATexteSize = at;
    CurentI = 0;
    scrlpos = 0;
}

void BM_Memcpy64000(benchmark::State& state) {
    std::vector<unsigned char> source(FRAME_BYTES, 1), target(FRAME_BYTES);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), FRAME_BYTES);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Memcpy64000);

void BM_InitDecQuarter(benchmark::State& state) {
    SceneReady();
    int etap = 0;
    for (auto _ : state) {
        InitDec(10, 0, etap);
        etap = (etap + 1) & 3;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_InitDecQuarter);

void BM_Animate(benchmark::State& state) {
    SceneReady();
    for (auto _ : state) {
        Animate(scr1);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Animate);

void BM_AfftexteFullScreen(benchmark::State& state) {
    SceneReady();
    for (auto _ : state) {
        Afftexte(scr1, 0, 0);   // scroll flag 0: always the same 25 lines
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AfftexteFullScreen);

void BM_Balance(benchmark::State& state) {
    SceneReady();
    for (auto _ : state) {
        balance();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Balance);

}  // namespace
