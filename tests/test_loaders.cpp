// The four loaders on short, long and odd files, and their failure path.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "assets/loaders.h"
#include "show/testc.h"
#include "tests/capture_fixture.h"
#include "tests/fake_host.h"

namespace {

struct LoaderTest : ::testing::Test {
    std::string folder;
    void SetUp() override {
        fake::Reset();
        folder = fixture::MakeDataFolder("loaders");
    }
    std::string Path(const char* name) const { return folder + "/" + name; }
};

// Every stored byte differs from its neighbours, so an offset error shows.
std::vector<std::uint8_t> CountingPixels() {
    std::vector<std::uint8_t> pixels(64000);
    // Bytes next to each other differ by 7 or 8. k * 7 alone would repeat after 256 bytes; k / 256
    // adds one each time, so byte 256 holds 1 where byte 0 holds 0.
    for (int k = 0; k < 64000; ++k) pixels[k] = static_cast<std::uint8_t>(k * 7 + k / 256);
    return pixels;
}

TEST_F(LoaderTest, PictureFileCutAtEachBoundary) {
    const auto palette = fixture::MakePalette([](int n) {
        return std::array<int, 3>{n & 63, (n / 2) & 63, 63 - (n & 63)};
    });
    const auto pixels = CountingPixels();
    const auto whole = fixture::PictureFile(pixels, palette);
    // The lengths stand on either side of each part's end: the header ends at 54, the colour table
    // at 54 + 4 * 256 = 1078, the first row at 1078 + 320 = 1398 and the picture at 1078 + 64000 =
    // 65078. At 70000 the tail of 0xAB bytes must make no difference.
    for (long length : {0L, 53L, 54L, 55L, 1077L, 1078L, 1398L, 1399L, 65077L, 65078L, 70000L}) {
        SCOPED_TRACE(length);
        auto bytes = whole;
        bytes.resize(static_cast<std::size_t>(length), 0xAB);
        fixture::WriteFile(Path("cut.bmp"), bytes);
        unsigned char frame[FRAME_BYTES];
        unsigned char colours[PALETTE_BYTES];
        // 77 marks what the loader leaves alone. A cut file must leave the missing pixels at 77,
        // while the missing colours are overwritten with 255.
        std::memset(frame, 77, sizeof frame);
        std::memset(colours, 77, sizeof colours);
        Litbmp(Path("cut.bmp").c_str(), frame, colours);
        for (long k = 0; k < 768; ++k) {
            // Entry n's component c sits at file byte 54 + 4n + (2 - c).
            const long at = 54 + 4 * (k / 3) + (2 - k % 3);
            // Colours come down from 8 bits to 6 by dropping the low two; a missing byte gives 255
            // itself, not 255 >> 2 = 63. With length 55 only byte 54 is there, the blue of entry
            // 0, so colours[2] comes from the file and colours[0] and colours[1] are 255.
            const int expected = at < length ? whole[at] >> 2 : 255;
            ASSERT_EQ(colours[k], expected) << "component " << k;
        }
        for (long p = 0; p < 64000; ++p) {
            const int expected = 1078 + p < length ? whole[1078 + p] : 77;
            ASSERT_EQ(frame[p], expected) << "pixel " << p;
        }
        EXPECT_EQ(f, nullptr);
    }
}

TEST_F(LoaderTest, ColourEntryAndPixelOffsets) {
    std::vector<std::uint8_t> bytes = fixture::PictureFile(CountingPixels(), fixture::FondPalette());
    const std::uint8_t entry[4] = {0x10, 0x20, 0xFF, 0x7F};   // blue, green, red, dropped
    std::memcpy(&bytes[54], entry, 4);
    bytes[1078] = 0x11;
    // 1398 is 1078 + 320, the first pixel of the second stored row; it must land in frame[320], so
    // rows keep the file's order and are not turned over.
    bytes[1398] = 0x22;
    fixture::WriteFile(Path("entry.bmp"), bytes);
    unsigned char frame[FRAME_BYTES];
    unsigned char colours[PALETTE_BYTES];
    Litbmp(Path("entry.bmp").c_str(), frame, colours);
    EXPECT_EQ(colours[0], 63);
    EXPECT_EQ(colours[1], 8);
    EXPECT_EQ(colours[2], 4);
    EXPECT_EQ(frame[0], 0x11);
    EXPECT_EQ(frame[320], 0x22);
}

TEST_F(LoaderTest, SpriteReadsFirstBytesAndFillsPastTheEnd) {
    for (std::size_t length : {0u, 1u, 363u, 364u, 1000u}) {
        SCOPED_TRACE(length);
        std::vector<std::uint8_t> bytes(length);
        // The bytes stay below 200, so a 255 in the sprite can only be the filling. With length
        // 363, sprite[362] is 162 and sprite[363] is 255.
        for (std::size_t k = 0; k < length; ++k) bytes[k] = static_cast<std::uint8_t>(k % 200);
        fixture::WriteFile(Path("arrow.bmp"), bytes);
        unsigned char sprite[SPRITE_BYTES];
        Litfleche(Path("arrow.bmp").c_str(), sprite);
        for (std::size_t k = 0; k < 364; ++k) ASSERT_EQ(sprite[k], k < length ? k % 200 : 255) << k;
    }
}

TEST_F(LoaderTest, FontSkipsItsHeaderAndFillsPastTheEnd) {
    // The sheet is the 7680 bytes from offset 1399, so length 1399 gives nothing but filling, 1400
    // gives one byte of sheet (1399 * 13 % 251 = 115) and 9079 = 1399 + 7680 just fills it;
    // whatever follows is ignored.
    for (std::size_t length : {0u, 1399u, 1400u, 5000u, 9079u, 12000u}) {
        SCOPED_TRACE(length);
        std::vector<std::uint8_t> bytes(length);
        for (std::size_t k = 0; k < length; ++k) bytes[k] = static_cast<std::uint8_t>((k * 13) % 251);
        fixture::WriteFile(Path("font.bmp"), bytes);
        unsigned char sheet[FONT_BYTES];
        LitFont(Path("font.bmp").c_str(), sheet);
        for (std::size_t k = 0; k < 7680; ++k) {
            const std::size_t at = 1399 + k;
            ASSERT_EQ(sheet[k], at < length ? bytes[at] : 255) << k;
        }
    }
}

TEST_F(LoaderTest, TextKeepsWhatItReadAndTheRestAsItWas) {
    for (std::size_t length : {0u, 10u, 6697u, 6698u, 9000u}) {
        SCOPED_TRACE(length);
        std::vector<std::uint8_t> bytes(length);
        // The bytes run from 0x20 to 0x79 and are never 0, so a 0 in Texte shows a place the
        // loader did not touch: unlike the sprite and the font, a short text gets no filling.
        for (std::size_t k = 0; k < length; ++k) bytes[k] = static_cast<std::uint8_t>(0x20 + k % 90);
        fixture::WriteFile(Path("text.txt"), bytes);
        // Texte outlives each round, so without this the bytes of the length before could pass for
        // newly read ones.
        std::memset(Texte, 0, sizeof Texte);
        Littexte(Path("text.txt").c_str());
        for (std::size_t k = 0; k < 6698; ++k) ASSERT_EQ(Texte[k], k < length ? bytes[k] : 0) << k;
    }
}

// The failure path: text mode, the message, the music stopped when it was started, status 1.
TEST_F(LoaderTest, MissingFileEndsTheProgram) {
    const std::string missing = Path("absent.bmp");
    const std::vector<std::function<void()>> loads = {
        [&] { Litbmp(missing.c_str(), pbuf1, pal2); },
        [&] { Litfleche(missing.c_str(), Flc); },
        [&] { LitFont(missing.c_str(), Font); },
        [&] { Littexte(missing.c_str()); },
    };
    for (bool started : {false, true}) {
        for (std::size_t k = 0; k < loads.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "loader " << k << (started ? " with music" : ""));
            fake::Reset();
            MusicStarted = started;
            testing::internal::CaptureStdout();
            // The fake host throws ProgramEnded in place of ending the process. If a load returns
            // instead, -1 stays and fails the check on status 1.
            int status = -1;
            try {
                loads[k]();
            } catch (const fake::ProgramEnded& end) {
                status = end.status;
            }
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "Erreur fichier.\n");
            EXPECT_EQ(status, 1);
            EXPECT_EQ(fake::modes, std::vector<int>{0x03});
            if (started) EXPECT_EQ(fake::commands, std::vector<std::string>{"MMI -MD STOP ENDMD"});
            else EXPECT_TRUE(fake::commands.empty());
        }
    }
    // MusicStarted is a global, put back so that later tests in the process do not start with it
    // set.
    MusicStarted = false;
}

// What stands in place of a data file, made at path.
struct Kind {
    const char* name;
    // The path must be free when this is called, since mkfifo and the link calls fail on a name in
    // use. It returns nothing because ASSERT_EQ can only stand in a function that returns void.
    std::function<void(const std::string& path)> make;
    const char* reason;   // as standard error gives it
};

const std::vector<Kind>& NotRegularKinds() {
    static const std::vector<Kind> kinds = {
        {"missing", [](const std::string&) {}, "No such file or directory"},
        {"FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         "not a regular file but a FIFO"},
        {"folder", [](const std::string& path) { std::filesystem::create_directory(path); },
         "not a regular file but a directory"},
        {"device", [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); },
         "not a regular file but a character device"},
        {"dangling symbolic link",
         [](const std::string& path) { std::filesystem::create_symlink(path + ".gone", path); },
         "a symbolic link to a file that does not exist"},
        {"symbolic link to a FIFO",
         [](const std::string& path) {
             ASSERT_EQ(mkfifo((path + ".fifo").c_str(), 0600), 0);
             std::filesystem::create_symlink(path + ".fifo", path);
         },
         "not a regular file but a FIFO"},
    };
    return kinds;
}

// Releases an open that waits on a FIFO with no writer, by opening its
// writing end, if the load has not returned within five seconds.
struct FifoRelease {
    std::string path;
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool released = false;
    std::thread watcher;
    explicit FifoRelease(std::string fifo) : path(std::move(fifo)) {
        watcher = std::thread([this] {
            std::unique_lock<std::mutex> held(lock);
            // The test on finished also covers a Finish that comes before this wait begins, so no
            // notice is lost.
            if (done.wait_for(held, std::chrono::seconds(5), [this] { return finished; })) return;
            released = true;
            // O_NONBLOCK makes this open return at once, with an error when no reader has the FIFO
            // open; when a reader is waiting, it succeeds and lets that reader go. An empty path
            // just fails.
            const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
        });
    }
    // Has to be called exactly once: a thread still joinable at destruction ends the process, and
    // a second join throws. True means the load had not returned after five seconds.
    bool Finish() {
        {
            std::lock_guard<std::mutex> held(lock);
            finished = true;
        }
        done.notify_all();
        watcher.join();
        return released;
    }
};

// A data file that is not a regular file, after symbolic links, counts as one
// that cannot be opened; the open never waits.
TEST_F(LoaderTest, FileThatIsNotRegularEndsTheProgram) {
    const std::vector<std::function<void(const char*)>> loads = {
        [](const char* name) { Litbmp(name, pbuf1, pal2); },
        [](const char* name) { Litfleche(name, Flc); },
        [](const char* name) { LitFont(name, Font); },
        [](const char* name) { Littexte(name); },
    };
    // The message gives the folder with symbolic links resolved, so a temporary folder reached
    // through a link still matches.
    const std::string real = std::filesystem::canonical(folder).string();
    for (const auto& kind : NotRegularKinds()) {
        for (std::size_t k = 0; k < loads.size(); ++k) {
            SCOPED_TRACE(testing::Message() << kind.name << ", loader " << k);
            fake::Reset();
            MusicStarted = true;
            const std::string name = "odd" + std::to_string(k) + ".bmp";
            const std::string path = Path(name.c_str());
            // The names odd0.bmp to odd3.bmp come back for each kind. remove_all takes away a link
            // itself and not its target, so /dev/zero is left alone.
            std::filesystem::remove_all(path);
            std::filesystem::remove_all(path + ".fifo");
            kind.make(path);
            struct stat info;
            // stat follows links, so a link to a FIFO gets the release too; a missing file or a
            // dangling link makes stat fail and leaves the path empty.
            FifoRelease release(stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode) ? path : "");
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            int status = -1;
            try {
                loads[k](path.c_str());
            } catch (const fake::ProgramEnded& end) {
                status = end.status;
            }
            EXPECT_FALSE(release.Finish()) << "the open waited for a writer";
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "Erreur fichier.\n");
            EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(program_invocation_short_name) +
                                                                  ": cannot open " + name + " in " + real + ": " +
                                                                  kind.reason + "\n");
            EXPECT_EQ(status, 1);
            EXPECT_EQ(fake::modes, std::vector<int>{0x03});
            EXPECT_EQ(fake::commands, std::vector<std::string>{"MMI -MD STOP ENDMD"});
            EXPECT_EQ(f, nullptr);
        }
    }
    MusicStarted = false;
}

// A symbolic link to a regular file is that file.
TEST_F(LoaderTest, SymbolicLinkToARegularFileLoads) {
    std::vector<std::uint8_t> bytes(364);
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<std::uint8_t>(k * 3);
    fixture::WriteFile(Path("target.bmp"), bytes);
    // A relative link is resolved from the folder that holds it, not from the current one.
    std::filesystem::create_symlink("target.bmp", Path("link.bmp"));
    unsigned char sprite[SPRITE_BYTES];
    Litfleche(Path("link.bmp").c_str(), sprite);
    for (std::size_t k = 0; k < 364; ++k) ASSERT_EQ(sprite[k], bytes[k]) << k;
    EXPECT_EQ(f, nullptr);
}

// The message names the file in the folder it was looked for in, relative
// names included.
TEST_F(LoaderTest, MessageNamesTheFolderOfARelativeName) {
    // The current folder belongs to the whole process, so it is restored at the end.
    const std::string before = std::filesystem::current_path().string();
    std::filesystem::create_directory(Path("sub"));
    std::filesystem::current_path(folder);
    const std::string real = std::filesystem::current_path().string();
    for (const char* name : {"absent.txt", "sub/absent.txt"}) {
        SCOPED_TRACE(name);
        fake::Reset();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        try {
            Littexte(name);
        } catch (const fake::ProgramEnded&) {
        }
        testing::internal::GetCapturedStdout();
        // A folder within the name moves to the folder part of the message: sub/absent.txt is
        // reported as absent.txt in the sub folder.
        const std::string in = std::strchr(name, '/') != nullptr ? real + "/sub" : real;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(program_invocation_short_name) +
                                                              ": cannot open absent.txt in " + in +
                                                              ": No such file or directory\n");
    }
    std::filesystem::current_path(before);
}

// The whole show through intro-capture: each kind in place of a data file
// ends it at that load, with the message and the music stopped.
TEST(LoaderCapture, FileThatIsNotRegularEndsTheShow) {
    for (const auto& kind : NotRegularKinds()) {
        for (const char* file : {"fond.bmp", "fclairl.bmp", "font-4.bmp", "tb0.bmp"}) {
            SCOPED_TRACE(testing::Message() << kind.name << " as " << file);
            const auto folder = fixture::MakeDataFolder("not-regular");
            const std::string path = folder + "/" + file;
            // make needs the name free, and for the missing kind this removal is the whole change.
            std::filesystem::remove(path);
            kind.make(path);
            const auto run = fixture::RunCapture(folder, "", "--frames 1000");
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.out, "Erreur fichier.\n");
            EXPECT_EQ(run.err, std::string("intro-capture: cannot open ") + file + " in " +
                                   std::filesystem::canonical(folder).string() + ": " + kind.reason + "\n");
            // All four files are loaded before the first picture is written, so a failed load
            // leaves no frames.
            EXPECT_TRUE(run.frames.empty());
            // In all four cases the module's command has already gone out when the load fails, so
            // the stop has to follow it.
            EXPECT_EQ(run.commands, (std::vector<std::string>{"MMI saturne.MOD", "MMI -MD STOP ENDMD"}));
        }
    }
}

}   // namespace
