// What MMI does differently on each system: starting the detached player
// process, its record, finding and stopping it, and tying it to the show it
// plays for. One source per system: player_process_posix.cpp,
// player_process_windows.cpp. The commands (mmi.cpp) and the playing
// (player.h) are common.
//
// What every system keeps:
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
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace openmpt { class module; }

// Where the player's record is kept, in words, for the usage text.
extern const char* const RECORD_PLACE;

// The show a command runs for: the process named by MMI_SHOW_PID, counted
// only while it is an ancestor of this one (a value left over in a shell's
// environment is ignored). pid 0: from a shell, for no show.
struct PlayerShow {
    long long pid = 0;
    unsigned long long start = 0;   // when it started, in the system's own units
    std::intptr_t watch = -1;       // what tells its end (a descriptor, a handle); -1: not watched
};

// Where the player is a new run of this program: when `args` are the
// player's own, runs it and never returns. Elsewhere returns at once.
void RunPlayerIfAsked(const std::vector<std::string>& args);

PlayerShow ShowOfThisCommand();

// Stops the user's player, when one plays and a stop sent for `sender`
// ends it; returns once it has ended. Fails (status 1) when the record's
// place cannot be used or the player does not end.
void StopPlayer(const PlayerShow& sender);

// Ends any player, starts one that loops `music` (read from `path`, which
// is already checked) for `show`, and returns once it holds its record.
void StartPlayer(const std::string& path, openmpt::module& music, const PlayerShow& show);
