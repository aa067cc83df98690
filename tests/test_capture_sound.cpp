// intro-capture's sound track (--wav) and its per-refresh pictures
// (--per-retrace), on small data files and a tiny module.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "hw/retrace_clock.h"
#include "tests/capture_fixture.h"
#include "tests/mmi_tiny_module.h"

using fixture::RunCapture;
namespace fs = std::filesystem;

namespace {

// Enter at the menu; Up from the clear after the title skips both model
// phases; Esc after the first final-scene call ends the show at present 307.
constexpr const char* SHORTEST_SHOW = "0 0x1C\n303 0x48\n305 0x01\n";

struct Wav {
    bool valid = false;
    int format = 0, channels = 0, rate = 0, bits = 0;
    std::vector<std::int16_t> samples;   // interleaved
};

std::uint32_t Little(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int k = 0; k < bytes; ++k) v |= static_cast<std::uint32_t>(b[at + k]) << (8 * k);
    return v;
}

Wav ReadWav(const std::string& path) {
    const auto b = fixture::ReadFile(path);
    Wav w;
    if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(&b[8], "WAVEfmt ", 8) != 0 ||
        std::memcmp(&b[36], "data", 4) != 0 || Little(b, 4, 4) != b.size() - 8 || Little(b, 40, 4) != b.size() - 44)
        return w;
    w.valid = true;
    w.format = static_cast<int>(Little(b, 20, 2));
    w.channels = static_cast<int>(Little(b, 22, 2));
    w.rate = static_cast<int>(Little(b, 24, 4));
    w.bits = static_cast<int>(Little(b, 34, 2));
    for (std::size_t at = 44; at + 1 < b.size(); at += 2)
        w.samples.push_back(static_cast<std::int16_t>(b[at] | b[at + 1] << 8));
    return w;
}

// The loudest sample of frames [from, to).
int Loudest(const Wav& w, long from, long to) {
    int loudest = 0;
    for (long n = 2 * from; n < 2 * to && n < static_cast<long>(w.samples.size()); ++n)
        loudest = std::max(loudest, std::abs(static_cast<int>(w.samples[static_cast<std::size_t>(n)])));
    return loudest;
}

// Sound frames on the show's timeline: retrace R at R refresh periods.
long FramesFor(long retraces) { return static_cast<long>(RetraceStartFrame(retraces, 48000)); }

TEST(CaptureSound, WavLastsAsLongAsTheRetracesOfTheRun) {
    const auto folder = fixture::MakeDataFolder("wav");
    fixture::WriteFile(folder + "/saturne.MOD", TinyModule(32));   // silent from 3.84 s
    const std::string wav = folder + "/sound.wav";
    for (const char* frames : {"", "--frames 150"}) {
        SCOPED_TRACE(frames);
        const auto run = RunCapture(folder, SHORTEST_SHOW, std::string("--wav ") + wav + " " + frames);
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_FALSE(run.frames.empty());
        const long retraces = run.frames.back().second;   // no wait after the last present
        const Wav w = ReadWav(wav);
        ASSERT_TRUE(w.valid);
        EXPECT_EQ(w.format, 1);   // PCM
        EXPECT_EQ(w.channels, 2);
        EXPECT_EQ(w.rate, 48000);
        EXPECT_EQ(w.bits, 16);
        EXPECT_EQ(static_cast<long>(w.samples.size()) / 2, FramesFor(retraces));
        // The module starts with the show (at retrace 0): sound from the first
        // few milliseconds; its note is cut at row 32, 3.84 s in.
        EXPECT_GT(Loudest(w, 0, 480), 1000);
        if (retraces > 300) {
            EXPECT_GT(Loudest(w, 48000 * 37 / 10, 48000 * 38 / 10), 1000);
            EXPECT_LT(Loudest(w, 48000 * 39 / 10, FramesFor(retraces)), 200);
        }
    }
}

TEST(CaptureSound, NoWavWithoutTheStartCommand) {
    const auto folder = fixture::MakeDataFolder("nowav");
    fixture::WriteFile(folder + "/saturne.MOD", TinyModule());
    const std::string wav = folder + "/sound.wav";
    fixture::WriteFile(wav, {1, 2, 3});   // left from an earlier run
    const auto run = RunCapture(folder, SHORTEST_SHOW, "--wav " + wav, {"x"}, true);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.commands.empty());
    EXPECT_FALSE(fs::exists(wav));
}

// A show whose module cannot be played runs to its end, says so (and
// `why`), and its WAV is whole and silent, as long as the pictures.
void ExpectSilentShow(const std::string& folder, const std::string& wav, const std::string& why) {
    const auto run = RunCapture(folder, SHORTEST_SHOW, "--wav " + wav);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Bye !\n");
    EXPECT_NE(run.err.find("cannot play saturne.MOD"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(why), std::string::npos) << run.err;
    const Wav w = ReadWav(wav);
    ASSERT_TRUE(w.valid);
    EXPECT_EQ(static_cast<long>(w.samples.size()) / 2, FramesFor(run.frames.back().second));
    EXPECT_EQ(Loudest(w, 0, static_cast<long>(w.samples.size()) / 2), 0);
}

TEST(CaptureSound, UnplayableModuleGivesSilenceOfTheSameLength) {
    const auto folder = fixture::MakeDataFolder("badmodule");
    const std::string wav = folder + "/sound.wav";
    for (bool present : {false, true}) {
        if (present) fixture::WriteFile(folder + "/saturne.MOD", {'n', 'o', 't', '\n'});
        ExpectSilentShow(folder, wav, "");
    }
}

// Every way a capture ends finishes its sound track: the header gives the
// length of what was written. A picture that cannot be written (its disk
// full) ends the sound where that picture was made, with one encoder
// thread or many.
TEST(CaptureSound, EveryEndFinishesTheWav) {
    const auto folder = fixture::MakeDataFolder("wavends");
    fixture::WriteFile(folder + "/saturne.MOD", TinyModule());
    const std::string wav = folder + "/sound.wav";
    struct Case {
        const char* name;
        const char* options;
        int status;
    };
    const std::vector<Case> cases = {
        {"show's end", "", 0},
        {"--frames", "--frames 150", 0},
        {"picture fails, one thread", "--out shots --threads 1", 2},
        {"picture fails, eight threads", "--out shots --threads 8", 2},
        {"missing text", "--threads 8", 1},
    };
    std::vector<std::uint8_t> failedWav;
    std::vector<std::pair<long, long>> wholeShow;   // every present's retraces
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        fs::remove_all(folder + "/shots");
        const bool pictureFails = name.find("picture fails") == 0;
        const std::string smallDisk = pictureFails ? fixture::OnSmallDisk(folder + "/shots", 512) : "";
        if (pictureFails && smallDisk.empty()) {
            std::printf("skipped (%s): no file system of the test's own can be had here\n", c.name);
            continue;
        }
        if (name == "missing text") fs::remove(folder + "/francais.txt");
        const auto run =
            RunCapture(folder, SHORTEST_SHOW, std::string("--wav ") + wav + " " + c.options, {}, false, smallDisk);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (name == "show's end") wholeShow = run.frames;
        const Wav w = ReadWav(wav);
        ASSERT_TRUE(w.valid);
        long retraces = run.frames.empty() ? 0 : run.frames.back().second;
        if (pictureFails) {
            // The sound ends with the retraces before the picture that failed.
            long failed = 0;
            ASSERT_EQ(std::sscanf(run.err.c_str(), "intro-capture: cannot write shots/%ld.png: ", &failed), 1)
                << run.err;
            ASSERT_GT(failed, 20) << "the disk was full too soon to tell";
            ASSERT_LE(failed, static_cast<long>(wholeShow.size()));
            retraces = wholeShow[static_cast<std::size_t>(failed - 1)].second;
        }
        EXPECT_EQ(static_cast<long>(w.samples.size()) / 2, FramesFor(retraces));
        if (pictureFails) {
            if (failedWav.empty()) failedWav = fixture::ReadFile(wav);
            else EXPECT_TRUE(fixture::ReadFile(wav) == failedWav) << "not the bytes of one thread";
        }
    }
}

// A capture stopped by a signal ends as every capture does: each picture
// listed in frames.tsv is on disk, and the WAV's header gives its length.
TEST(CaptureSound, StopSignalFinishesWhatWasCaptured) {
    const auto folder = fixture::MakeDataFolder("signal");
    fixture::WriteFile(folder + "/saturne.MOD", TinyModule());
    fixture::WriteFile(folder + "/keys.txt", {'0', ' ', '2', '8', '\n'});   // Enter, then the show for ever
    const std::string command = "cd '" + folder + "' && timeout -k 5 60 sh -c '" + INTRO_CAPTURE +
                                " --keys keys.txt --wav sound.wav 2>err.txt & p=$!; sleep 1; kill -TERM $p; wait $p'";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 128 + SIGTERM);
    const auto err = fixture::ReadFile(folder + "/err.txt");
    EXPECT_NE(std::string(err.begin(), err.end()).find("stopped by SIGTERM"), std::string::npos);
    const auto frames = fixture::ReadFile(folder + "/capture/frames.tsv");
    std::istringstream lines(std::string(frames.begin(), frames.end()));
    std::string line;
    std::getline(lines, line);
    long listed = 0, present = 0, retraces = 0;
    while (std::getline(lines, line)) {
        ASSERT_EQ(std::sscanf(line.c_str(), "%ld\t%ld", &present, &retraces), 2) << line;
        EXPECT_EQ(present, ++listed);
    }
    EXPECT_GT(listed, 50);   // well past the menu, even on a busy machine
    long files = 0;
    for (const auto& entry : fs::directory_iterator(folder + "/capture")) files += entry.path().extension() == ".png";
    EXPECT_EQ(files, listed);
    // Whole, not cut off.
    EXPECT_EQ(fixture::ReadPng(fixture::FramePath(folder + "/capture", listed)).pixels.size(), 64000u);
    const Wav w = ReadWav(folder + "/sound.wav");
    ASSERT_TRUE(w.valid);
    const long frameCount = static_cast<long>(w.samples.size()) / 2;
    EXPECT_TRUE(frameCount == FramesFor(retraces) || frameCount == FramesFor(retraces + 1)) << frameCount;
}

// A sound track that cannot be written ends the capture at the start
// command, with status 2 and a message, the capture's own files closed.
TEST(CaptureSound, UnwritableWavEndsTheCaptureAtTheStartCommand) {
    const auto folder = fixture::MakeDataFolder("wavunwritable");
    fixture::WriteFile(folder + "/saturne.MOD", TinyModule());
    const auto run = RunCapture(folder, SHORTEST_SHOW, "--wav " + folder + "/absent/sound.wav");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("cannot write " + folder + "/absent/sound.wav: No such file"), std::string::npos) << run.err;
    EXPECT_EQ(run.commands, std::vector<std::string>{"MMI saturne.MOD"});
    EXPECT_TRUE(run.frames.empty());
    const auto frames = fixture::ReadFile(run.dir + "/frames.tsv");
    EXPECT_EQ(std::string(frames.begin(), frames.end()), "present\tretraces\n");
}

// A saturne.MOD that is no regular file, or larger than any four-channel
// module, is refused at once: never waited on, never read to its end.
TEST(CaptureSound, ModuleThatIsNoRegularFileGivesSilence) {
    struct Case {
        const char* kind;
        const char* why;   // part of the warning
    };
    const std::vector<Case> cases = {
        {"fifo", "a FIFO"},
        {"directory", "a directory"},
        {"device", "a character device"},
        {"dangling", "does not exist"},
        {"huge", "larger than any four-channel module"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const auto folder = fixture::MakeDataFolder(std::string("module-") + c.kind);
        const std::string module = folder + "/saturne.MOD";
        const std::string kind = c.kind;
        if (kind == "fifo") {
            ASSERT_EQ(mkfifo(module.c_str(), 0600), 0);
        }
        if (kind == "directory") fs::create_directory(module);
        if (kind == "device") fs::create_symlink("/dev/zero", module);
        if (kind == "dangling") fs::create_symlink(folder + "/absent.MOD", module);
        if (kind == "huge") {
            std::vector<std::uint8_t> bytes = TinyModule();
            bytes.resize(4195327);   // one byte more than 31 samples of 128 KiB and 128 patterns
            fixture::WriteFile(module, bytes);
        }
        ExpectSilentShow(folder, folder + "/sound.wav", c.why);
    }
}

// Per refresh, the pictures are the presents as they stood on screen: for
// each retrace R, the last present made with R retraces completed.
TEST(CapturePerRetrace, PicturesAreThePresentsOnScreenAtEachRefresh) {
    const auto folder = fixture::MakeDataFolder("perretrace");
    const auto byPresent = RunCapture(folder, SHORTEST_SHOW);
    ASSERT_EQ(byPresent.status, 0) << byPresent.err;
    const std::string presentDir = folder + "/by-present";
    fs::remove_all(presentDir);
    fs::rename(byPresent.dir, presentDir);
    const auto byRetrace = RunCapture(folder, SHORTEST_SHOW, "--per-retrace");
    ASSERT_EQ(byRetrace.status, 0) << byRetrace.err;
    EXPECT_EQ(byRetrace.out, "Bye !\n");
    const std::string retraceDir = byRetrace.dir;
    const auto table = fixture::ReadFile(retraceDir + "/frames.tsv");
    EXPECT_EQ(std::string(table.begin(), table.begin() + std::min<std::size_t>(16, table.size())),
              "retrace\tpresent\n");

    // Expected: retrace -> the last present with that many retraces before it.
    std::map<long, long> onScreen;
    long lastRetrace = 0;
    for (const auto& [present, retraces] : byPresent.frames) {
        onScreen[retraces] = present;
        lastRetrace = retraces;
    }
    // Every refresh from 0 to the last is there, once, in order.
    ASSERT_EQ(static_cast<long>(byRetrace.frames.size()), lastRetrace + 1);
    long current = 0;
    for (long r = 0; r <= lastRetrace; ++r) {
        if (onScreen.count(r)) current = onScreen[r];
        EXPECT_EQ(byRetrace.frames[static_cast<std::size_t>(r)], std::make_pair(r, current)) << "retrace " << r;
    }
    const auto picture = [](const std::string& dir, long number) {
        return fixture::ReadPng(fixture::FramePath(dir, number));
    };
    for (long r : {0L, 1L, 2L, 9L, 10L, 150L, 299L, 300L, lastRetrace}) {
        SCOPED_TRACE("retrace " + std::to_string(r));
        const long present = byRetrace.frames[static_cast<std::size_t>(r)].second;
        const auto shown = picture(retraceDir, r);
        const auto made = picture(presentDir, present);
        ASSERT_EQ(shown.pixels.size(), 64000u);
        EXPECT_EQ(shown.pixels, made.pixels);
        // The colour table is the one at the refresh: that of the present,
        // unless the show loaded another before the retrace came.
        const bool paletteKept =
            present == byPresent.frames.back().first || picture(presentDir, present + 1).palette == made.palette;
        if (paletteKept) {
            EXPECT_EQ(shown.palette, made.palette);
        }
    }
}

}   // namespace
