// The playing half of MMI, the same on every system: the module check, and
// the audio device that SDL's audio thread fills with the looping tune while
// the player's main thread waits for its end.
#include "tools/mmi/player.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libopenmpt/libopenmpt.hpp>
#include <sstream>
#include <vector>

#include "hw/module_file.h"
#include "hw/os.h"
#include "hw/module_render.h"

void Fail(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", os::ProgramName(), message.c_str());
    std::exit(1);
}

namespace {

// The size a module of the classic 31-sample layout (tag at byte 1080)
// needs: header, patterns, sample data. 0 for files of other layouts, which
// are left to the loader alone. Players are lenient with a cut file and play
// silence where its end is missing; we refuse it instead, so that a damaged
// file shows up as one.
std::size_t ClassicModuleSize(const std::vector<char>& bytes) {
    if (bytes.size() < 1084) return 0;
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    const std::string tag(bytes.data() + 1080, 4);
    int channels = 0;
    if (tag == "M.K." || tag == "M!K!" || tag == "FLT4" || tag == "4CHN") channels = 4;
    else if (tag == "FLT8") channels = 8;
    else if (tag[0] >= '1' && tag[0] <= '9' && tag.substr(1) == "CHN") channels = tag[0] - '0';
    else if (tag[0] >= '1' && tag[0] <= '9' && tag[1] >= '0' && tag[1] <= '9' && tag.substr(2) == "CH")
        channels = 10 * (tag[0] - '0') + (tag[1] - '0');
    if (channels == 0) return 0;
    int patterns = 0;
    for (int k = 0; k < 128; ++k) patterns = std::max(patterns, byte(952 + k) + 1);
    std::size_t size = 1084 + static_cast<std::size_t>(patterns) * 64 * channels * 4;
    for (int s = 0; s < 31; ++s) size += 2u * ((byte(20 + 30 * s + 22) << 8) | byte(20 + 30 * s + 23));
    return size;
}

struct Playback {
    openmpt::module* music;
    int rate;
};

// SDL's audio thread: fill the device buffer with the next stretch of the
// tune. The module repeats for ever, so a short read only happens if the
// renderer fails; the rest is then silence.
void FillAudio(void* user, Uint8* stream, int length) {
    auto* playback = static_cast<Playback*>(user);
    auto* out = reinterpret_cast<std::int16_t*>(stream);
    const std::size_t frames = static_cast<std::size_t>(length) / (2 * sizeof(std::int16_t));
    std::size_t done = 0;
    try {
        done = playback->music->read_interleaved_stereo(playback->rate, frames, out);
    } catch (...) {
        done = 0;
    }
    if (done < frames) std::memset(out + 2 * done, 0, (frames - done) * 2 * sizeof(std::int16_t));
}

// The device's buffer, in frames. SDL's PipeWire driver asks the server for
// the whole buffer a period: 1024 frames, 21 ms at 48 kHz. Its PulseAudio
// driver asks for a quarter of it, and periods shorter than PipeWire's are
// missed on a busy machine (the music then skips): 4096 frames give it the
// same 21 ms. ALSA takes two periods of the buffer: 2048 frames, 43 ms each.
Uint16 BufferFrames(const char* driver) {
    if (driver != nullptr && std::strcmp(driver, "pipewire") == 0) return 1024;
    if (driver != nullptr && std::strcmp(driver, "pulseaudio") == 0) return 4096;
    return 2048;
}

}   // namespace

std::unique_ptr<openmpt::module> LoadModule(const std::string& path) {
    std::vector<char> bytes;
    if (const std::string why = ReadModuleFile(path, bytes); !why.empty()) Fail("cannot play " + path + ": " + why);
    std::ostringstream log;   // the loader's warnings are not for the show's console
    std::unique_ptr<openmpt::module> music;
    try {
        music = std::make_unique<openmpt::module>(bytes, log);
    } catch (const std::exception&) {
        Fail("cannot play " + path + ": not a module this player can read");
    }
    if (const std::size_t needed = ClassicModuleSize(bytes); bytes.size() < needed)
        Fail("cannot play " + path + ": truncated (" + std::to_string(bytes.size()) + " bytes of " +
             std::to_string(needed) + ")");
    if (music->get_num_orders() <= 0 || !(music->get_duration_seconds() > 0.0))
        Fail("cannot play " + path + ": the module has nothing to play");
    PrepareForPlaying(*music);
    return music;
}

void PlayUntil(openmpt::module& music, const std::function<void(bool heard)>& started,
               const std::function<void()>& waitForEnd) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The name a desktop's volume control shows for the stream, on every
    // driver (SDL's PipeWire driver would say "SDL Application").
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "MMI");
    SDL_AudioDeviceID device = 0;
    Playback playback{&music, MUSIC_RATE};
    {
        const os::StandardErrorHushed hushed;
        if (SDL_Init(SDL_INIT_AUDIO) == 0) {
            SDL_AudioSpec want{}, have{};
            want.freq = MUSIC_RATE;
            want.format = AUDIO_S16SYS;
            want.channels = 2;
            want.samples = BufferFrames(SDL_GetCurrentAudioDriver());
            want.callback = FillAudio;
            want.userdata = &playback;
            // The callback reads the rate from `playback`; set it before the
            // device starts, which is only when it is unpaused.
            device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
            if (device != 0) {
                playback.rate = have.freq;
                SDL_PauseAudioDevice(device, 0);
            }
        }
    }
    started(device != 0);
    if (device != 0) {
        waitForEnd();
        SDL_CloseAudioDevice(device);
    }
    SDL_Quit();
}
