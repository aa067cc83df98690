// The final scene's work per frame, each beside a 64000-byte memcpy (one
// Frame's block copy) timed in the same run: counter x_memcpy is the time of
// one call over that memcpy's, memcpy_ns the floor itself.
//   InitDecQuarter     one quarter of a twirl field (2500 points)
//   Animate            one lens window (10000 pixels)
//   AfftexteFullScreen a full screen of a made-up text (25 lines of 39 glyphs)
//   AfftexteScroll     the staged text of one language over a whole scroll,
//                      from its first frame to the last before it restarts;
//                      x_memcpy is per call (per frame). Arguments: language
//                      (0 French, 1 English), glyph blit (0 words, 1 SSE2)
//   Balance            one whole call on the staged background, font and French
//                      text: two frames, presents included (headless host)
// The ...Straight twins run the same work the way the show did it before its
// tables, paired window columns and masked glyph blit: the field built point by
// point, the window and the glyphs drawn pixel by pixel (tests/straight_scene.h).
// So before and after are measured in one run.
// The staged data files come from STAGE_DIR in the environment, else the
// stage folder beside this program's folder.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "assets/loaders.h"
#include "bench/memcpy_floor.h"
#include "bench/stage_folder.h"
#include "hw/capture/capture_host.h"
#include "hw/testa.h"
#include "scenes/scroller.h"
#include "scenes/twirl.h"
#include "tests/straight_scene.h"

namespace {

namespace fs = std::filesystem;

alignas(16) unsigned char copyTarget[FRAME_BYTES];

double FrameMemcpyNs() { return MemcpyNanoseconds({{picbuf, copyTarget}}); }

void SceneReady() {
    // The headless host, writing nothing: presents are plain copies.
    std::string error;
    CaptureBegin(CaptureConfig{}, error);
    FillTrigTables();
    for (int k = 0; k < FRAME_BYTES; ++k) picbuf[k] = static_cast<unsigned char>(k * 7);
    for (int etap = 0; etap < 4; ++etap) InitDec(10, 1, etap);
    decdes = 0;
    alph = 0;
    median = 0;
    dir = 1;
    cptdec = 0;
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

// The scene as the show runs it, on the staged background, font sheet and the
// text of one language (0 French, 1 English); false, with the benchmark
// skipped, when the files are not staged.
bool StagedSceneReady(benchmark::State& state, int language) {
    SceneReady();
    const fs::path stage = StageDir();
    const fs::path picture = stage / "fond.bmp", font = stage / "font-4.bmp",
                   text = stage / (language == 0 ? "francais.txt" : "anglais.txt");
    if (!fs::exists(picture) || !fs::exists(font) || !fs::exists(text)) {
        state.SkipWithError(("no staged data files in " + stage.string()).c_str());
        return false;
    }
    Litbmp(picture.c_str(), picbuf, pal);
    LitFont(font.c_str(), Font);
    std::memset(Texte, 0, sizeof Texte);
    Littexte(text.c_str());
    ATexteSize = language == 0 ? FRENCH_TEXT_SIZE : ENGLISH_TEXT_SIZE;
    SETBG1();
    SETBG2();
    return true;
}

void BM_Memcpy64000(benchmark::State& state) {
    for (int k = 0; k < FRAME_BYTES; ++k) picbuf[k] = static_cast<unsigned char>(k);
    for (auto _ : state) {
        unsigned char* to = copyTarget;
        benchmark::DoNotOptimize(to);
        std::memcpy(to, picbuf, FRAME_BYTES);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Memcpy64000);

template <void (*Build)(int, int, int)>
void BM_InitDecQuarter(benchmark::State& state) {
    SceneReady();
    int etap = 0;
    TimeAgainstMemcpy(
        state,
        [&] {
            Build(10, 0, etap);
            etap = (etap + 1) & 3;
        },
        FrameMemcpyNs());
}
BENCHMARK_TEMPLATE(BM_InitDecQuarter, InitDec)->Name("BM_InitDecQuarter");
BENCHMARK_TEMPLATE(BM_InitDecQuarter, StraightInitDec)->Name("BM_InitDecQuarterStraight");

template <void (*Draw)(unsigned char*)>
void BM_Animate(benchmark::State& state) {
    SceneReady();
    TimeAgainstMemcpy(
        state, [] { Draw(scr1); }, FrameMemcpyNs());
}
BENCHMARK_TEMPLATE(BM_Animate, Animate)->Name("BM_Animate");
BENCHMARK_TEMPLATE(BM_Animate, StraightAnimate)->Name("BM_AnimateStraight");

template <void (*Draw)(unsigned char*, int, char)>
void BM_AfftexteFullScreen(benchmark::State& state) {
    SceneReady();
    // Scroll flag 0: always the same 25 lines.
    TimeAgainstMemcpy(
        state, [] { Draw(scr1, 0, 0); }, FrameMemcpyNs());
}
BENCHMARK_TEMPLATE(BM_AfftexteFullScreen, Afftexte)->Name("BM_AfftexteFullScreen");
BENCHMARK_TEMPLATE(BM_AfftexteFullScreen, StraightAfftexte)->Name("BM_AfftexteFullScreenStraight");

// One iteration: every frame of one pass of the text, from its first frame
// (line 1 at row 0) to the last before the text starts over.
template <void (*Draw)(unsigned char*, int, char)>
void BM_AfftexteScroll(benchmark::State& state) {
    if (!StagedSceneReady(state, static_cast<int>(state.range(0)))) return;
    const int blit = cellBlit;
    if (state.range(1) == 1 && !SSE2_BLIT_BUILT) {
        state.SkipWithError("no SSE2 blit in this build");
        return;
    }
    cellBlit = state.range(1) == 1 ? BLIT_SSE2 : BLIT_WORDS;
    const int feeds = static_cast<int>(std::count(Texte, Texte + ATexteSize, 0x0A));
    const int frames = 8 * (feeds + 1) + 1;
    const double memcpyNs = FrameMemcpyNs();
    TimeAgainstMemcpy(
        state,
        [frames] {
            CurentI = 0;
            scrlpos = 0;
            for (int f = 0; f < frames; ++f) {
                Draw(scr1, scrlpos, tictac);
                benchmark::ClobberMemory();
            }
        },
        memcpyNs, frames);
    state.counters["frames"] = frames;
    state.counters["call_ns"] = state.counters["x_memcpy"].value * memcpyNs;
    state.SetLabel(std::string(state.range(0) == 0 ? "French" : "English") + (Draw == StraightAfftexte
                                                                                  ? ", pixel by pixel"
                                                                              : state.range(1) == 1 ? ", SSE2"
                                                                                                    : ", words"));
    cellBlit = blit;
}
BENCHMARK_TEMPLATE(BM_AfftexteScroll, Afftexte)->Name("BM_AfftexteScroll")->ArgsProduct({{0, 1}, {1, 0}});
BENCHMARK_TEMPLATE(BM_AfftexteScroll, StraightAfftexte)->Name("BM_AfftexteScrollStraight")->ArgsProduct({{0, 1}, {0}});

template <void (*Call)()>
void BM_Balance(benchmark::State& state) {
    if (!StagedSceneReady(state, 0)) return;
    TimeAgainstMemcpy(state, Call, FrameMemcpyNs());
}
BENCHMARK_TEMPLATE(BM_Balance, balance)->Name("BM_Balance");
BENCHMARK_TEMPLATE(BM_Balance, StraightBalance)->Name("BM_BalanceStraight");

}   // namespace
