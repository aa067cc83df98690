// MMI: the music player that the show starts and stops through the command
// interpreter.
//
//   MMI FILE             check that FILE is a module we can play, start a
//                        player that loops it in the background, return 0 at once
//   MMI -MD STOP ENDMD   stop the player; returns once it has ended (0 also
//                        when none was playing)
//   MMI --help           this text
//   MMI --version        the release
//
// One player per user. A new start replaces the player that is playing; a
// FILE that cannot be played leaves everything as it was and gives status 1.
// Usage errors give status 2.
//
// Run by the show. The show puts its process id in MMI_SHOW_PID; it counts
// only while that process is an ancestor of this one. A player started for
// a show ends as soon as the show has gone, however it ended, and a stop on
// behalf of a show ends only the player that show started (or one whose show
// has ended), so a second show that took the music over keeps it when the
// first one ends; a stop from a shell ends whatever plays, as does any start.
// How the player process is kept, found and stopped on each system is told
// in tools/mmi/player_process.h and its sources.
//
// The player plays through SDL's default audio device (SDL_AUDIODRIVER and
// friends apply), which it opens itself once detached, and tells the start
// whether it could before the start returns. With no device the start says
// so in one line on standard error, "MMI: no audio device: playing silent",
// still with status 0; the player then ends quietly and the show runs silent.
#include <cstdio>
#include <functional>
#include <libopenmpt/libopenmpt.hpp>
#include <memory>
#include <string>
#include <vector>

#include "hw/os.h"
#include "hw/program_info.h"
#include "tools/mmi/player.h"
#include "tools/mmi/player_process.h"

namespace {

const std::string USAGE = std::string(
                              "usage: MMI FILE\n"
                              "       MMI -MD STOP ENDMD\n"
                              "       MMI --help | --version\n"
                              "  MMI FILE plays the module FILE in a loop in the background and returns at once;\n"
                              "  a player already playing is replaced. MMI -MD STOP ENDMD stops the player and\n"
                              "  returns once it has ended. One player per user; its record is kept in\n  ") +
                          mmi::PlayerRecordPlace() +
                          ".\n"
                          "  Run by a program that puts its pid in MMI_SHOW_PID, the player ends when that\n"
                          "  program ends, and a stop from it leaves alone a player that another started.\n";

// What the player process plays: `music`, through the audio device, until
// it is told to end.
mmi::PlayMusic Playing(std::shared_ptr<openmpt::module> music) {
    return [music](const std::function<void(bool)>& started, const std::function<void()>& waitForEnd) {
        PlayUntil(*music, started, waitForEnd);
    };
}

}   // namespace

int main(int argc, char* argv[]) {
    os::IgnoreWriteSignals();   // a closed standard output fails a write, never the player
    argv = os::Utf8Arguments(argc, argv);
    const std::vector<std::string> args(argv + 1, argv + argc);
    mmi::RunPlayerIfAsked(args, [](const std::string& path) { return Playing(LoadModule(path)); });
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        PrintUsage(stdout, USAGE.c_str(), "MMI");
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        PrintVersion();
        return 0;
    }
    const bool stop = args == std::vector<std::string>{"-MD", "STOP", "ENDMD"};
    const bool start = args.size() == 1 && !args[0].empty() && args[0][0] != '-';
    if (!stop && !start) UsageError("expects a module FILE, or -MD STOP ENDMD");
    const mmi::PlayerShow show = mmi::ShowOfThisCommand();
    std::string why;
    if (stop) {
        if (!mmi::StopPlayer(show, why)) Fail(why);
        return 0;
    }
    // Check the file before touching a player that may be playing.
    const mmi::PlayMusic play = Playing(LoadModule(args[0]));
    bool heard = false;
    if (!mmi::StartPlayer(args[0], play, show, heard, why)) Fail(why);
    if (!heard) std::fprintf(stderr, "%s: no audio device: playing silent\n", os::ProgramName());
    return 0;
}
