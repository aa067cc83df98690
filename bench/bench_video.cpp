// The upload video's picture work on the capture's side: the colour table
// converted and a Frame scaled into 4:2:0 planes (hw/capture/video_picture.h), per
// picture, at the default 10 x 12 blocks (3200 x 2400) and at 5 x 6.
#include <benchmark/benchmark.h>

#include <vector>

#include "hw/testa.h"
#include "hw/capture/video_picture.h"

namespace {

void BM_VideoScaleToYuv420(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    std::vector<unsigned char> pixels(FRAME_BYTES), table(PALETTE_BYTES);
    for (int k = 0; k < FRAME_BYTES; ++k) pixels[k] = static_cast<unsigned char>((k * 7 + k / 320) & 255);
    for (int k = 0; k < PALETTE_BYTES; ++k) table[k] = static_cast<unsigned char>(k & 63);
    const int width = SHOW_WIDTH * w, height = SHOW_HEIGHT * h;
    std::vector<std::uint8_t> y(static_cast<std::size_t>(width) * height), cb(y.size() / 4 + width), cr(cb.size());
    YCbCr colours[256];
    for (auto _ : state) {
        ColoursToYCbCr(table.data(), colours);
        ScaleToYuv420(pixels.data(), colours, w, h,
                      {y.data(), width, cb.data(), (width + 1) / 2, cr.data(), (width + 1) / 2});
        benchmark::DoNotOptimize(y.data());
    }
}
BENCHMARK(BM_VideoScaleToYuv420)->Args({10, 12})->Args({5, 6})->Unit(benchmark::kMillisecond);

}   // namespace
