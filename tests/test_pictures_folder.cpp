// Where F12's screenshot goes on Linux: the Pictures folder as the desktop
// finds it. The user-dirs.dirs format by a table of texts, then the order of
// the places the folder is taken from, with a home folder of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "hw/os.h"
#include "hw/user_dirs.h"

namespace fs = std::filesystem;

namespace {

// The first test feeds texts to userdirs::Folder, which turns one entry of a user-dirs.dirs file
// into a path, or into an empty string when no line gives a usable one. The others call
// os::PicturesFolder with HOME pointing to a temporary folder, and check the order of its sources:
// the XDG_PICTURES_DIR variable, then the user-dirs.dirs file, then an existing ~/Pictures, then
// an empty string. The environment belongs to the whole process, so the fixture saves the
// variables before changing them and restores them afterwards.
TEST(UserDirs, ReadsTheFolderAsTheDesktopWritesIt) {
    struct Case {
        const char* name;
        const char* text;
        const char* folder;   // with home "/home/u"
    };
    // A value counts only in double quotes and when it starts with a slash or with $HOME as a
    // whole word, so $HOMEWORK/p gives nothing. Backslashes are doubled for C++ here: the file
    // itself holds \"best\", which is read as "best".
    const std::vector<Case> cases = {
        {"below the home folder", "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "/home/u/Pictures"},
        {"an absolute folder", "XDG_PICTURES_DIR=\"/srv/pictures\"\n", "/srv/pictures"},
        {"the home folder itself", "XDG_PICTURES_DIR=\"$HOME\"\n", "/home/u"},
        {"the home folder with a slash", "XDG_PICTURES_DIR=\"$HOME/\"\n", "/home/u"},
        {"trailing slashes dropped", "XDG_PICTURES_DIR=\"/srv/pictures//\"\n", "/srv/pictures"},
        {"the root stays", "XDG_PICTURES_DIR=\"/\"\n", "/"},
        {"escaped quote, backslash and dollar", "XDG_PICTURES_DIR=\"$HOME/My \\\"best\\\" \\\\ \\$pics\"\n",
         "/home/u/My \"best\" \\ $pics"},
        {"a name in UTF-8", "XDG_PICTURES_DIR=\"$HOME/Imágenes\"\n", "/home/u/Imágenes"},
        {"among the other folders, with the desktop's comments",
         "# This file is written by xdg-user-dirs-update\n"
         "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
         "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n",
         "/home/u/Bilder"},
        {"spaces around the name and the sign", "  \tXDG_PICTURES_DIR = \"/p\"  # mine\n", "/p"},
        {"the last line stands", "XDG_PICTURES_DIR=\"/first\"\nXDG_PICTURES_DIR=\"/second\"\n", "/second"},
        {"no newline at the end", "XDG_PICTURES_DIR=\"/p\"", "/p"},
        {"a line of another form leaves the one before", "XDG_PICTURES_DIR=\"/p\"\nXDG_PICTURES_DIR=~/Pictures\n",
         "/p"},
        {"a commented line", "# XDG_PICTURES_DIR=\"/p\"\n", ""},
        {"another folder only", "XDG_MUSIC_DIR=\"/m\"\n", ""},
        {"a longer name", "XDG_PICTURES_DIRS=\"/p\"\n", ""},
        {"relative", "XDG_PICTURES_DIR=\"Pictures\"\n", ""},
        {"a tilde", "XDG_PICTURES_DIR=\"~/Pictures\"\n", ""},
        {"braces", "XDG_PICTURES_DIR=\"${HOME}/Pictures\"\n", ""},
        {"a longer variable", "XDG_PICTURES_DIR=\"$HOMEWORK/p\"\n", ""},
        {"no quotes", "XDG_PICTURES_DIR=$HOME/Pictures\n", ""},
        {"no closing quote", "XDG_PICTURES_DIR=\"/p\n", ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(userdirs::Folder(c.text, "XDG_PICTURES_DIR", "/home/u"), c.folder) << c.name;
    // Putting an empty home in place of $HOME would give /P, a folder in the root, so the entry
    // has to be refused.
    EXPECT_EQ(userdirs::Folder("XDG_PICTURES_DIR=\"$HOME/P\"\n", "XDG_PICTURES_DIR", ""), "")
        << "no home folder to put it under";
    EXPECT_EQ(userdirs::Folder("XDG_PICTURES_DIR=\"/p\"\n", "XDG_PICTURES_DIR", ""), "/p")
        << "an absolute one needs no home folder";
}

// The variables the lookup reads, set for one test and put back after it.
struct PicturesFolderLookup : ::testing::Test {
    fs::path home;
    // An empty optional marks a variable that was not set, which is not the same as one set to an
    // empty text; TearDown unsets the first and writes back the second.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;

    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's folder.
        home = fs::temp_directory_path() / ("pictures-home-" + std::to_string(getpid()));
        fs::remove_all(home);
        fs::create_directories(home / ".config");
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_PICTURES_DIR"}) {
            const char* value = std::getenv(name);
            // The value is copied into a string at once, because the pointer from getenv may no
            // longer hold once setenv or unsetenv is called.
            saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_PICTURES_DIR");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        fs::remove_all(home);
    }
    // Replaces what the file held before, which the lookup test relies on when it writes the same
    // file twice. The stream is a temporary, so the text is flushed and the file closed before the
    // function returns.
    static void Write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
};

// The steps build on each other and their order matters: earlier sources mostly stay in place
// while a stronger one is added, and each names a different folder, so the result shows which
// source was used.
TEST_F(PicturesFolderLookup, TakesTheFirstPlaceThatNamesOne) {
    const std::string h = home.string();
    EXPECT_EQ(os::PicturesFolder(), "") << "nothing anywhere: the current folder";

    fs::create_directories(home / "Pictures");
    EXPECT_EQ(os::PicturesFolder(), h + "/Pictures") << "~/Pictures, which exists";

    Write(home / ".config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Music\"\n");
    EXPECT_EQ(os::PicturesFolder(), h + "/Pictures") << "a user-dirs.dirs without the folder";

    // Bilder is never created, so this also shows that a folder named by the file is returned
    // without having to exist, unlike ~/Pictures.
    Write(home / ".config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    EXPECT_EQ(os::PicturesFolder(), h + "/Bilder") << "the desktop's setting, before ~/Pictures";

    Write(home / "config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Images\"\n");
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    EXPECT_EQ(os::PicturesFolder(), h + "/Images") << "the file of $XDG_CONFIG_HOME";
    // The lookup goes back to ~/.config here, not straight on to ~/Pictures, hence Bilder and not
    // Pictures.
    setenv("XDG_CONFIG_HOME", "config", 1);
    EXPECT_EQ(os::PicturesFolder(), h + "/Bilder") << "a relative XDG_CONFIG_HOME counts for none";

    setenv("XDG_PICTURES_DIR", "", 1);
    EXPECT_EQ(os::PicturesFolder(), h + "/Bilder") << "an empty XDG_PICTURES_DIR counts for none";
    setenv("XDG_PICTURES_DIR", "/srv/shots", 1);
    EXPECT_EQ(os::PicturesFolder(), "/srv/shots") << "the environment before the file";
}

// In both cases the lookup has to go on to ~/Pictures. If it ever waited on the FIFO, this test
// would hang, not report a failure.
TEST_F(PicturesFolderLookup, PassesOverAUserDirsFileThatIsNoFile) {
    fs::create_directories(home / "Pictures");
    // A FIFO with no writer would hold an ordinary open forever.
    ASSERT_EQ(mkfifo((home / ".config/user-dirs.dirs").c_str(), 0600), 0);
    EXPECT_EQ(os::PicturesFolder(), home.string() + "/Pictures");
    // The name must be free first, since create_directories cannot make a folder where a FIFO
    // stands.
    fs::remove(home / ".config/user-dirs.dirs");
    fs::create_directories(home / ".config/user-dirs.dirs");
    EXPECT_EQ(os::PicturesFolder(), home.string() + "/Pictures") << "a folder of that name";
}

}   // namespace
