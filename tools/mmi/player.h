// The playing half of MMI: the background process that loops one module
// through the audio device until it is told to stop, or until the show it
// plays for is gone.
#pragma once
#include <sys/types.h>

#include <string>

namespace openmpt { class module; }

// The show a player plays for: the process that ran MMI, named by the
// MMI_SHOW_PID it put in the environment, and its start time (in clock ticks
// since boot, as the kernel gives it), which tells it from a later process
// that reuses its pid. pid 0: started from a shell, plays for no one.
struct PlayerShow {
    pid_t pid = 0;
    unsigned long long start = 0;
    int pidfd = -1;   // readable once the show has ended; -1 when not watched
};

// The player's two files in the private folder: the locked record of its
// pid, and for a player of a show, "PLAYER-PID SHOW-PID SHOW-START".
constexpr const char* RECORD_FILE = "player.lock";
constexpr const char* SHOW_FILE = "player.show";

// Runs in the detached player process. Takes the player's lock on the
// record in `folder` (and writes the process id into it), writes down its
// show, writes one byte to `readyFd` once all that is done and closes it,
// then plays `music` in a loop until SIGTERM or SIGINT, or until
// `show.pidfd` says the show has ended. Ends quietly, without sound, when no
// audio device opens. Removes its files on the way out; the lock goes with
// the process. Never returns.
[[noreturn]] void RunPlayer(openmpt::module& music, const std::string& folder, const PlayerShow& show,
                            int readyFd);
