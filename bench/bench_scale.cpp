// The window's software scaler (hw/scale.h) at the usual 960x720 window:
//   WindowScale/Full        every line drawn, as after a resize or a new
//                           colour table
//   WindowScale/Rows/N      N of the Frame's 200 rows changed since the last
//                           draw (the show changes about 170 a present in the
//                           title, 94 in the first model phase)
// Counters: x_memcpy, time over a memcpy of one 64000-byte Frame; x_output,
// time over a memcpy of the whole 960x720 32-bit picture (2.7 MB, the floor
// of any full draw), both timed in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/memcpy_floor.h"
#include "hw/scale.h"

namespace {

constexpr int WIDTH = 960, HEIGHT = 720;

struct Setup {
    std::vector<std::uint32_t> picture = std::vector<std::uint32_t>(static_cast<std::size_t>(WIDTH) * HEIGHT);
    std::vector<std::uint32_t> copy = std::vector<std::uint32_t>(picture.size());
    unsigned char frames[2][FRAME_BYTES];
    std::uint32_t colours[256];
    scale::Scaler scaler;
    std::vector<scale::Span> spans;
    scale::Picture Out() { return scale::Picture{picture.data(), WIDTH, WIDTH, HEIGHT, 0xFF000000u}; }
};

// A memcpy of the whole output picture, best of several rounds.
double OutputCopyNanoseconds(Setup& setup) {
    using Clock = std::chrono::steady_clock;
    double best = 1e30;
    for (int round = 0; round < 20; ++round) {
        const auto start = Clock::now();
        std::uint32_t* to = setup.copy.data();
        benchmark::DoNotOptimize(to);
        std::memcpy(to, setup.picture.data(), setup.picture.size() * sizeof(std::uint32_t));
        benchmark::ClobberMemory();
        best = std::min(best, std::chrono::duration<double, std::nano>(Clock::now() - start).count());
    }
    return best;
}

// The two frames differ in the first `changed` rows spread over the height.
void Prepare(Setup& setup, int changed) {
    for (int n = 0; n < FRAME_BYTES; ++n) setup.frames[0][n] = setup.frames[1][n] = static_cast<unsigned char>(n * 7 + n / 320);
    for (int k = 0; k < changed; ++k) {
        const int row = k * FRAME_HEIGHT / changed;
        for (int x = 0; x < FRAME_WIDTH; ++x) setup.frames[1][row * FRAME_WIDTH + x] ^= 0x55;
    }
    for (int n = 0; n < 256; ++n) setup.colours[n] = 0xFF000000u | (n * 0x010307u);
    scale::Draw(setup.scaler, setup.frames[0], setup.colours, setup.Out(), true, setup.spans);
}

void Report(benchmark::State& state, double ns, double frameCopyNs, double outputCopyNs) {
    const double perCall = ns / static_cast<double>(state.iterations());
    state.counters["x_memcpy"] = perCall / frameCopyNs;
    state.counters["x_output"] = perCall / outputCopyNs;
    state.counters["memcpy_ns"] = frameCopyNs;
    state.counters["output_ns"] = outputCopyNs;
}

alignas(16) unsigned char frameFrom[FRAME_BYTES], frameTo[FRAME_BYTES];

void BM_WindowScale_Full(benchmark::State& state) {
    static Setup setup;
    Prepare(setup, FRAME_HEIGHT);
    const double frameCopy = MemcpyNanoseconds({{frameFrom, frameTo}});
    const double outputCopy = OutputCopyNanoseconds(setup);
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    for (auto _ : state) {
        scale::Draw(setup.scaler, setup.frames[0], setup.colours, setup.Out(), true, setup.spans);
        benchmark::ClobberMemory();
    }
    Report(state, std::chrono::duration<double, std::nano>(Clock::now() - start).count(), frameCopy, outputCopy);
}

void BM_WindowScale_Rows(benchmark::State& state) {
    static Setup setup;
    Prepare(setup, static_cast<int>(state.range(0)));
    const double frameCopy = MemcpyNanoseconds({{frameFrom, frameTo}});
    const double outputCopy = OutputCopyNanoseconds(setup);
    using Clock = std::chrono::steady_clock;
    int which = 1;
    const auto start = Clock::now();
    for (auto _ : state) {
        scale::Draw(setup.scaler, setup.frames[which], setup.colours, setup.Out(), false, setup.spans);
        which ^= 1;
        benchmark::ClobberMemory();
    }
    Report(state, std::chrono::duration<double, std::nano>(Clock::now() - start).count(), frameCopy, outputCopy);
}

BENCHMARK(BM_WindowScale_Full);
BENCHMARK(BM_WindowScale_Rows)->Arg(0)->Arg(94)->Arg(133)->Arg(170)->Arg(200);

}  // namespace
