// The headless host behind intro-capture (and the benchmarks).
#include "hw/capture_host.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <sstream>

#include "hw/capture_sound.h"
#include "hw/capture_writer.h"
#include "hw/module_file.h"
#include "hw/module_settings.h"
#include "hw/os.h"
#include "hw/retrace_clock.h"
#include "hw/testa.h"
#include "show/show.h"

namespace {

CaptureConfig config;
unsigned char screen[FRAME_BYTES];          // what the screen shows now
unsigned char colourTable[PALETTE_BYTES];   // six-bit components as loaded
long presents;                              // presents completed
long retraces;                              // retrace waits completed
std::FILE* framesFile;
std::FILE* commandsFile;

// The sound track.
std::FILE* wavFile;                              // open from the start command on
ModuleTrack* music;                              // null: silence
long musicStart;                                 // retrace count at the start command
long long wavFrames;                             // stereo frames written

void CloseFiles() {
    if (framesFile != nullptr) std::fclose(framesFile);
    if (commandsFile != nullptr) std::fclose(commandsFile);
    framesFile = nullptr;
    commandsFile = nullptr;
}

void StopTrack() {
    CloseModuleTrack(music);
    music = nullptr;
}

// Frames of sound from the start command to retrace `retrace`.
long long SoundFrames(long retrace) {
    return RetraceStartFrame(retrace - musicStart, MUSIC_RATE);
}

// Renders the sound track up to retrace `retrace`.
void RenderSoundTo(long retrace) {
    if (wavFile == nullptr) return;
    std::int16_t block[2 * 4096];
    const long long target = SoundFrames(retrace);
    while (wavFrames < target) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<long long>(target - wavFrames, 4096));
        std::size_t got = music ? RenderModuleTrack(music, wanted, block) : 0;
        std::memset(block + 2 * got, 0, (wanted - got) * 2 * sizeof(std::int16_t));
        std::fwrite(block, sizeof(std::int16_t), 2 * wanted, wavFile);
        wavFrames += static_cast<long long>(wanted);
    }
}

void PutLittle(unsigned char* at, std::uint32_t value, int bytes) {
    for (int b = 0; b < bytes; ++b) at[b] = static_cast<unsigned char>(value >> (8 * b));
}

// A WAV of 16-bit stereo frames: its header, then the frames.
constexpr int WAV_HEADER_BYTES = 44;
constexpr int WAV_FRAME_BYTES = 4;

// The header of a 48 kHz 16-bit stereo WAV of `frames` frames.
void WriteWavHeader(long long frames) {
    const std::uint32_t data = static_cast<std::uint32_t>(frames * WAV_FRAME_BYTES);
    unsigned char h[WAV_HEADER_BYTES] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                         16, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                         4, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
    PutLittle(h + 4, 36 + data, 4);
    PutLittle(h + 24, MUSIC_RATE, 4);
    PutLittle(h + 28, MUSIC_RATE * WAV_FRAME_BYTES, 4);
    PutLittle(h + 40, data, 4);
    std::fseek(wavFile, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, wavFile);
}

[[noreturn]] void FinishCapture(int status, std::string message);

// The start command: the module from the current folder, on from now.
void StartMusic(const std::string& file) {
    if (config.wavPath.empty()) return;
    if (wavFile == nullptr) {
        wavFile = os::OpenFile(config.wavPath, "wb");
        if (wavFile == nullptr)
            FinishCapture(2, "cannot write " + config.wavPath + ": " + std::strerror(errno));
        WriteWavHeader(0);
        musicStart = retraces;
    }
    RenderSoundTo(retraces);
    StopTrack();
    // Only a regular file, never a FIFO or a device, and no more than any
    // four-channel module can hold.
    std::vector<char> bytes;
    std::string why = ReadModuleFile(file, bytes);
    if (why.empty() && bytes.empty()) why = "not a module";
    if (why.empty()) music = OpenModuleTrack(bytes, why);
    if (music == nullptr)
        std::fprintf(stderr, "intro-capture: cannot play %s: %s: the sound track is silent\n", file.c_str(),
                     why.c_str());
}

void StopMusic() {
    RenderSoundTo(retraces);
    StopTrack();
}

// Renders the rest up to retrace `end` (cutting off any sound beyond it),
// gives the header its length and closes the file; "" or why the WAV could
// not be written.
std::string FinishSound(long end) {
    if (wavFile == nullptr) return "";
    RenderSoundTo(end);
    const long long frames = SoundFrames(std::max(end, musicStart));
    if (wavFrames > frames) {
        if (!os::TruncateFile(wavFile, WAV_HEADER_BYTES + frames * WAV_FRAME_BYTES))
            return "cannot write " + config.wavPath;
        wavFrames = frames;
    }
    WriteWavHeader(wavFrames);
    const bool failed = std::ferror(wavFile) != 0;
    const bool closed = std::fclose(wavFile) == 0;
    wavFile = nullptr;
    StopTrack();
    return failed || !closed ? "cannot write " + config.wavPath : "";
}

// Whether the present now on screen lies in the range --from and --frames
// ask for, with somewhere to write it.
bool ShownPresentIsWritten() {
    return !config.outDir.empty() && presents >= 1 && presents >= config.fromPresent &&
           (config.lastPresent < 0 || presents <= config.lastPresent);
}

// Per-refresh pictures: the screen of refresh `retrace`, if its present is
// in the written range.
void WriteRefresh(long retrace) {
    if (ShownPresentIsWritten() && !QueuePicture(retrace, presents, screen, colourTable)) FinishCapture(2, "");
}

// A run stopped by a signal (or on Windows a console event) ends, at its next present or retrace, the way
// every run ends: what was captured so far is complete on disk.
void FinishIfInterrupted() {
    if (os::InterruptStatus() != 0)
        FinishCapture(os::InterruptStatus(), std::string("stopped by ") + os::InterruptName() +
                                                 ": the pictures and sound up to here are complete");
}

void Present(const unsigned char* frame) {
    FinishIfInterrupted();
    std::memcpy(screen, frame, FRAME_BYTES);
    ++presents;
    if (ShownPresentIsWritten() && !config.perRetrace && !QueuePicture(presents, retraces, screen, colourTable))
        FinishCapture(2, "");
    if (config.lastPresent >= 0 && presents >= config.lastPresent) EndProgram(0);
}

// Every end of a capture comes here: the show's own end, a missing data
// file, --frames, a stop signal, and the host's failures. What the run opened is finished
// in order: the pictures still queued are written and their encoders
// joined, the sound track is rendered to the end and its header given its
// length, frames.tsv and commands.txt are closed. Then the message (or the
// first picture or sound failure, which makes the status 2) and the exit.
// When a picture fails, the show has run on a little while the encoders
// worked; the sound track ends where that picture was made, as when one
// thread stops at once.
[[noreturn]] void FinishCapture(int status, std::string message) {
    std::fflush(stdout);
    const PictureFailure pictures = StopPictureWriter();
    long end = retraces;
    if (!pictures.message.empty()) end = config.perRetrace ? pictures.number : pictures.second;
    const std::string sound = FinishSound(end);
    CloseFiles();
    for (const std::string& failure : {pictures.message, sound})
        if (message.empty() && !failure.empty()) {
            message = failure;
            status = 2;
        }
    if (!message.empty()) std::fprintf(stderr, "intro-capture: %s\n", message.c_str());
    std::exit(status);
}

bool ParseNumber(const std::string& word, long& value) {
    if (word.empty()) return false;
    const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    const std::string digits = hex ? word.substr(2) : word;
    if (digits.empty() || digits.size() > 12) return false;
    for (char c : digits)
        if (!(hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
            return false;
    value = std::strtol(digits.c_str(), nullptr, hex ? 16 : 10);
    return true;
}

}  // namespace

bool ParseKeyScript(const std::string& text, const std::string& fileName,
                    std::vector<KeyChange>& keys, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    long lineNumber = 0;
    keys.clear();
    while (std::getline(lines, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string presentWord, codeWord, extra;
        fields >> presentWord >> codeWord;
        long present = 0, code = 0;
        const auto fail = [&](const char* why) {
            error = fileName + ":" + std::to_string(lineNumber) + ": " + why + ": \"" + line + "\"";
            return false;
        };
        if (presentWord.empty() || codeWord.empty() || (fields >> extra))
            return fail("expected 'PRESENTS CODE'");
        if (presentWord.rfind("0x", 0) == 0 || !ParseNumber(presentWord, present))
            return fail("the present count is not a whole number >= 0");
        if (!ParseNumber(codeWord, code) || code > 255)
            return fail("the code is not a byte 0..255 (decimal or 0x hex)");
        if (!keys.empty() && present < keys.back().present)
            return fail("present counts must not decrease");
        keys.push_back({present, static_cast<int>(code)});
    }
    return true;
}

bool CaptureBegin(const CaptureConfig& wanted, std::string& error) {
    config = wanted;
    if (const int refused = config.wavPath.empty() ? 0 : os::RemoveFile(config.wavPath);
        refused != 0 && refused != ENOENT) {
        error = "cannot replace " + config.wavPath + ": " + std::strerror(refused);
        return false;
    }
    if (config.outDir.empty()) return true;
    std::error_code ec;
    std::filesystem::create_directories(os::PathOf(config.outDir), ec);
    if (ec) {
        error = "cannot create " + config.outDir + ": " + ec.message();
        return false;
    }
    // New files in place of an earlier run's: cutting a file whose data is
    // still on its way to the disk waits for that write (ext4, about half a
    // millisecond of a start), removing it does not.
    const std::string framesPath = config.outDir + "/frames.tsv", commandsPath = config.outDir + "/commands.txt";
    os::RemoveFile(framesPath);
    os::RemoveFile(commandsPath);
    framesFile = os::OpenFile(framesPath, "wb");
    commandsFile = os::OpenFile(commandsPath, "wb");
    if (framesFile == nullptr || commandsFile == nullptr) {
        error = "cannot write in " + config.outDir + ": " + std::strerror(errno);
        CloseFiles();
        return false;
    }
    std::fputs(config.perRetrace ? "retrace\tpresent\n" : "present\tretraces\n", framesFile);
    StartPictureWriter(config.outDir, framesFile,
                       config.encoderThreads > 0 ? config.encoderThreads : DefaultEncoderThreads());
    return true;
}

void CatchStopSignals() {
    os::InterruptCatching how;
    how.hangUp = true;
    how.restartCalls = true;       // the files' writes are not cut short
    how.secondEndsAtOnce = true;   // a second signal of the same kind ends the program at once
    os::CatchInterrupts(how);
}

long CapturePresents() { return presents; }
long CaptureRetraces() { return retraces; }

void COPY1() { Present(scr1); }
void COPY2() { Present(scr2); }
void S_VBL() {
    FinishIfInterrupted();
    if (config.perRetrace) WriteRefresh(retraces);
    ++retraces;
    RenderSoundTo(retraces);
}
void SETPAL(const unsigned char* palette) { std::memcpy(colourTable, palette, PALETTE_BYTES); }
void SETMODE(int mode) {
    if (mode == 0x13) std::memset(screen, 0, FRAME_BYTES);
}

int LASTKEY() { return KeyInForce(config.keys, presents); }

namespace {

// The words of a command line, as the command interpreter splits it.
std::vector<std::string> Words(const char* line) {
    std::istringstream words(line);
    return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
}

}  // namespace

int RunCommand(const char* line) {
    if (commandsFile != nullptr) {
        std::fprintf(commandsFile, "%s\n", line);
        std::fflush(commandsFile);
    }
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
