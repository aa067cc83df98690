// The playing half of MMI: the background process that loops one module
// through the audio device until it is told to stop.
#pragma once
#include <string>

namespace openmpt { class module; }

// Runs in the detached player process. Takes the player's lock on
// `recordPath` (and writes the process id into it), writes one byte to
// `readyFd` once the lock is held and closes it, then plays `music` in a
// loop until SIGTERM or SIGINT. Ends quietly, without sound, when no audio
// device opens. Removes the record on the way out; the lock goes with the
// process. Never returns.
[[noreturn]] void RunPlayer(openmpt::module& music, const std::string& recordPath, int readyFd);
