// The headless host and the capture program, measured:
//   BlockCopy/*        SETBG1, SETBG2, COPY1, COPY2 one at a time, and the four
//                      copies of one frame procedure call together. Counter
//                      x_memcpy: time over a memcpy of the same bytes between
//                      the same buffers, timed in the same run (1.0 is the floor).
//   CaptureThroughput  intro-capture running the show on the staged data:
//                      presents per second, writing no PNG, or a PNG per
//                      present with one thread (threads:1, the encoding on
//                      the show's own thread) or the default encoder pool
//                      (threads:0, one per core, at most 8).
//   StartupToFirstPresent  intro-capture from exec to the end of its first
//                      present (--frames 1): loads, tables, first menu frame;
//                      without and with a sound track (the module library is
//                      loaded only for one).
// The capture benchmarks spawn the staged program: STAGE_DIR from the
// environment, else the stage folder beside this program's folder. Beside
// the wall time they give the program's processor time (cpu_ms,
// cpu_us_per_present), which a busy machine disturbs much less.
// INTRO_BENCH_BRIEF=1 gives them one capture each instead of their own count
// or minimum time: the build's smoke run, which shows that they still run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/memcpy_floor.h"
#include "bench/stage_folder.h"
#include "hw/capture/capture_host.h"
#include "hw/testa.h"

namespace {

const bool BRIEF = [] {
    const char* brief = std::getenv("INTRO_BENCH_BRIEF");
    return brief != nullptr && std::strcmp(brief, "1") == 0;
}();

namespace fs = std::filesystem;

alignas(16) unsigned char screenLike[FRAME_BYTES];   // stands for the host's screen

void HostReady() {
    std::string error;
    CaptureBegin(CaptureConfig{}, error);   // no output folder: presents are plain copies
    for (int k = 0; k < FRAME_BYTES; ++k) picbuf[k] = static_cast<unsigned char>(k * 7 + 3);
    std::memcpy(scr1, picbuf, FRAME_BYTES);
    std::memcpy(scr2, picbuf, FRAME_BYTES);
}

void TimeCopies(benchmark::State& state, void (*copies)(), const FrameCopies& floor) {
    HostReady();
    TimeAgainstMemcpy(state, copies, MemcpyNanoseconds(floor));
    state.SetBytesProcessed(state.iterations() * static_cast<long>(floor.size()) * FRAME_BYTES);
}

void BM_BlockCopy_SETBG1(benchmark::State& state) { TimeCopies(state, SETBG1, {{picbuf, scr1}}); }
void BM_BlockCopy_SETBG2(benchmark::State& state) { TimeCopies(state, SETBG2, {{picbuf, scr2}}); }
void BM_BlockCopy_COPY1(benchmark::State& state) { TimeCopies(state, COPY1, {{scr1, screenLike}}); }
void BM_BlockCopy_COPY2(benchmark::State& state) { TimeCopies(state, COPY2, {{scr2, screenLike}}); }
// The copies of one frame procedure call, in its order.
void BM_BlockCopy_FrameProcedure(benchmark::State& state) {
    TimeCopies(state,
               [] {
                   COPY1();
                   SETBG2();
                   COPY2();
                   SETBG1();
               },
               {{scr1, screenLike}, {picbuf, scr2}, {scr2, screenLike}, {picbuf, scr1}});
}
BENCHMARK(BM_BlockCopy_SETBG1);
BENCHMARK(BM_BlockCopy_SETBG2);
BENCHMARK(BM_BlockCopy_COPY1);
BENCHMARK(BM_BlockCopy_COPY2);
BENCHMARK(BM_BlockCopy_FrameProcedure);

// Processor time (user and system) of the capture runs so far, in seconds:
// on a shared machine it moves much less than the wall time does.
double childSeconds;

// Runs intro-capture in the stage folder with `arguments`, its output
// thrown away; returns its exit status (-1 if it could not run).
int RunCapture(const fs::path& stage, const std::vector<std::string>& arguments) {
    const std::string program = (stage / "intro-capture").string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        if (chdir(stage.c_str()) != 0) _exit(127);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (child < 0) return -1;
    int status = 0;
    struct rusage usage = {};
    wait4(child, &status, 0, &usage);
    childSeconds += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool CaptureReady(benchmark::State& state, const fs::path& stage, const Scratch& scratch) {
    if (scratch.dir.empty()) {
        state.SkipWithError("no scratch folder");
        return false;
    }
    if (!fs::exists(stage / "intro-capture") || !fs::exists(stage / "fond.bmp")) {
        state.SkipWithError(("no staged intro-capture and data files in " + stage.string()).c_str());
        return false;
    }
    return true;
}

// The show from the menu on: Enter at once, then the title animation, both
// model phases in full and the final scene, 2100 presents in all.
void BM_CaptureThroughput(benchmark::State& state) {
    const bool png = state.range(0) != 0;
    const long threads = state.range(1);
    constexpr long PRESENTS = 2100;
    const fs::path stage = StageDir();
    const Scratch scratch;
    if (!CaptureReady(state, stage, scratch)) return;
    const fs::path keys = scratch.dir / "keys.txt";
    std::ofstream(keys) << "0 0x1C\n";
    const fs::path out = scratch.dir / "frames";
    std::vector<std::string> arguments{"--keys", keys.string(), "--frames", std::to_string(PRESENTS),
                                       "--out",  out.string()};
    if (!png) arguments.insert(arguments.end(), {"--from", std::to_string(PRESENTS + 1)});
    if (threads > 0) arguments.insert(arguments.end(), {"--threads", std::to_string(threads)});
    arguments.insert(arguments.end(), {"--", "x"});
    childSeconds = 0;
    for (auto _ : state) {
        if (RunCapture(stage, arguments) != 0) {
            state.SkipWithError("intro-capture failed");
            break;
        }
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(out, ec);
        state.ResumeTiming();
    }
    state.counters["presents_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * PRESENTS), benchmark::Counter::kIsRate);
    state.counters["cpu_us_per_present"] = childSeconds * 1e6 / static_cast<double>(state.iterations() * PRESENTS);
}
BENCHMARK(BM_CaptureThroughput)
    ->ArgNames({"png", "threads"})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Iterations(BRIEF ? 1 : 5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// wav:0 runs without music (the show's one argument), as the capture of
// pictures alone does; wav:1 with the start command and a sound track, so
// with the module library loaded and the module read.
void BM_StartupToFirstPresent(benchmark::State& state) {
    const bool wav = state.range(0) != 0;
    const fs::path stage = StageDir();
    const Scratch scratch;
    if (!CaptureReady(state, stage, scratch)) return;
    std::vector<std::string> arguments{"--frames", "1", "--from", "2", "--out", (scratch.dir / "frames").string()};
    if (wav) arguments.insert(arguments.end(), {"--wav", (scratch.dir / "sound.wav").string()});
    else arguments.insert(arguments.end(), {"--", "x"});
    childSeconds = 0;
    for (auto _ : state)
        if (RunCapture(stage, arguments) != 0) {
            state.SkipWithError("intro-capture failed");
            break;
        }
    state.counters["cpu_ms"] = childSeconds * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StartupToFirstPresent)
    ->ArgName("wav")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(BRIEF ? 1e-3 : 2.0);

}   // namespace
