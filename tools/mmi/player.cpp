// The player process of MMI. It is alone in its own session, with no
// controlling terminal and its standard streams on /dev/null; the parent set
// that up. Here it takes the lock that marks it as the user's one player,
// opens the audio device and renders the module into it from SDL's audio
// callback, while the main thread sleeps in poll until a stop signal comes
// (through a signalfd) or the show it plays for ends (through its pidfd).
#include "tools/mmi/player.h"

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libopenmpt/libopenmpt.hpp>

#include "hw/module_render.h"

namespace {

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

// Takes the write lock on the record and writes our pid in it. -1 when the
// lock is held by someone else or the file cannot be used.
int TakeRecord(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_SETLK, &lock) != 0) {
        close(fd);
        return -1;
    }
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%ld\n", static_cast<long>(getpid()));
    if (ftruncate(fd, 0) != 0 || pwrite(fd, text, static_cast<std::size_t>(n), 0) != n) {
        close(fd);
        return -1;
    }
    return fd;
}

// Writes down the show this player plays for, beside the record.
bool WriteShow(const std::string& path, const PlayerShow& show) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    char text[80];
    const int n = std::snprintf(text, sizeof text, "%ld %ld %llu\n", static_cast<long>(getpid()),
                                static_cast<long>(show.pid), show.start);
    const bool written = write(fd, text, static_cast<std::size_t>(n)) == n;
    return close(fd) == 0 && written;
}

// Is `path` the file open on `fd`?
bool Names(const std::string& path, int fd) {
    struct stat held {}, named {};
    return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// Removes the player's files if they are still its own: the show file when
// it names this process, the record when the path still names the file we
// hold. The lock itself is released when the process ends.
void DropRecord(const std::string& folder, int fd) {
    const std::string showPath = folder + "/" + SHOW_FILE;
    if (std::FILE* in = std::fopen(showPath.c_str(), "re")) {
        long named = 0;
        const bool ours = std::fscanf(in, "%ld", &named) == 1 && named == static_cast<long>(getpid());
        std::fclose(in);
        if (ours) unlink(showPath.c_str());
    }
    const std::string recordPath = folder + "/" + RECORD_FILE;
    if (Names(recordPath, fd)) unlink(recordPath.c_str());
}

// Sleeps until a stop signal is pending or the show has ended.
void WaitForTheEnd(const sigset_t& stopSignals, int showFd) {
    const int signals = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (signals < 0) {   // cannot happen on a kernel we run on; the signal alone then
        int signalNumber = 0;
        while (sigwait(&stopSignals, &signalNumber) != 0) {
        }
        return;
    }
    struct pollfd ends[2] = {{signals, POLLIN, 0}, {showFd, POLLIN, 0}};
    while (poll(ends, showFd >= 0 ? 2 : 1, -1) <= 0) {
    }
    close(signals);
}

}  // namespace

void RunPlayer(openmpt::module& music, const std::string& folder, const PlayerShow& show, int readyFd) {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Blocked before SDL starts its audio thread, so that every thread
    // inherits the mask and the signals wait for sigwait below.
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGHUP, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);

    const int record = TakeRecord(folder + "/" + RECORD_FILE);
    if (record < 0) _exit(1);   // the parent sees the ready pipe close empty
    const char ready = 'R';
    const bool told =
        (show.pid == 0 || WriteShow(folder + "/" + SHOW_FILE, show)) && write(readyFd, &ready, 1) == 1;
    close(readyFd);
    if (!told) {
        DropRecord(folder, record);
        _exit(1);
    }

    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_AudioDeviceID device = 0;
    Playback playback{&music, MUSIC_RATE};
    if (SDL_Init(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec want{}, have{};
        want.freq = MUSIC_RATE;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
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
    // Without a device there is nothing to play: end at once, quietly.
    if (device != 0) {
        WaitForTheEnd(stopSignals, show.pidfd);
        SDL_CloseAudioDevice(device);
    }
    SDL_Quit();
    DropRecord(folder, record);
    _exit(0);
}
