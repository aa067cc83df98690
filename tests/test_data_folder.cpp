// The folder the window's show runs in: the current one when it holds any of
// the show's files, else the files beside the program, else the installed
// share/saturne folder; and the real program started from elsewhere.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "hw/data_folder.h"
#include "tests/capture_fixture.h"

namespace fs = std::filesystem;

namespace {

struct DataFolder : ::testing::Test {
    fs::path root;
    void SetUp() override {
        root = fs::path(fixture::MakeDataFolder("data-folder")).parent_path() / "data-folder-tree";
        fs::remove_all(root);
        for (const char* part : {"here", "prefix/lib/saturne", "prefix/share/saturne", "stage"})
            fs::create_directories(root / part);
    }
    void TearDown() override { fs::remove_all(root); }
    static void Touch(const fs::path& path) { std::ofstream(path) << "x"; }
};

TEST_F(DataFolder, ChoosesTheFirstFolderThatHoldsTheFiles) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;   // given root
        const char* program;                         // the program's folder, below root
        const char* chosen;                          // below root; "" to stay
    };
    const std::vector<Case> cases = {
        {"nothing anywhere: stay", [](const fs::path&) {}, "stage", ""},
        {"files beside the program", [](const fs::path& r) { Touch(r / "stage/fond.bmp"); }, "stage", "stage"},
        {"installed files", [](const fs::path& r) { Touch(r / "prefix/share/saturne/tb0.bmp"); }, "prefix/lib/saturne",
         "prefix/share/saturne"},
        {"one file of the user's own wins",
         [](const fs::path& r) {
             Touch(r / "here/debut.bmp");
             Touch(r / "prefix/share/saturne/debut.bmp");
         },
         "prefix/lib/saturne", ""},
        {"the module alone marks the show's folder",
         [](const fs::path& r) {
             Touch(r / "here/saturne.MOD");
             Touch(r / "stage/fond.bmp");
         },
         "stage", ""},
        {"a FIFO in place of a file still marks it",
         [](const fs::path& r) {
             ASSERT_EQ(mkfifo((r / "here/fond.bmp").c_str(), 0600), 0);
             Touch(r / "stage/fond.bmp");
         },
         "stage", ""},
        {"a dangling link in place of a file still marks it",
         [](const fs::path& r) {
             fs::create_symlink(r / "gone", r / "here/anglais.txt");
             Touch(r / "stage/fond.bmp");
         },
         "stage", ""},
        {"other files are not the show's",
         [](const fs::path& r) {
             Touch(r / "here/notes.txt");
             Touch(r / "here/FOND.BMP");
             Touch(r / "stage/font-4.bmp");
         },
         "stage", "stage"},
        {"beside the program before the installed folder",
         [](const fs::path& r) {
             Touch(r / "prefix/lib/saturne/francais.txt");
             Touch(r / "prefix/share/saturne/francais.txt");
         },
         "prefix/lib/saturne", "prefix/lib/saturne"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.make(root);
        const std::string chosen = ChooseDataFolder((root / "here").string(), (root / c.program).string());
        EXPECT_EQ(chosen, c.chosen[0] == '\0' ? std::string() : (root / c.chosen).string());
    }
    EXPECT_EQ(ChooseDataFolder((root / "here").string(), ""), "");
}

// The list is the set of files the build generates and stages (the build's
// own list, SHOW_DATA_NAMES), no more and no less. Other files in the stage,
// such as a key script a user wrote there, are none of its business.
TEST(DataFolderNames, AreTheStagedDataFiles) {
    std::set<std::string> generated;
    std::istringstream names(SHOW_DATA_NAMES);
    for (std::string name; std::getline(names, name, ',');) {
        generated.insert(name);
        EXPECT_TRUE(fs::is_regular_file(fs::path(STAGE_DIR) / name)) << name << " is not staged";
    }
    const std::set<std::string> listed(SHOW_DATA_FILES, SHOW_DATA_FILES + SHOW_DATA_FILE_COUNT);
    EXPECT_EQ(listed, generated);
    EXPECT_EQ(listed.size(), static_cast<std::size_t>(SHOW_DATA_FILE_COUNT));
}

// The window's program itself, copied into an installed layout and started
// from another folder. A FIFO in place of the background picture ends it at
// the first load, before any window: the message then names the folder it
// ran in, which is the one it chose.
TEST_F(DataFolder, TheProgramRunsInTheFolderItChose) {
    fs::copy_file(INTRO_PROGRAM, root / "prefix/lib/saturne/intro");
    const fs::path share = root / "prefix/share/saturne";
    ASSERT_EQ(mkfifo((share / "fond.bmp").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::function<void()> make;
        fs::path folder;   // where the message says fond.bmp was looked for
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"from an empty folder: the installed files", [] {}, share, "not a regular file but a FIFO"},
        {"from a folder of one's own", [&] { Touch(root / "here/tb5.bmp"); }, root / "here",
         "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        const std::string command = "cd '" + (root / "here").string() + "' && timeout -k 5 60 '" +
                                    (root / "prefix/lib/saturne/intro").string() + "' x >'" + (root / "out").string() +
                                    "' 2>'" + (root / "err").string() + "' </dev/null";
        const int raw = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), 1);
        EXPECT_EQ(fixture::ReadText(root / "out"), "Erreur fichier.\n");
        EXPECT_EQ(fixture::ReadText(root / "err"),
                  "intro: cannot open fond.bmp in " + fs::canonical(c.folder).string() + ": " + c.reason + "\n");
    }
}

// The capture finds the show's files as the window's show does: a copy of
// it beside a staged set of data files, started from an empty folder, reads
// them from beside itself and writes what it is asked for where it was
// started; --data names another folder.
TEST_F(DataFolder, TheCaptureFindsTheFilesAndWritesWhereItWasStarted) {
    for (int k = 0; k < SHOW_DATA_FILE_COUNT; ++k)
        fs::copy_file(fs::path(STAGE_DIR) / SHOW_DATA_FILES[k], root / "stage" / SHOW_DATA_FILES[k]);
    fs::copy_file(INTRO_CAPTURE, root / "stage/intro-capture");
    const auto capture = [&](const std::string& options) {
        const std::string command = "cd '" + (root / "here").string() + "' && timeout -k 5 60 '" +
                                    (root / "stage/intro-capture").string() + "' --frames 3 " + options + " >'" +
                                    (root / "out").string() + "' 2>'" + (root / "err").string() + "' </dev/null";
        const int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    ASSERT_EQ(capture("--out shots --wav music.wav"), 0) << fixture::ReadText(root / "err");
    EXPECT_EQ(fixture::ReadText(root / "err"), "");
    const std::string reference = fixture::MakeDataFolder("data-folder-reference");
    const std::string command = "cd '" + std::string(STAGE_DIR) + "' && ./intro-capture --frames 3 --out '" +
                                reference + "/shots' --wav '" + reference + "/music.wav' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char* file :
         {"shots/000001.png", "shots/000003.png", "shots/frames.tsv", "shots/commands.txt", "music.wav"})
        EXPECT_EQ(fixture::ReadFile((root / "here" / file).string()), fixture::ReadFile(reference + "/" + file))
            << file;

    // --data: the folder named, and only it.
    EXPECT_EQ(capture("--out other --data '" + (root / "prefix").string() + "' -- x"), 1);
    EXPECT_EQ(fixture::ReadText(root / "err"), "intro-capture: cannot open fond.bmp in " +
                                                   fs::canonical(root / "prefix").string() +
                                                   ": No such file or directory\n");
    EXPECT_EQ(capture("--out other --data '" + (root / "none").string() + "' -- x"), 2);
    EXPECT_EQ(fixture::ReadText(root / "err"), "intro-capture: cannot use --data " + (root / "none").string() +
                                                   ": No such file or directory\nTry 'intro-capture --help' for more "
                                                   "information.\n");
}

}   // namespace
