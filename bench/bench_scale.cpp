// The window's software scaler (hw/window/sdl_scale.h) at the usual 960x720 window:
//   WindowScale/Full        every line drawn, as after a resize or a new
//                           colour table
//   WindowScale/Rows/N      N of the Frame's 200 rows changed across their
//                           whole width since the last draw
//   WindowScale/Show/P      the presents of phase P of the real show in turn
//                           (0 title, 1 first model phase, 2 second, 3 the
//                           final scene), as intro-capture records them on
//                           the staged data files: time per present
//                           (STAGE_DIR from the environment, else the stage
//                           folder beside this program's folder)
// Counters: x_memcpy, time over a memcpy of one 64000-byte Frame; x_output,
// time over a memcpy of the whole 960x720 32-bit picture (2.7 MB, the floor
// of any full draw), both timed in the same run.
#include <benchmark/benchmark.h>

#include <png.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/memcpy_floor.h"
#include "bench/stage_folder.h"
#include "hw/window/sdl_scale.h"

namespace {

constexpr int WIDTH = 960, HEIGHT = 720;

struct Setup {
    std::vector<std::uint32_t> picture = std::vector<std::uint32_t>(static_cast<std::size_t>(WIDTH) * HEIGHT);
    std::vector<std::uint32_t> copy = std::vector<std::uint32_t>(picture.size());
    unsigned char frames[2][FRAME_BYTES];
    std::uint32_t colours[256];
    scale::Scaler scaler;
    std::vector<scale::Rect> areas;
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
    for (int n = 0; n < FRAME_BYTES; ++n)
        setup.frames[0][n] = setup.frames[1][n] = static_cast<unsigned char>(n * 7 + n / 320);
    for (int k = 0; k < changed; ++k) {
        const int row = k * FRAME_HEIGHT / changed;
        for (int x = 0; x < FRAME_WIDTH; ++x) setup.frames[1][row * FRAME_WIDTH + x] ^= 0x55;
    }
    for (int n = 0; n < 256; ++n) setup.colours[n] = 0xFF000000u | (n * 0x010307u);
    scale::Draw(setup.scaler, setup.frames[0], setup.colours, setup.Out(), true, setup.areas);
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
        scale::Draw(setup.scaler, setup.frames[0], setup.colours, setup.Out(), true, setup.areas);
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
        scale::Draw(setup.scaler, setup.frames[which], setup.colours, setup.Out(), false, setup.areas);
        which ^= 1;
        benchmark::ClobberMemory();
    }
    Report(state, std::chrono::duration<double, std::nano>(Clock::now() - start).count(), frameCopy, outputCopy);
}

namespace fs = std::filesystem;

struct Present {
    std::vector<unsigned char> frame;
    std::array<std::uint32_t, 256> colours;
};

// Presents 1 to 2100 of the show (Enter at once, no music), read back.
const std::vector<Present>& ShowPresents() {
    static std::vector<Present> presents;
    static bool tried = false;
    if (tried) return presents;
    tried = true;
    const fs::path stage = StageDir();
    const Scratch scratch;
    if (scratch.dir.empty()) return presents;
    const fs::path& dir = scratch.dir;
    {
        std::FILE* keys = std::fopen((dir / "keys.txt").c_str(), "w");
        if (keys == nullptr) return presents;
        std::fputs("0 0x1C\n", keys);
        std::fclose(keys);
    }
    const std::string command = "cd '" + stage.string() + "' && ./intro-capture --keys '" +
                                (dir / "keys.txt").string() + "' --frames 2100 --out '" + (dir / "frames").string() +
                                "' -- x >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0) {
        for (int k = 1; k <= 2100; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "%06d.png", k);
            png_image image{};
            image.version = PNG_IMAGE_VERSION;
            if (!png_image_begin_read_from_file(&image, (dir / "frames" / name).c_str())) break;
            image.format = PNG_FORMAT_RGB | PNG_FORMAT_FLAG_COLORMAP;
            Present present;
            present.frame.resize(PNG_IMAGE_SIZE(image));
            unsigned char map[256 * 3] = {};
            if (!png_image_finish_read(&image, nullptr, present.frame.data(), 0, map) ||
                present.frame.size() != FRAME_BYTES)
                break;
            for (int n = 0; n < 256; ++n)
                present.colours[n] = 0xFF000000u | (map[3 * n] << 16) | (map[3 * n + 1] << 8) | map[3 * n + 2];
            presents.push_back(std::move(present));
        }
    }
    return presents;
}

void BM_WindowScale_Show(benchmark::State& state) {
    const std::vector<Present>& presents = ShowPresents();
    if (presents.size() < 2100) {
        state.SkipWithError("no staged intro-capture and data files to record the show with");
        return;
    }
    // Presents (counted from 1) of each phase: the title animation, the two
    // model phases, the final scene.
    const int bounds[4][2] = {{3, 302}, {304, 903}, {904, 1503}, {1504, 2100}};
    const int first = bounds[state.range(0)][0], last = bounds[state.range(0)][1];
    static Setup setup;
    const double frameCopy = MemcpyNanoseconds({{frameFrom, frameTo}});
    const double outputCopy = OutputCopyNanoseconds(setup);
    scale::Draw(setup.scaler, presents[first - 2].frame.data(), presents[first - 2].colours.data(), setup.Out(), true,
                setup.areas);
    long drawn = 0;
    using Clock = std::chrono::steady_clock;
    double ns = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int k = first; k <= last; ++k)
            scale::Draw(setup.scaler, presents[k - 1].frame.data(), presents[k - 1].colours.data(), setup.Out(), false,
                        setup.areas);
        benchmark::ClobberMemory();
        ns += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        drawn += last - first + 1;
        state.PauseTiming();   // back to the phase's start, untimed
        scale::Draw(setup.scaler, presents[first - 2].frame.data(), presents[first - 2].colours.data(), setup.Out(),
                    true, setup.areas);
        state.ResumeTiming();
    }
    const double perPresent = ns / static_cast<double>(drawn);
    state.counters["present_us"] = perPresent / 1000;
    state.counters["x_memcpy"] = perPresent / frameCopy;
    state.counters["x_output"] = perPresent / outputCopy;
}

BENCHMARK(BM_WindowScale_Full);
BENCHMARK(BM_WindowScale_Rows)->Arg(0)->Arg(94)->Arg(170)->Arg(200);
BENCHMARK(BM_WindowScale_Show)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}   // namespace
