// The one writer of files (hw/output_file.h): whole or not at all, nothing
// destroyed, every failure named with the system's reason.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "hw/os.h"
#include "hw/output_file.h"
#include "tests/capture_fixture.h"

namespace fs = std::filesystem;

namespace {

// A fresh, empty folder for one test.
std::string Folder(const std::string& name) {
    const fs::path folder = fs::temp_directory_path() / ("output-file-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string();
}

// The names in a folder, to tell that no temporary was left behind.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

const std::vector<std::uint8_t> OLD = {'o', 'l', 'd', '\n'};

// Flushed to the disk or to the system only (a new file then without a name
// until it is whole, where the system allows): the same file either way.
TEST(OutputFile, WritesAWholeFileAndLeavesNothingElse) {
    for (const OutputFile::Flush flush : {OutputFile::Flush::TO_DISK, OutputFile::Flush::TO_SYSTEM}) {
        SCOPED_TRACE(flush == OutputFile::Flush::TO_DISK ? "to the disk" : "to the system");
        const std::string folder = Folder("whole");
        const std::string path = folder + "/a.tsv";
        OutputFile out;
        std::string error;
        ASSERT_TRUE(out.Open(path, error, flush)) << error;
        EXPECT_FALSE(fs::exists(path)) << "the destination appears only once the file is whole";
        EXPECT_TRUE(out.Print("present\t%s\n", "retraces"));
        EXPECT_TRUE(out.Write("1\t2\n", 4));
        ASSERT_TRUE(out.Commit(error)) << error;
        EXPECT_EQ(fixture::ReadText(path), "present\tretraces\n1\t2\n");
        EXPECT_EQ(Entries(folder), std::vector<std::string>{"a.tsv"});
        // A file that took the name meanwhile is not replaced by a new one.
        ASSERT_TRUE(out.Open(folder + "/b.tsv", error, flush)) << error;
        out.Write("new", 3);
        fixture::WriteFile(folder + "/b.tsv", OLD);
        EXPECT_FALSE(out.Commit(error));
        EXPECT_EQ(fixture::ReadFile(folder + "/b.tsv"), OLD);
        EXPECT_EQ(Entries(folder).size(), 2u);
        fs::remove_all(folder);
    }
}

TEST(OutputFile, ReplacesAnExistingFileOnlyOnCommit) {
    const std::string folder = Folder("replace");
    const std::string path = folder + "/b.bmp";
    fixture::WriteFile(path, OLD);
    {
        OutputFile abandoned;
        std::string error;
        ASSERT_TRUE(abandoned.Open(path, error)) << error;
        abandoned.Write("new", 3);
    }   // never committed: dropped
    EXPECT_EQ(fixture::ReadFile(path), OLD);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"b.bmp"});

    std::string error;
    ASSERT_TRUE(WriteWholeFile(path, std::vector<unsigned char>{'n', 'e', 'w'}, error)) << error;
    EXPECT_EQ(fixture::ReadText(path), "new");
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"b.bmp"});
    fs::remove_all(folder);
}

// Destinations that are not files: each refused with what it is, and kept.
TEST(OutputFile, RefusesAndKeepsWhatIsNotAFile) {
    struct Case {
        const char* what;
        std::function<bool(const std::string&)> make;   // false: cannot be made here
        const char* kind;
        bool (*stillThere)(const fs::file_status&);
    };
    const Case cases[] = {
        {"folder", [](const std::string& p) { return fs::create_directory(p); }, "a directory",
         [](const fs::file_status& s) { return fs::is_directory(s); }},
        {"FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }, "a FIFO",
         [](const fs::file_status& s) { return fs::is_fifo(s); }},
        {"socket",
         [](const std::string& p) {
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             if (p.size() >= sizeof address.sun_path) return false;
             std::strcpy(address.sun_path, p.c_str());
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             close(fd);
             return bound;
         },
         "a socket", [](const fs::file_status& s) { return fs::is_socket(s); }},
        // A device node of the test's own (the one /dev/null is), only where
        // the test may make one.
        {"device",
         [](const std::string& p) { return geteuid() == 0 && mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
         "a character device", [](const fs::file_status& s) { return fs::is_character_file(s); }},
    };
    const std::string folder = Folder("refused");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder + "/" + c.what;
        if (!c.make(path)) continue;
        std::string error;
        OutputFile out;
        EXPECT_FALSE(out.Open(path, error));
        EXPECT_EQ(error, "cannot write " + path + ": not a regular file but " + c.kind);
        EXPECT_FALSE(WriteWholeFile(path, OLD.data(), OLD.size(), error));
        EXPECT_TRUE(c.stillThere(fs::symlink_status(path)));
        fs::remove(path);
    }
    EXPECT_TRUE(Entries(folder).empty());
    fs::remove_all(folder);
}

// A write the system refuses part way (a file-size limit, as a full disk
// would): named with the system's reason, the old file intact, no temporary.
TEST(OutputFile, AFailedWriteKeepsTheOldFile) {
    const std::string folder = Folder("full");
    const std::string path = folder + "/c.wav";
    fixture::WriteFile(path, OLD);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    small.rlim_cur = 4096;
    const auto oldSignal = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::vector<unsigned char> big(100000, 7);
    std::string error;
    const bool written = WriteWholeFile(path, big, error);
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, oldSignal);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, "cannot write " + path + ": " + std::strerror(EFBIG));
    EXPECT_EQ(fixture::ReadFile(path), OLD);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"c.wav"});
    fs::remove_all(folder);
}

// A file that must be new is refused over anything at its name, and never
// replaces what took the name while it was written.
TEST(OutputFile, ANewFileOnlyReplacesNothing) {
    const std::string folder = Folder("new-only");
    const std::string path = folder + "/000001.png";
    fixture::WriteFile(path, OLD);
    std::string error;
    EXPECT_FALSE(WriteWholeFile(path, "new", 3, error, OutputFile::Flush::TO_SYSTEM, OutputFile::Existing::REFUSED));
    EXPECT_EQ(error, "cannot write " + path + ": " + std::strerror(EEXIST));
    EXPECT_EQ(fixture::ReadFile(path), OLD);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"000001.png"});
    fs::remove_all(folder);
}

// A temporary's name stays within the limit on a name, cut at a character's
// start, and only names of that form are read back as temporaries.
TEST(OutputFile, TemporaryNamesFitTheLimitAndReadBack) {
    EXPECT_EQ(os::TemporaryName("frames.tsv", 42, 7), ".frames.tsv.tmp-42-7");
    EXPECT_EQ(os::NameOfTemporary(".frames.tsv.tmp-42-7"), "frames.tsv");
    const std::string longName = std::string(240, 'a') + "\xc3\xa9.wav";   // 246 bytes, an "é" near the end
    const std::string cut = os::TemporaryName(longName, 12345, 99);   // room for 241 bytes of it: the "é" cut whole
    EXPECT_LE(cut.size(), 255u);
    EXPECT_EQ(cut, "." + std::string(240, 'a') + ".tmp-12345-99");
    EXPECT_LE(os::TemporaryName(longName, 1, 1, 143).size(), 143u);
    for (const char* notOne :
         {".frames.tsv.tmp-backup", ".frames.tsv.tmp-1-", ".x.tmp--2", "frames.tsv.tmp-1-2", ".tmp-1-2"})
        EXPECT_EQ(os::NameOfTemporary(notOne), "") << notOne;
}

TEST(OutputFile, AMissingFolderIsNamed) {
    std::string error;
    EXPECT_FALSE(WriteWholeFile("/nonexistent-folder/x.png", OLD.data(), OLD.size(), error));
    EXPECT_EQ(error, std::string("cannot write /nonexistent-folder/x.png: ") + std::strerror(ENOENT));
    OutputFile never;
    EXPECT_FALSE(never.Write("x", 1));
    EXPECT_FALSE(never.Commit(error));
}

}   // namespace
