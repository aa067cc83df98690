// The point-cloud scene, measured against a memcpy of one Frame (64000 bytes)
// timed in the same run:
//   PointCloud/TurnAndDraw/MOLEC2   Rotate and DesMol of the first model (400 points)
//   PointCloud/TurnAndDraw/MOLEC3   the same for the second model (684 points)
//   PointCloud/balance2             one whole call: two frames, with the host's
//                                   presents and the two background refills
// Counter x_memcpy: time per iteration over the time of one memcpy of a Frame.
// A call of balance2 holds four Frame copies, so 4.0 is its floor.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/memcpy_floor.h"
#include "hw/capture/capture_host.h"
#include "hw/testa.h"
#include "scenes/pointcloud.h"

namespace {

alignas(16) unsigned char source[FRAME_BYTES];
alignas(16) unsigned char destination[FRAME_BYTES];

void SceneReady() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    std::string error;
    CaptureBegin(CaptureConfig{}, error);   // no output folder: presents are plain copies
    ScaleModels();
    for (int k = 0; k < FRAME_BYTES; ++k) picbuf[k] = static_cast<unsigned char>(128 + k % 128);
    std::memcpy(scr1, picbuf, FRAME_BYTES);
    std::memcpy(scr2, picbuf, FRAME_BYTES);
}

template <typename Body>
void AgainstMemcpy(benchmark::State& state, Body body) {
    SceneReady();
    TimeAgainstMemcpy(state, body, MemcpyNanoseconds({{source, destination}}));
}

void TurnAndDraw(benchmark::State& state, const ATOM* model, int count) {
    float b = 0, c = 0;
    AgainstMemcpy(state, [&] {
        b += 0.03f;   // a new pair of angles each time, as in the show
        c += 0.01f;
        Rotate(model, b, c, count);
        DesMol(scr1, MOLEC1, 0, 0, count);
    });
}

void BM_TurnAndDrawMolec2(benchmark::State& state) { TurnAndDraw(state, MOLEC2, MOLEC2_POINTS); }
void BM_TurnAndDrawMolec3(benchmark::State& state) { TurnAndDraw(state, MOLEC3, MOLEC3_POINTS); }
void BM_Balance2(benchmark::State& state) { AgainstMemcpy(state, balance2); }

BENCHMARK(BM_TurnAndDrawMolec2)->Name("PointCloud/TurnAndDraw/MOLEC2");
BENCHMARK(BM_TurnAndDrawMolec3)->Name("PointCloud/TurnAndDraw/MOLEC3");
BENCHMARK(BM_Balance2)->Name("PointCloud/balance2");

}   // namespace
