// What a sound server played, set against what the show should have played:
// the helper of tests/sound_servers.sh.
//
//   sound_recording record FILE
//       copies raw 16-bit stereo at 48 kHz from standard input (a recorder
//       of a sink's monitor) to FILE, and writes FILE.times: one line per
//       read, "FRAMES NS", the frames received so far and the monotonic
//       clock (CLOCK_MONOTONIC, as the show's trace counts) when they came.
//   sound_recording run TRACE -- COMMAND [ARG...]
//       runs COMMAND and writes TRACE in the terms of the show's trace:
//       "O 0", then "M BEGUN RETURNED" on the monotonic clock; exits with
//       COMMAND's status.
//   sound_recording check RECORDING WAV TRACE [--latency-us N] [--no-clock]
//       finds the WAV (what intro-capture --wav rendered for the same keys)
//       in the recording, at the one lag that matches best, and checks:
//         - the normalised correlation at one lag at least 0.9 over at least
//           20 s of the music: the longest stretch of whole seconds that
//           match, the lag looked for again after a second that does not
//           (a stretch dropped or repeated, which it reports);
//         - the music's start (the recording's moment of the WAV's first
//           frame) at most one retrace period plus N µs (the server's
//           reported latency) after the trace's first command returned;
//         - the music's end (its last sound in the recording) at most
//           100 ms after the trace's last command began, the show's stop.
//       With --no-clock (a recording without FILE.times), the correlation
//       alone. Prints the figures; exit status 1 when one is out of bounds.
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int RATE = 48000;
constexpr double RETRACE_PERIOD_NS = 1796e9 / 125875;   // 800 x 449 dots at 25.175 MHz
constexpr double SHORTEST_MATCH_S = 20;
constexpr double LEAST_CORRELATION = 0.9;
constexpr double LATEST_STOP_NS = 100e6;
constexpr double LAG_SEARCH_S = 1.0;   // each way from where the clocks put the start
constexpr double TEMPLATE_S = 0.25;    // of the WAV's first sound, to find the lag by
constexpr int SILENCE = 16;            // the largest sample that counts as silence

std::int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

[[noreturn]] void Usage() {
    std::fputs(
        "usage: sound_recording record FILE\n"
        "       sound_recording run TRACE -- COMMAND [ARG...]\n"
        "       sound_recording check RECORDING WAV TRACE [--latency-us N] [--no-clock]\n",
        stderr);
    std::exit(2);
}

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "sound_recording: %s\n", message.c_str());
    std::exit(2);
}

int Record(const char* path) {
    std::FILE* out = std::fopen(path, "wb");
    std::FILE* times = std::fopen((std::string(path) + ".times").c_str(), "w");
    if (out == nullptr || times == nullptr) Fail(std::string("cannot write ") + path);
    long long bytes = 0;
    char block[4096];
    for (;;) {
        const ssize_t n = read(0, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const std::int64_t at = MonotonicNs();
        bytes += n;
        if (std::fwrite(block, 1, static_cast<std::size_t>(n), out) != static_cast<std::size_t>(n))
            Fail(std::string("cannot write ") + path);
        std::fprintf(times, "%lld %lld\n", bytes / 4, static_cast<long long>(at));
    }
    const bool closed = std::fclose(out) == 0;
    if (std::fclose(times) != 0 || !closed) Fail(std::string("cannot write ") + path);
    return 0;
}

int Run(const char* tracePath, char** command) {
    std::FILE* trace = std::fopen(tracePath, "w");
    if (trace == nullptr) Fail(std::string("cannot write ") + tracePath);
    const std::int64_t begun = MonotonicNs();
    const pid_t child = fork();
    if (child == 0) {
        execvp(command[0], command);
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const std::int64_t returned = MonotonicNs();
    std::fprintf(trace, "O 0\nM %lld %lld\n", static_cast<long long>(begun), static_cast<long long>(returned));
    if (std::fclose(trace) != 0) Fail(std::string("cannot write ") + tracePath);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// Raw 16-bit stereo as mono samples.
std::vector<float> Mono(const std::string& bytes, std::size_t skip) {
    std::vector<float> mono;
    if (bytes.size() < skip) return mono;
    const std::size_t frames = (bytes.size() - skip) / 4;
    mono.resize(frames);
    for (std::size_t k = 0; k < frames; ++k) {
        std::int16_t left, right;
        std::memcpy(&left, bytes.data() + skip + 4 * k, 2);
        std::memcpy(&right, bytes.data() + skip + 4 * k + 2, 2);
        mono[k] = (static_cast<float>(left) + static_cast<float>(right)) / 2;
    }
    return mono;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The WAV's samples, after checking that it is what the capture writes.
std::vector<float> WavSamples(const std::string& path) {
    const std::string bytes = ReadAll(path);
    std::uint32_t rate = 0;
    std::uint16_t channels = 0, bits = 0;
    if (bytes.size() >= 44) {
        std::memcpy(&channels, bytes.data() + 22, 2);
        std::memcpy(&rate, bytes.data() + 24, 4);
        std::memcpy(&bits, bytes.data() + 34, 2);
    }
    if (bytes.compare(0, 4, "RIFF") != 0 || rate != RATE || channels != 2 || bits != 16)
        Fail(path + " is not a 48 kHz 16-bit stereo WAV");
    return Mono(bytes, 44);
}

// The recording's first frame on the monotonic clock: each read's frames
// had all been captured when the read came, so the earliest moment any
// read allows is the closest bound.
double RecordingStartNs(const std::string& timesPath) {
    std::ifstream in(timesPath);
    if (!in) Fail("cannot read " + timesPath);
    double start = std::numeric_limits<double>::infinity();
    long long frames = 0, at = 0;
    while (in >> frames >> at) start = std::min(start, static_cast<double>(at) - frames * 1e9 / RATE);
    if (!std::isfinite(start)) Fail(timesPath + " holds no read");
    return start;
}

struct Commands {
    double firstBegun = 0, firstReturned = 0, lastBegun = 0;   // monotonic ns
    int count = 0;
};

// The commands of a trace, on the monotonic clock.
Commands TraceCommands(const std::string& path) {
    std::ifstream in(path);
    if (!in) Fail("cannot read " + path);
    Commands commands;
    double origin = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        double begun = 0, returned = 0;
        if (kind == "O") {
            fields >> origin;
        } else if (kind == "M" && fields >> begun >> returned) {
            if (commands.count++ == 0) {
                commands.firstBegun = origin + begun;
                commands.firstReturned = origin + returned;
            }
            commands.lastBegun = origin + begun;
        }
    }
    if (commands.count == 0) Fail(path + " holds no command");
    return commands;
}

// The normalised correlation of `a` from `atA` with `b` from `atB` over
// `length` samples.
double Correlation(const std::vector<float>& a, std::size_t atA, const std::vector<float>& b, std::size_t atB,
                   std::size_t length) {
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t k = 0; k < length; ++k) {
        const double x = a[atA + k], y = b[atB + k];
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// The lag in [from, to] at which `length` frames of the WAV from `at` match
// the recording best: the recording's frame of the WAV's frame 0 (the lag
// plus `at` stays within the recording); `fallback` when no lag fits.
long long BestLag(const std::vector<float>& heard, const std::vector<float>& wav, long long at, std::size_t length,
                  long long from, long long to, long long fallback) {
    long long lag = fallback;
    double best = -2;
    const long long heardFrames = static_cast<long long>(heard.size());
    if (at < 0 || at + static_cast<long long>(length) > static_cast<long long>(wav.size())) return lag;
    for (long long candidate = std::max(from, -at); candidate <= to; ++candidate) {
        if (candidate + at + static_cast<long long>(length) > heardFrames) break;
        const double c =
            Correlation(heard, static_cast<std::size_t>(candidate + at), wav, static_cast<std::size_t>(at), length);
        if (c > best) {
            best = c;
            lag = candidate;
        }
    }
    return lag;
}

std::size_t FirstSound(const std::vector<float>& samples, std::size_t from) {
    for (std::size_t k = from; k < samples.size(); ++k)
        if (std::fabs(samples[k]) > SILENCE) return k;
    return samples.size();
}

std::size_t LastSound(const std::vector<float>& samples) {
    for (std::size_t k = samples.size(); k > 0; --k)
        if (std::fabs(samples[k - 1]) > SILENCE) return k - 1;
    return 0;
}

int Check(int argc, char** argv) {
    if (argc < 5) Usage();
    const std::string recordingPath = argv[2];
    double latencyNs = 0;
    bool clock = true;
    for (int k = 5; k < argc; ++k) {
        if (std::strcmp(argv[k], "--latency-us") == 0 && k + 1 < argc) latencyNs = std::atof(argv[++k]) * 1e3;
        else if (std::strcmp(argv[k], "--no-clock") == 0) clock = false;
        else Usage();
    }
    const std::vector<float> heard = Mono(ReadAll(recordingPath), 0);
    const std::vector<float> wav = WavSamples(argv[3]);
    const std::size_t wavSound = FirstSound(wav, 0);
    const std::size_t templateLength = static_cast<std::size_t>(TEMPLATE_S * RATE);
    if (wavSound + templateLength > wav.size()) Fail(std::string(argv[3]) + " holds no music");

    // The lag: the recording's frame of the WAV's first frame, which is
    // before the recording's start when the recorder began after the
    // music's first, silent, frames. Looked for around the moment the
    // clocks say the music started, or at the recording's start without
    // them.
    const long long sound = static_cast<long long>(wavSound);
    const long long span = static_cast<long long>(templateLength);
    const long long heardFrames = static_cast<long long>(heard.size());
    const long long search = std::llround(LAG_SEARCH_S * RATE);
    double recordingStart = 0;
    Commands commands;
    long long lagFrom = -sound, lagTo = search;
    if (clock) {
        recordingStart = RecordingStartNs(recordingPath + ".times");
        commands = TraceCommands(argv[4]);
        const long long expected = std::llround((commands.firstReturned - recordingStart) * RATE / 1e9);
        lagFrom = std::max(lagFrom, expected - search);
        lagTo = expected + search;
    }
    lagTo = std::min(lagTo, heardFrames - sound - span);
    const long long lag = BestLag(heard, wav, sound, templateLength, lagFrom, lagTo, 0);
    if (lagFrom > lagTo) {
        std::printf("FAIL: the music is nowhere in the recording (%zu frames)\n", heard.size());
        return 1;
    }
    // All that the WAV and the recording share, to the recording's last sound.
    const long long skipped = std::max(0LL, -lag);
    const long long heardEnd = std::max(static_cast<long long>(LastSound(heard)) + 1, lag + skipped);
    const long long shared = std::min(static_cast<long long>(wav.size()) - skipped, heardEnd - (lag + skipped));
    // The music second by second: where a second no longer matches at the
    // lag in force (a stretch the player or the server dropped or repeated),
    // the lag is looked for again from the next second on. What counts is
    // the longest stretch that matches at one lag.
    struct Stretch {
        long long from = 0, seconds = 0, lag = 0;   // WAV frame, whole seconds, lag
    } longest{skipped, 0, lag}, current{skipped, 0, lag};
    int breaks = 0;
    for (long long from = skipped; from + RATE <= skipped + shared; from += RATE) {
        const long long at = current.lag + from;
        const bool fits = at >= 0 && at + RATE <= heardFrames;
        if (fits && Correlation(heard, static_cast<std::size_t>(at), wav, static_cast<std::size_t>(from), RATE) >=
                        LEAST_CORRELATION) {
            if (++current.seconds > longest.seconds) longest = current;
            continue;
        }
        ++breaks;
        const long long moved = BestLag(heard, wav, from + RATE, templateLength, current.lag - RATE / 2,
                                        current.lag + RATE / 2, current.lag);
        std::printf("the match breaks in second %lld of the music; after it the lag moves by %lld frames\n",
                    (from - skipped) / RATE, moved - current.lag);
        current = Stretch{from + RATE, 0, moved};
    }
    const double correlation =
        longest.seconds == 0
            ? 0
            : Correlation(heard, static_cast<std::size_t>(longest.lag + longest.from), wav,
                          static_cast<std::size_t>(longest.from), static_cast<std::size_t>(longest.seconds * RATE));
    const double matchedS = static_cast<double>(longest.seconds);
    bool good = true;
    std::printf("correlation %.4f over %.0f s at a lag of %lld frames, of %.2f s heard; %d break%s\n", correlation,
                matchedS, longest.lag, static_cast<double>(shared) / RATE, breaks, breaks == 1 ? "" : "s");
    if (correlation < LEAST_CORRELATION || matchedS < SHORTEST_MATCH_S) {
        std::printf(
            "FAIL: the recording matches the capture's music by %.4f over %.0f s at one lag (at least %.1f "
            "over %.0f s)\n",
            correlation, matchedS, LEAST_CORRELATION, SHORTEST_MATCH_S);
        good = false;
    }
    if (clock) {
        const double startNs = recordingStart + static_cast<double>(lag) * 1e9 / RATE;
        const double startDelay = startNs - commands.firstReturned;
        const double stopNs = recordingStart + static_cast<double>(heardEnd) * 1e9 / RATE;
        const double stopDelay = stopNs - commands.lastBegun;
        std::printf(
            "music started %.2f ms after the start command returned, %.2f ms after it began "
            "(latency %.2f ms, beyond it %.2f ms)\n",
            startDelay / 1e6, (startNs - commands.firstBegun) / 1e6, latencyNs / 1e6, (startDelay - latencyNs) / 1e6);
        if (startDelay > RETRACE_PERIOD_NS + latencyNs) {
            std::printf(
                "FAIL: the music started %.2f ms late (at most a retrace period, %.2f ms, beyond the latency)\n",
                (startDelay - latencyNs) / 1e6, RETRACE_PERIOD_NS / 1e6);
            good = false;
        }
        if (commands.count >= 2) {
            std::printf("music ended %.2f ms after the stop command began\n", stopDelay / 1e6);
            if (stopDelay > LATEST_STOP_NS) {
                std::printf("FAIL: the music ended %.2f ms after the stop (at most %.0f ms)\n", stopDelay / 1e6,
                            LATEST_STOP_NS / 1e6);
                good = false;
            }
        }
    }
    return good ? 0 : 1;
}

}   // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "record") == 0) return Record(argv[2]);
    if (argc >= 5 && std::strcmp(argv[1], "run") == 0 && std::strcmp(argv[3], "--") == 0) return Run(argv[2], argv + 4);
    if (argc >= 5 && std::strcmp(argv[1], "check") == 0) return Check(argc, argv);
    Usage();
}
