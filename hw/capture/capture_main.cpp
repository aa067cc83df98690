// intro-capture: runs the show on the headless host and writes what it presents.
//
//   intro-capture [--keys FILE] [--frames N] [--from M] [--out DIR] [--force]
//                 [--per-retrace] [--wav FILE] [--threads N] [-- SHOW-ARG ...]
//   intro-capture --help | --version
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hw/capture/capture_host.h"
#include "hw/capture/capture_video.h"
#include "hw/os.h"
#include "hw/program_info.h"
#include "hw/testa.h"
#include "show/show.h"

namespace {

constexpr const char* USAGE =
    "usage: intro-capture [--keys FILE] [--frames N] [--from M] [--out DIR] [--force]\n"
    "                     [--per-retrace] [--wav FILE] [--threads N]\n"
    "                     [--video FILE [--video-preset P] [--scale WxH] [--rate N]] [-- SHOW-ARG ...]\n"
    "  Runs the show in the current folder with no window and writes each present\n"
    "  as DIR/NNNNNN.png (default DIR: capture), with DIR/frames.tsv and DIR/commands.txt.\n"
    "  It needs --keys or --frames (or both) to know where to end.\n"
    "  --keys FILE  lines 'P CODE': from the P-th present on, the last key is CODE\n"
    "               (0x1C Enter, 0x01 Esc: '0 0x1C' and '400 0x01' end the show)\n"
    "  --frames N   end with status 0 once present N has been written\n"
    "  --from M     write presents from M on (default 1)\n"
    "  --per-retrace  one picture per display refresh (DIR/NNNNNN.png numbered by\n"
    "               retrace from 0, about 70.086 a second) instead of one per present\n"
    "  --wav FILE   the music as the show would play it, on the show's timeline\n"
    "               (48 kHz 16-bit stereo); none when the show sends no start command\n"
    "  --threads N  PNG encoder threads (default: one per core, at most 8; 1: none)\n"
    "  --force      DIR may hold an earlier capture: its pictures, frames.tsv and\n"
    "               commands.txt are removed first (nothing else in DIR is)\n"
    "  --video FILE  the show as a video with its music: FILE.mkv the lossless archive\n"
    "               (the show's pictures, one per refresh), FILE.mp4 for upload\n"
    "               (H.264 and AAC, scaled by whole numbers to 4:3); no PNGs unless --out\n"
    "  --video-preset P  archive or upload, whatever FILE's name ends in\n"
    "  --scale WxH  the upload's block for each show pixel, H/W = 6/5 (default 10x12:\n"
    "               3200x2400; 5x6: 1600x1200)\n"
    "  --rate N     the upload at N pictures a second (60, say), dropping pictures evenly\n"
    "  --help, --version  this text, or the release\n";

[[noreturn]] void OptionError(const std::string& message) { UsageError(message); }

long PositiveNumber(const std::string& option, const char* text) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (text[0] == '\0' || *end != '\0' || errno != 0 || value < 1 || text[0] == '+' || text[0] == '-')
        OptionError(option + " needs a whole number >= 1, not '" + text + "'");
    return value;
}

// A key script of a whole show is a few lines; one recorded from a long
// watch, a few thousand. Refused past this, should it run on.
constexpr std::size_t KEY_SCRIPT_BYTES_MOST = 16u << 20;

}  // namespace

int main(int argc, char* argv[]) {
    // A closed standard output (intro-capture ... | head) or a file-size
    // limit fails a write with its reason, and never loses the run's files.
    os::IgnoreWriteSignals();
    argv = os::Utf8Arguments(argc, argv);
    CaptureConfig config;
    config.outDir = "capture";
    std::string keysFile;
    VideoOptions video;
    bool outGiven = false;
    int showStart = argc;
    for (int k = 1; k < argc; ++k) {
        const std::string option = argv[k];
        if (option == "--") {
            showStart = k + 1;
            break;
        }
        if (option == "--help" || option == "-h") {
            PrintUsage(stdout, USAGE, "intro-capture");
            return 0;
        }
        if (option == "--version") {
            PrintVersion();
            return 0;
        }
        if (option == "--per-retrace") {
            config.perRetrace = true;
            continue;
        }
        if (option == "--force") {
            config.replaceFolder = true;
            continue;
        }
        const bool takesValue = option == "--keys" || option == "--frames" || option == "--from" ||
                                option == "--out" || option == "--wav" || option == "--threads" ||
                                option == "--video" || option == "--video-preset" || option == "--scale" ||
                                option == "--rate";
        if (!takesValue) OptionError("unknown option '" + option + "'");
        if (k + 1 >= argc) OptionError(option + " needs a value");
        const char* value = argv[++k];
        if (option == "--keys") keysFile = value;
        if (option == "--frames") config.lastPresent = PositiveNumber(option, value);
        if (option == "--from") config.fromPresent = PositiveNumber(option, value);
        if (option == "--threads") {
            const long threads = PositiveNumber(option, value);
            if (threads > 64) OptionError("--threads needs a number of threads from 1 to 64");
            config.encoderThreads = static_cast<int>(threads);
        }
        if (option == "--wav") {
            if (value[0] == '\0') OptionError("--wav needs a file name");
            config.wavPath = value;
        }
        if (option == "--out") {
            if (value[0] == '\0') OptionError("--out needs a folder name");
            config.outDir = value;
            outGiven = true;
        }
        if (option == "--video") {
            if (value[0] == '\0') OptionError("--video needs a file name");
            video.path = value;
        }
        if (option == "--video-preset") video.preset = value;
        if (option == "--scale") video.scale = value;
        if (option == "--rate") video.rate = value;
    }
    // A video takes one picture per refresh; the PNGs come too only when
    // --out asks for them.
    if (!video.path.empty() || !video.preset.empty() || !video.scale.empty() || !video.rate.empty()) {
        std::string why;
        if (!ReadVideoOptions(video, config.video, why)) OptionError(why);
        if (!VideoAvailable(why)) {
            std::fprintf(stderr, "%s: %s\n", os::ProgramName(), why.c_str());
            return 2;
        }
        config.videoPath = video.path;
        config.perRetrace = true;
        // The archive's pictures cost several times a PNG to encode, the
        // upload's are scaled on these threads: as many as the video asks
        // for unless --threads says otherwise.
        if (config.encoderThreads == 0) config.encoderThreads = VideoEncoderThreads(config.video);
        if (!outGiven) config.outDir.clear();
    }
    // Without keys the menu waits for ever and the capture writes it without
    // end.
    if (keysFile.empty() && config.lastPresent < 0)
        OptionError("needs --keys FILE (a key script that ends the show) or --frames N: "
                    "without keys the menu waits for ever");
    if (!keysFile.empty()) {
        // A regular file, a pipe or a FIFO (read once), never a device.
        std::vector<unsigned char> bytes;
        std::string why;
        if (!os::ReadInput(keysFile, bytes, why, KEY_SCRIPT_BYTES_MOST))
            OptionError("cannot read key script '" + keysFile + "': " + why);
        const std::string text(bytes.begin(), bytes.end());
        std::string error;
        if (!ParseKeyScript(text, keysFile, config.keys, error)) {
            std::fprintf(stderr, "%s: %s\n", os::ProgramName(), error.c_str());
            return 2;
        }
    }
    // The handlers before the first temporary file exists: a stop signal
    // from here on ends the run through its files' finishing, at its first
    // present, and never leaves a temporary behind.
    CatchStopSignals();
    std::string error;
    if (!CaptureBegin(config, error)) {
        std::fprintf(stderr, "%s: %s\n", os::ProgramName(), error.c_str());
        return 2;
    }
    // The show's buffers (about 1.2 MB, all zero, nearly all used from the
    // start) faulted in with one call rather than one page fault per page: a
    // few tenths of a millisecond of every start.
    os::PrefaultProgramData();
    // The show's own argv: the program name, then whatever followed "--".
    std::vector<char*> showArgs;
    showArgs.push_back(argv[0]);
    for (int k = showStart; k < argc; ++k) showArgs.push_back(argv[k]);
    showArgs.push_back(nullptr);
    const int status = ShowMain(static_cast<int>(showArgs.size()) - 1, showArgs.data());
    EndProgram(status);
}
