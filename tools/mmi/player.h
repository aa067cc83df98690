// What MMI does the same way on every system: refusing, with a message, a
// file it cannot play; loading a module for looping; and playing it through
// SDL's default audio device until told to stop. How the player process is
// started, found, stopped and tied to its show differs between systems and
// sits behind tools/mmi/player_process.h.
#pragma once
#include <functional>
#include <memory>
#include <string>

namespace openmpt {
class module;
}

// "MMI: MESSAGE" on standard error, then exit status 1.
[[noreturn]] void Fail(const std::string& message);

// The module at `path`, checked and set up to loop (hw/module_render.h).
// Fails (status 1, "MMI: cannot play PATH: WHY") for a file that is not a
// regular file of a module's size, not a module, cut short, or empty of song.
std::unique_ptr<openmpt::module> LoadModule(const std::string& path);

// Plays `music` through SDL's default audio device (SDL_AUDIODRIVER and
// friends apply): opens and starts the device, calls `started(true)`, then
// `waitForEnd`, which returns when the player is to stop, and closes the
// device. With no device there is nothing to play: calls `started(false)`
// and returns without waiting. Runs in the player process itself, so that
// the audio library is never started in a process that then forks (a sound
// server's client library refuses to work in such a child). The library's
// own complaints (ALSA's about a missing card) are kept off standard error.
void PlayUntil(openmpt::module& music, const std::function<void(bool heard)>& started,
               const std::function<void()>& waitForEnd);
