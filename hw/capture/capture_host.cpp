// The headless host behind intro-capture (and the benchmarks).
//
//   Runs on     anything the show builds for: no device, no waiting in real time
//   Lacks       a screen, a keyboard and a command interpreter: the pictures go to
//               its sinks (hw/capture/capture_sink.h), the keys come from a script
//               (hw/key_script.h), command lines are written down, and the music
//               is rendered into the sound track (hw/capture/capture_wav.h)
//   Depends on  hw/os.h, hw/output_file.h, hw/retrace_clock.h, the module library
//               when sound is asked for (hw/capture/capture_sound.h), show/show.h
//   Proven by   tests/test_capture.cpp, test_capture_sound.cpp, test_golden.cpp,
//               tests/output_faults.sh, and every host's trace replayed through it
#include "hw/capture/capture_host.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <sstream>

#include "hw/capture/capture_sink.h"
#include "hw/capture/capture_sound.h"
#include "hw/capture/capture_wav.h"
#include "hw/capture/capture_writer.h"
#include "hw/module_file.h"
#include "hw/module_settings.h"
#include "hw/os.h"
#include "hw/output_file.h"
#include "hw/retrace_clock.h"
#include "hw/testa.h"
#include "show/show.h"

namespace {

CaptureConfig config;
unsigned char screen[FRAME_BYTES];                 // what the screen shows now
unsigned char colourTable[PALETTE_BYTES];          // six-bit components as loaded
long presents;                                     // presents completed
long retraces;                                     // retrace waits completed
long picturesQueued;                               // pictures handed to the sinks
std::vector<std::unique_ptr<CaptureSink>> sinks;   // where the pictures go
PictureWriter pictureWriter;                       // hands them to the sinks in order
OutputFile commands;                               // commands.txt, when there is a folder

// The sound track, rendered when the WAV or a sink wants it.
bool soundWanted;
bool soundStarted;       // the start command has come
WavTrack wav;            // open from the start command on, with --wav
bool wavRefused;         // it could not be opened: its path is left as it was
ModuleTrack* music;      // null: silence
long musicStart;         // retrace count at the start command
long long soundFrames;   // stereo frames rendered

[[noreturn]] void FinishCapture(int status, std::string message);

void StopTrack() {
    CloseModuleTrack(music);
    music = nullptr;
}

// Frames of sound from the start command to retrace `retrace`.
long long SoundFrames(long retrace) { return RetraceStartFrame(retrace - musicStart, MUSIC_RATE); }

// Renders the sound track up to retrace `retrace`, for the WAV and the
// sinks; "" or the first failure.
std::string RenderSoundTo(long retrace) {
    if (!soundStarted) return "";
    std::int16_t block[2 * 4096];
    const long long target = SoundFrames(retrace);
    while (soundFrames < target) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<long long>(target - soundFrames, 4096));
        std::size_t got = music ? RenderModuleTrack(music, wanted, block) : 0;
        std::memset(block + 2 * got, 0, (wanted - got) * 2 * sizeof(std::int16_t));
        if (wav.IsOpen() && !wav.Append(block, wanted)) return wav.Failure();
        if (std::string failed = pictureWriter.PassSound(block, wanted); !failed.empty()) return failed;
        soundFrames += static_cast<long long>(wanted);
    }
    return "";
}

// Renders up to the retrace now; the first failure ends the run.
void KeepSoundUp() {
    if (std::string failed = RenderSoundTo(retraces); !failed.empty()) FinishCapture(2, failed);
}

// The start command: the module from the current folder, on from now.
void StartMusic(const std::string& file) {
    if (!soundWanted) return;
    if (!soundStarted) {
        std::string error;
        if (!config.wavPath.empty() && !wav.Open(config.wavPath, error)) {
            wavRefused = true;
            FinishCapture(2, error);
        }
        soundStarted = true;
        musicStart = retraces;
        if (std::string failed = pictureWriter.PassSoundStart(retraces); !failed.empty()) FinishCapture(2, failed);
    }
    KeepSoundUp();
    StopTrack();
    // Only a regular file, never a FIFO or a device, and no more than any
    // four-channel module can hold.
    std::vector<char> bytes;
    std::string why = ReadModuleFile(file, bytes);
    if (why.empty() && bytes.empty()) why = "not a module";
    if (why.empty()) music = OpenModuleTrack(bytes, why);
    if (music == nullptr)
        std::fprintf(stderr, "%s: cannot play %s: %s: the sound track is silent\n", os::ProgramName(), file.c_str(),
                     why.c_str());
}

void StopMusic() {
    KeepSoundUp();
    StopTrack();
}

// Renders the rest up to retrace `end` (the WAV cut off at it, should the
// track have run further) and makes the WAV whole; "" or why the sound
// could not be written. A run with --wav that never started the music
// leaves no WAV: a file an earlier run left at that path is removed.
std::string FinishSound(long end) {
    std::string failed = RenderSoundTo(end);
    const long long keep = soundStarted ? SoundFrames(std::max(end, musicStart)) : 0;
    StopTrack();
    if (!config.wavPath.empty() && !soundStarted && !wavRefused) {
        if (const int refused = os::RefusedDestination(config.wavPath).empty() ? os::RemoveFile(config.wavPath) : 0;
            refused != 0 && refused != ENOENT)
            return "cannot remove " + config.wavPath + ": " + std::strerror(refused);
        return "";
    }
    // A WAV whose own write failed is dropped; any other failure leaves a
    // shorter, whole one.
    const std::string finished = wav.Finish(keep);
    return failed.empty() ? finished : failed;
}

// Whether the present now on screen lies in the range --from and --frames
// ask for, with somewhere to write it.
bool ShownPresentIsWritten() {
    return !sinks.empty() && presents >= 1 && presents >= config.fromPresent &&
           (config.lastPresent < 0 || presents <= config.lastPresent);
}

// Per-refresh pictures: the screen of refresh `retrace`, if its present is
// in the written range.
void WriteRefresh(long retrace) {
    if (!ShownPresentIsWritten()) return;
    if (!pictureWriter.Queue(retrace, presents, screen, colourTable)) FinishCapture(2, "");
    ++picturesQueued;
}

// A run stopped by a signal (or on Windows a console event) ends, at its
// next present or retrace, the way every run ends: what was captured so far
// is complete on disk.
void FinishIfInterrupted() {
    if (os::InterruptStatus() != 0)
        FinishCapture(os::InterruptStatus(), std::string("stopped by ") + os::InterruptName() +
                                                 ": the pictures and sound up to here are complete");
}

void Present(const unsigned char* frame) {
    FinishIfInterrupted();
    std::memcpy(screen, frame, FRAME_BYTES);
    ++presents;
    if (ShownPresentIsWritten() && !config.perRetrace) {
        if (!pictureWriter.Queue(presents, retraces, screen, colourTable)) FinishCapture(2, "");
        ++picturesQueued;
    }
    if (config.lastPresent >= 0 && presents >= config.lastPresent) EndProgram(0);
}

// Every end of a capture comes here: the show's own end, a missing data
// file, --frames, a stop signal, and the host's failures (status 2 with the
// failure as `message`). What the run opened is finished in order: the
// pictures still queued are written and their encoders joined, the sound
// track is rendered to the end and the WAV made whole, then the sinks
// (frames.tsv after every picture it lists) and commands.txt. Then the
// message and the exit; the first failure of any of these replaces a
// message that would say the run's files are complete, and makes the
// status 2. When a picture fails, the show has run on a little while the
// encoders worked; the sound track ends where that picture was made, as
// when one thread stops at once.
[[noreturn]] void FinishCapture(int status, std::string message) {
    std::fflush(stdout);
    const PictureFailure pictures = pictureWriter.Stop();
    long end = retraces;
    if (!pictures.message.empty()) end = config.perRetrace ? pictures.number : pictures.second;
    std::vector<std::string> failures{pictures.message, FinishSound(end)};
    for (const auto& sink : sinks) failures.push_back(sink->Finish());
    std::string error;
    if (commands.IsOpen() && !commands.Commit(error)) failures.push_back(error);
    // A video of no picture is no video: a run that ended well before
    // reaching --from says so, rather than end with 0 and no file (or an
    // earlier one, left as it was, that looks new).
    if (status == 0 && message.empty() && !config.videoPath.empty() && picturesQueued == 0) {
        status = 2;
        message = "cannot write " + config.videoPath + ": no picture in range (--from " +
                  std::to_string(config.fromPresent) + ", and the run ended at present " + std::to_string(presents) +
                  "): the file there, if any, is left as it was";
    }
    const bool endedByFailure = status == 2 && !message.empty();
    for (const std::string& failure : failures)
        if (!endedByFailure && !failure.empty()) {
            message = failure;
            status = 2;
            break;
        }
    if (!message.empty()) std::fprintf(stderr, "%s: %s\n", os::ProgramName(), message.c_str());
    std::exit(status);
}

// Every file the run writes, told apart before anything is made: two
// options naming one file (through links too), a file given the folder's
// name or one of the capture's own names in it, a folder to be made inside
// a file. Refused with both options named.
bool OutputsApart(std::string& error) {
    struct Output {
        std::string option, path;
    };
    std::vector<Output> files;
    if (!config.wavPath.empty()) files.push_back({"--wav " + config.wavPath, config.wavPath});
    if (!config.videoPath.empty()) files.push_back({"--video " + config.videoPath, config.videoPath});
    const auto refuse = [&](const std::string& one, const std::string& other, const std::string& how) {
        error = one + " and " + other + " " + how + ": give each its own";
        return false;
    };
    if (files.size() == 2 && os::SameFile(files[0].path, files[1].path))
        return refuse(files[0].option, files[1].option, "name the same file");
    if (config.outDir.empty()) return true;
    const std::string out = "--out " + config.outDir;
    for (const Output& file : files) {
        const std::filesystem::path path = os::PathOf(file.path);
        const std::string folder = path.has_parent_path() ? os::Utf8Of(path.parent_path()) : ".";
        if (IsCaptureFileName(os::Utf8Of(path.filename())) && os::SameFile(folder, config.outDir))
            return refuse(file.option, out, "name the same file, one of the capture's own");
        for (std::filesystem::path up = os::PathOf(config.outDir); !up.empty(); up = up.parent_path()) {
            if (os::SameFile(file.path, os::Utf8Of(up)))
                return refuse(
                    file.option, out,
                    up == os::PathOf(config.outDir) ? "name the same file" : "overlap, the folder inside the file");
            if (up == up.parent_path()) break;
        }
    }
    return true;
}

// What a run writes is refused before the show starts when it cannot be
// written, and before anything is removed: the outputs told apart, a --wav
// or --video that is not a regular file, the capture folder looked through
// (and made, so that a video may go into it); then the files started, and
// only once all are, an earlier capture's files removed (Start).
bool OpenOutputs(std::string& error) {
    if (!OutputsApart(error)) return false;
    for (const std::string& path : {config.wavPath, config.videoPath}) {
        if (path.empty()) continue;
        if (const std::string refused = os::RefusedDestination(path); !refused.empty()) {
            error = "cannot write " + path + ": not a regular file but " + refused;
            return false;
        }
    }
    if (!config.outDir.empty()) {
        auto pngs = OpenPngFiles(config.outDir, config.perRetrace ? "retrace\tpresent\n" : "present\tretraces\n",
                                 config.replaceFolder, error);
        if (pngs == nullptr) return false;
        sinks.push_back(std::move(pngs));
        if (!commands.Open(config.outDir + "/commands.txt", error)) return false;
        // Each line to the system as it comes (there are few): its room on
        // the disk is taken while there is some.
        std::setvbuf(commands.Stream(), nullptr, _IONBF, 0);
    }
    if (!config.videoPath.empty()) {
        auto video = OpenVideoFile(config.videoPath, config.video, error);
        if (video == nullptr) return false;
        sinks.insert(sinks.begin(), std::move(video));   // given each picture first, as ever
    }
    for (const auto& sink : sinks)
        if (error = sink->Start(); !error.empty()) return false;
    return true;
}

}   // namespace

bool CaptureBegin(const CaptureConfig& wanted, std::string& error) {
    config = wanted;
    if (!OpenOutputs(error)) {
        // Every temporary goes before the capture folder, should this run
        // have made it.
        commands.Abandon();
        while (!sinks.empty()) sinks.erase(sinks.begin());
        return false;
    }
    std::vector<CaptureSink*> outputs;
    for (const auto& sink : sinks) outputs.push_back(sink.get());
    pictureWriter.Start(outputs, config.encoderThreads > 0 ? config.encoderThreads : DefaultEncoderThreads());
    soundWanted = !config.wavPath.empty() || pictureWriter.WantsSound();
    return true;
}

void CatchStopSignals() {
    os::InterruptCatching how;
    how.hangUp = true;
    how.restartCalls = true;   // the files' writes are not cut short
    // A second interrupt is taken as the first was: the run ends once, its
    // files made whole, and never half-way through that.
    how.secondEndsAtOnce = false;
    os::CatchInterrupts(how);
}

void COPY1() { Present(scr1); }
void COPY2() { Present(scr2); }
void S_VBL() {
    FinishIfInterrupted();
    if (config.perRetrace) WriteRefresh(retraces);
    ++retraces;
    KeepSoundUp();
}
void SETPAL(const unsigned char* palette) { std::memcpy(colourTable, palette, PALETTE_BYTES); }
void SETMODE(int mode) {
    if (mode == 0x13) std::memset(screen, 0, FRAME_BYTES);
    if (mode == 0x03)
        for (const auto& sink : sinks) sink->TextScreen();
}

int LASTKEY() { return KeyInForce(config.keys, presents); }

namespace {

// The words of a command line, as the command interpreter splits it.
std::vector<std::string> Words(const char* line) {
    std::istringstream words(line);
    return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
}

}   // namespace

int RunCommand(const char* line) {
    if (commands.IsOpen() && !commands.Print("%s\n", line)) FinishCapture(2, commands.Failure());
    // What the music player would do with it, for the sound track: the stop
    // line, or the player's name and a file to play.
    const std::vector<std::string> command = Words(line);
    if (command == Words(MUSIC_STOP)) StopMusic();
    else if (command.size() == 2 && command[0] == Words(MUSIC_START)[0]) StartMusic(command[1]);
    return 0;
}

void EndProgram(int status) {
    // The refresh under way when the show ends is the last picture.
    if (config.perRetrace) WriteRefresh(retraces);
    FinishCapture(status, "");
}
