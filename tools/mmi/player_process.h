// MMI's player process: the detached player, its record, finding and
// stopping it, and tying it to the show it plays for. One source per system
// (player_process_linux.cpp, player_process_windows.cpp), linked by MMI and
// its tests alone. What MMI plays and how is its own (PlayMusic); what every
// system keeps is this:
//   - one player per user (per session on Windows); a start ends the one
//     that plays, and the new player holds its record before the start
//     returns; starts and stops of the same user never interleave;
//   - a stop returns once the player has ended; a player that does not end
//     when asked is ended by force;
//   - the player of a show ends as soon as the show has gone, however it
//     ended, and a stop on behalf of a show ends only the player that show
//     started (or one whose show has gone); a stop from a shell ends any;
//   - a show is known by its process id and its start time, so that a later
//     process with the same id is not taken for it;
//   - the player has no console, no terminal, no window and none of the
//     caller's open files, and works in a folder of the system's (the root,
//     the system folder), so that it holds no folder of the user's.
//
//   PlayerRecordPlace()  where the player's record is kept, in words
//   RunPlayerIfAsked(args, load)  where the player is a new run of the
//                        program (Windows): when `args` are the player's
//                        own, gets its music from load(PATH) before anything
//                        else, runs the player and never returns. Elsewhere,
//                        and for any other arguments, returns at once
//   ShowOfThisCommand()  the show a command runs for: the process named by
//                        MMI_SHOW_PID, counted only while it is an ancestor
//                        of this one (a value left over in a shell's
//                        environment is ignored); pid 0 for none
//   StopPlayer(sender, why)  stops the user's player, when one plays and a
//                        stop sent for `sender` ends it; returns once it has
//                        ended. false, with why, when the record's place
//                        cannot be used or the player does not end
//   StartPlayer(path, play, show, heard, why)  ends any player, starts one
//                        that plays `play` (the music of `path`, already
//                        checked) for `show`, and returns once it holds its
//                        record and has tried its audio device; `heard` then
//                        tells whether the device opened. false, with why,
//                        when it cannot. Linux runs `play` in a forked
//                        player; Windows starts the program again, which
//                        loads `path` through RunPlayerIfAsked. Either way
//                        the audio device is opened by the player alone
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mmi {

struct PlayerShow {
    long long pid = 0;              // 0: from a shell, for no show
    unsigned long long start = 0;   // when it started, in the system's own units
    std::intptr_t watch = -1;       // what tells its end (a descriptor, a handle); -1: not watched
};
// Opens the sound and calls started(whether it is heard); when it is,
// plays the music until waitForEnd() returns, then lets go of the sound.
using PlayMusic =
    std::function<void(const std::function<void(bool heard)>& started, const std::function<void()>& waitForEnd)>;
using LoadMusic = std::function<PlayMusic(const std::string& path)>;

const char* PlayerRecordPlace();
void RunPlayerIfAsked(const std::vector<std::string>& args, const LoadMusic& load);
PlayerShow ShowOfThisCommand();
bool StopPlayer(const PlayerShow& sender, std::string& why);
bool StartPlayer(const std::string& path, const PlayMusic& play, const PlayerShow& show, bool& heard, std::string& why);

}   // namespace mmi
