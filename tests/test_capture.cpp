// The show's sequence as intro-capture records it, on small data files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "hw/key_script.h"
#include "tests/capture_fixture.h"

using fixture::RunCapture;

namespace {

// Enter at the start: the menu presents once, then the clear, then the title.
constexpr const char* ENTER_THEN_ESC = "0 0x1C\n2 0x01\n";

TEST(Capture, TitleAnimationFollowsTheMenu) {
    const auto folder = fixture::MakeDataFolder("title");
    const auto run = RunCapture(folder, ENTER_THEN_ESC, "--frames 303");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.frames.size(), 303u);
    // Menu pass and its clear: no retrace waited for.
    EXPECT_EQ(run.frames[0], std::make_pair(1L, 0L));
    EXPECT_EQ(run.frames[1], std::make_pair(2L, 0L));
    // 300 title pictures, each after one more retrace, tb0..tb9 in turn under tb0's palette.
    for (long k = 1; k <= 300; ++k) EXPECT_EQ(run.frames[k + 1], std::make_pair(k + 2, k));
    const auto title0 = fixture::TitlePalette(0);
    for (long k : {1L, 2L, 10L, 11L, 299L, 300L}) {
        const auto png = fixture::ReadPng(fixture::FramePath(run, k + 2));
        ASSERT_EQ(png.width, 320);
        ASSERT_EQ(png.height, 200);
        EXPECT_EQ(png.colourType, 3);   // palette
        EXPECT_EQ(png.bitDepth, 8);
        EXPECT_EQ(png.paletteEntries, 256);
        EXPECT_EQ(png.pixels[0], 10 + (k - 1) % 10) << "title picture " << k;
        EXPECT_EQ(png.pixels[63999], 10 + (k - 1) % 10);
        EXPECT_EQ(png.palette[3 * 5 + 1], fixture::Widen(title0[3 * 5 + 1]));
        EXPECT_EQ(png.palette[3 * 5 + 2], fixture::Widen(title0[3 * 5 + 2]));
    }
    // Present 303 is the clear after the title, under the title palette, with no wait.
    EXPECT_EQ(run.frames[302], std::make_pair(303L, 300L));
    const auto clear = fixture::ReadPng(fixture::FramePath(run, 303));
    EXPECT_EQ(clear.pixels, std::vector<std::uint8_t>(64000, 0));
    EXPECT_EQ(clear.palette[2], fixture::Widen(title0[2]));
}

// Enter at the menu; Up from the clear after the title skips both model
// phases; Esc after the first final-scene call ends the show at present 307.
constexpr const char* SHORTEST_SHOW = "0 0x1C\n303 0x48\n305 0x01\n";

TEST(Capture, ArgumentCountDecidesTheMusicCommands) {
    const auto folder = fixture::MakeDataFolder("arguments");
    struct Case {
        std::vector<std::string> args;
        bool given;
        bool music;
    };
    const std::vector<Case> cases = {
        {{}, false, true},     {{}, true, true},         {{"x"}, true, false},
        {{"--"}, true, false}, {{"a", "b"}, true, true}, {{"a", "b", "c"}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.args.size() << " show arguments");
        const auto run = RunCapture(folder, SHORTEST_SHOW, "", c.args, c.given);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "Bye !\n") << run.err;
        EXPECT_EQ(run.frames.size(), 307u);
        if (c.music) EXPECT_EQ(run.commands, (std::vector<std::string>{"MMI saturne.MOD", "MMI -MD STOP ENDMD"}));
        else EXPECT_TRUE(run.commands.empty());
        EXPECT_TRUE(std::filesystem::exists(run.dir + "/commands.txt"));
    }
}

TEST(Capture, MissingDataFileEndsTheShow) {
    struct Case {
        const char* file;
        std::size_t presents;   // what was presented before the failure
    };
    const std::vector<Case> cases = {
        {"fond.bmp", 0}, {"fclairl.bmp", 0}, {"fsmbrl.bmp", 0}, {"debut.bmp", 0},    {"tb1.bmp", 0},
        {"tb9.bmp", 0},  {"font-4.bmp", 0},  {"tb0.bmp", 0},    {"francais.txt", 2},
    };
    for (const auto& c : cases) {
        for (bool music : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.file << (music ? " with music" : " without music"));
            const auto folder = fixture::MakeDataFolder("missing");
            std::filesystem::remove(folder + "/" + c.file);
            const auto run = RunCapture(folder, SHORTEST_SHOW, "",
                                        music ? std::vector<std::string>{} : std::vector<std::string>{"x"});
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_EQ(run.out, "Erreur fichier.\n") << run.err;
            EXPECT_EQ(run.frames.size(), c.presents);
            if (music) EXPECT_EQ(run.commands, (std::vector<std::string>{"MMI saturne.MOD", "MMI -MD STOP ENDMD"}));
            else EXPECT_TRUE(run.commands.empty());
        }
    }
    // English chosen: the other text file is the one missing.
    const auto folder = fixture::MakeDataFolder("missing-english");
    std::filesystem::remove(folder + "/anglais.txt");
    const auto run = RunCapture(folder, "1 0x50\n2 0x1C\n", "", {"x"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "Erreur fichier.\n");
    EXPECT_EQ(run.frames.size(), 3u);
}

TEST(Capture, FromAndFramesChooseWhatIsWritten) {
    const auto folder = fixture::MakeDataFolder("range");
    const auto run = RunCapture(folder, ENTER_THEN_ESC, "--from 5 --frames 7 --out shots", {"x"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    const std::string dir = folder + "/shots";
    EXPECT_FALSE(std::filesystem::exists(dir + "/000004.png"));
    for (const char* name : {"000005.png", "000006.png", "000007.png", "commands.txt"})
        EXPECT_TRUE(std::filesystem::exists(dir + "/" + name)) << name;
    EXPECT_FALSE(std::filesystem::exists(dir + "/000008.png"));
    const auto frames = fixture::ReadFile(dir + "/frames.tsv");
    EXPECT_EQ(std::string(frames.begin(), frames.end()), "present\tretraces\n5\t3\n6\t4\n7\t5\n");
}

TEST(Capture, RefusesMalformedKeyScriptsAndOptions) {
    const auto folder = fixture::MakeDataFolder("refusals");
    struct Case {
        const char* keys;
        const char* options;
        const char* message;   // part of what standard error must say
    };
    const std::vector<Case> cases = {
        {"0 0x1C\nabc\n", "", "keys.txt:2"},
        {"# comment\n\n0\n", "", "keys.txt:3"},
        {"0 256\n", "", "keys.txt:1"},
        {"-1 5\n", "", "keys.txt:1"},
        {"0 0x1C extra\n", "", "keys.txt:1"},
        {"5 1\n4 1\n", "", "keys.txt:2"},
        {"0 0xZZ\n", "", "keys.txt:1"},
        {"", "--frames 0", "--frames"},
        {"", "--from x", "--from"},
        {"", "--bogus", "--bogus"},
        {"", "--out", "--out"},
        {"", "--keys absent.txt", "absent.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keys << c.options);
        const auto run = RunCapture(folder, c.keys, c.options);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(std::filesystem::exists(run.dir + "/000001.png"));
    }
}

TEST(Capture, KeyScriptTiesAndHexCodes) {
    // Of lines with the same count the last one stands; 0x hex and decimal both read.
    const auto folder = fixture::MakeDataFolder("ties");
    const auto run = RunCapture(folder, "0 0x50\n0 28\n", "--frames 2", {"x"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Enter stood from the start: one menu present, then the clear.
    EXPECT_EQ(fixture::ReadPng(fixture::FramePath(run, 2)).pixels, std::vector<std::uint8_t>(64000, 0));
    const auto menu = fixture::ReadPng(fixture::FramePath(run, 1));
    EXPECT_EQ(menu.pixels[158 * 320 + 180], 251);   // bright arrow still upper: French
    EXPECT_EQ(menu.pixels[182 * 320 + 180], 252);
    EXPECT_EQ(menu.pixels[0], 200);
    EXPECT_EQ(menu.palette[3 * 9 + 1], fixture::Widen(fixture::DebutPalette()[3 * 9 + 1]));
}

TEST(KeyScript, TheLastChangeAtOrBeforeTheCountStands) {
    const std::vector<KeyChange> keys = {{2, 0x50}, {2, 0x48}, {5, 0xC8}, {9, 0x01}};
    const std::vector<std::pair<long, int>> cases = {
        {0, 0}, {1, 0}, {2, 0x48}, {4, 0x48}, {5, 0xC8}, {8, 0xC8}, {9, 0x01}, {1000000, 0x01},
    };
    for (const auto& [presents, code] : cases) EXPECT_EQ(KeyInForce(keys, presents), code) << presents;
    EXPECT_EQ(KeyInForce({}, 7), 0);
}

// The encoders write the same files, byte for byte, as one thread does, in
// both picture modes.
TEST(Capture, EncoderThreadsWriteTheBytesOfOneThread) {
    const auto folder = fixture::MakeDataFolder("threads");
    for (const char* mode : {"", "--per-retrace"}) {
        std::map<std::string, std::vector<std::uint8_t>> files[2];
        for (int run = 0; run < 2; ++run) {
            const auto capture =
                RunCapture(folder, SHORTEST_SHOW, std::string(mode) + (run == 0 ? " --threads 1" : " --threads 8"));
            ASSERT_EQ(capture.status, 0) << capture.err;
            for (const auto& entry : std::filesystem::directory_iterator(capture.dir))
                files[run][entry.path().filename().string()] = fixture::ReadFile(entry.path().string());
        }
        SCOPED_TRACE(mode);
        EXPECT_GT(files[0].size(), 300u);
        ASSERT_EQ(files[0].size(), files[1].size());
        for (const auto& [name, bytes] : files[0]) {
            ASSERT_TRUE(files[1].count(name)) << name;
            EXPECT_TRUE(files[1][name] == bytes) << name << " differs";
        }
    }
}

// A picture that cannot be written (the disk fills up) ends the capture at
// once with status 2 and a message naming it; every picture before it, and
// no other, is written and listed in frames.tsv, with one encoder or many.
// (A folder in a picture's place is refused before the first picture:
// tests/output_faults.sh.)
TEST(Capture, UnwritablePictureEndsTheCapture) {
    const auto folder = fixture::MakeDataFolder("unwritable");
    const std::string dir = folder + "/shots";
    for (const char* threads : {"1", "8"}) {
        SCOPED_TRACE(std::string("threads ") + threads);
        std::filesystem::remove_all(dir);
        const std::string smallDisk = fixture::OnSmallDisk(dir, 512);
        if (smallDisk.empty()) GTEST_SKIP() << "no file system of the test's own can be had here";
        const auto run =
            RunCapture(folder, SHORTEST_SHOW, std::string("--out shots --threads ") + threads, {}, false, smallDisk);
        EXPECT_EQ(run.status, 2);
        long failed = 0;
        ASSERT_EQ(
            std::sscanf(run.err.c_str(), "intro-capture: cannot write shots/%ld.png: No space left on device", &failed),
            1)
            << run.err;
        ASSERT_GT(failed, 20) << "the disk was full too soon to tell";
        for (long k = 1; k < failed; ++k) ASSERT_TRUE(std::filesystem::exists(fixture::FramePath(dir, k))) << k;
        EXPECT_FALSE(std::filesystem::exists(fixture::FramePath(dir, failed)));
        EXPECT_FALSE(std::filesystem::exists(fixture::FramePath(dir, failed + 1)));
        const auto frames = fixture::ReadFile(dir + "/frames.tsv");
        const std::string text(frames.begin(), frames.end());
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), failed);   // the header and the pictures before it
        EXPECT_NE(text.find("\n" + std::to_string(failed - 1) + "\t"), std::string::npos);
    }
}

}   // namespace
