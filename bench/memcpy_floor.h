// The floor a frame's work is measured against: memcpy of whole Frames,
// timed in the same run as the work itself.
//
//   MemcpyNanoseconds(copies)   one round of `copies` Frame memcpy calls, best
//                               of several batches
//   TimeAgainstMemcpy(state, body, memcpyNs[, calls])
//                               times body per iteration and reports counter
//                               x_memcpy = its time over memcpyNs, and memcpy_ns;
//                               with calls, body makes that many calls of the
//                               work measured and x_memcpy is per call
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

#include "hw/testa.h"

using FrameCopies = std::vector<std::pair<const unsigned char*, unsigned char*>>;

inline double MemcpyNanoseconds(const FrameCopies& copies) {
    using Clock = std::chrono::steady_clock;
    double best = 1e30;
    for (int batch = 0; batch < 7; ++batch) {
        constexpr int REPEATS = 2000;
        const auto start = Clock::now();
        for (int r = 0; r < REPEATS; ++r)
            for (const auto& [source, destination] : copies) {
                unsigned char* to = destination;
                benchmark::DoNotOptimize(to);   // the buffers escape, so the copy must happen
                std::memcpy(to, source, FRAME_BYTES);
                benchmark::ClobberMemory();
            }
        best = std::min(best, std::chrono::duration<double, std::nano>(Clock::now() - start).count() / REPEATS);
    }
    return best;
}

template <typename Body>
void TimeAgainstMemcpy(benchmark::State& state, Body body, double memcpyNs, int calls = 1) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    for (auto _ : state) {
        body();
        benchmark::ClobberMemory();
    }
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    state.counters["x_memcpy"] = ns / static_cast<double>(state.iterations()) / calls / memcpyNs;
    state.counters["memcpy_ns"] = memcpyNs;
}
