// `intro` where no window can be opened: the reason the X display could
// not be opened, not only that there is none.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "tests/capture_fixture.h"

namespace {

namespace fs = std::filesystem;

// A display number no X server listens on, by socket file or abstract name.
int FreeDisplayNumber() {
    const std::string sockets = fixture::ReadText("/proc/net/unix");
    for (int n = 737;; ++n) {
        const std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
        if (!fs::exists(name) && sockets.find(name + "\n") == std::string::npos) return n;
    }
}

TEST(WindowlessStart, SaysWhyTheXDisplayCouldNotBeOpened) {
    const int free = FreeDisplayNumber();
    struct Case {
        std::string display;   // empty: DISPLAY unset
        std::string message;
    };
    const Case cases[] = {
        {":" + std::to_string(free),
         "intro: cannot open a window: cannot open X display \":" + std::to_string(free) + "\": Connection refused\n"},
        {"", "intro: cannot open a window: DISPLAY is not set\n"},
    };
    const std::string err = (fs::temp_directory_path() / ("windowless_" + std::to_string(getpid()))).string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display.empty() ? "DISPLAY unset" : "DISPLAY=" + c.display);
        const std::string display = c.display.empty() ? "-u DISPLAY" : "DISPLAY='" + c.display + "'";
        // No leak check in a sanitizer build: the system's display libraries
        // keep allocations to the end.
        const std::string command = std::string("cd '") + STAGE_DIR +
                                    "' && env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY " + display +
                                    " XDG_RUNTIME_DIR=/nonexistent " +
                                    "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" timeout 20 '" +
                                    INTRO_PROGRAM + "' x >/dev/null 2>'" + err + "' </dev/null";
        const int raw = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), 1);
        const std::string text = fixture::ReadText(err);
        // Only our own line counts: other libraries may warn around it.
        const std::size_t at = text.find("intro: ");
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_EQ(text.substr(at, text.find('\n', at) + 1 - at), c.message) << text;
    }
    fs::remove(err);
}

}   // namespace
