// intro-capture: runs the show on the headless host and writes what it presents.
//
//   intro-capture [--keys FILE] [--frames N] [--from M] [--out DIR] [--force]
//                 [--per-retrace] [--wav FILE] [--threads N] [--data DIR]
//                 [--video FILE [--video-preset P] [--scale WxH] [--rate N]] [-- SHOW-ARG ...]
//   intro-capture --help | --version
// (USAGE below says what each does.)
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "hw/capture/capture_host.h"
#include "hw/capture/capture_video.h"
#include "hw/data_folder.h"
#include "hw/os.h"
#include "hw/program_info.h"
#include "hw/testa.h"
#include "show/show.h"

namespace {

constexpr const char* USAGE =
    "usage: intro-capture [--keys FILE] [--frames N] [--from M] [--out DIR] [--force]\n"
    "                     [--per-retrace] [--wav FILE] [--threads N] [--data DIR]\n"
    "                     [--video FILE [--video-preset P] [--scale WxH] [--rate N]] [-- SHOW-ARG ...]\n"
    "  Runs the show with no window and writes each present as DIR/NNNNNN.png\n"
    "  (default DIR: capture), with DIR/frames.tsv and DIR/commands.txt. The show's\n"
    "  files are read from the current folder when it holds any of them, else from\n"
    "  the program's own data folder.\n"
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
    "  --data DIR   read the show's files from DIR\n"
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

// What the command line asks for, read by ParseOptions without doing any of it.
struct CaptureOptions {
    CaptureConfig config;
    std::string keysFile;
    std::string dataFolder;   // --data; empty: the current folder, else the program's
    VideoOptions video;
    bool outGiven = false;
    bool help = false, version = false;
    int showStart = 0;   // argv's first show argument (argc: none)
};

// A whole number >= 1; false for anything else.
bool PositiveNumber(const char* text, long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return text[0] != '\0' && *end == '\0' && errno == 0 && value >= 1 && text[0] != '+' && text[0] != '-';
}

// The options of the command line, in the terms of USAGE: "" or the reason
// the command line is refused. Reads no file and changes nothing.
std::string ParseOptions(int argc, char** argv, CaptureOptions& o) {
    o.config.outDir = "capture";
    o.showStart = argc;
    for (int k = 1; k < argc; ++k) {
        const std::string option = argv[k];
        if (option == "--") {
            o.showStart = k + 1;
            break;
        }
        // The options without a value.
        bool* const flag = option == "--help" || option == "-h" ? &o.help
                           : option == "--version"              ? &o.version
                           : option == "--per-retrace"          ? &o.config.perRetrace
                           : option == "--force"                ? &o.config.replaceFolder
                                                                : nullptr;
        if (flag != nullptr) {
            *flag = true;
            continue;
        }
        const bool takesValue = option == "--keys" || option == "--frames" || option == "--from" || option == "--out" ||
                                option == "--wav" || option == "--threads" || option == "--video" ||
                                option == "--video-preset" || option == "--scale" || option == "--rate" ||
                                option == "--data";
        if (!takesValue) return "unknown option '" + option + "'";
        if (k + 1 >= argc) return option + " needs a value";
        const char* value = argv[++k];
        const bool counted = option == "--frames" || option == "--from" || option == "--threads";
        long number = 0;
        if (counted && !PositiveNumber(value, number))
            return option + " needs a whole number >= 1, not '" + value + "'";
        const bool named = option == "--wav" || option == "--out" || option == "--video" || option == "--data";
        if (named && value[0] == '\0')
            return option + (option == "--out" || option == "--data" ? " needs a folder name" : " needs a file name");
        if (option == "--keys") o.keysFile = value;
        if (option == "--frames") o.config.lastPresent = number;
        if (option == "--from") o.config.fromPresent = number;
        if (option == "--threads") {
            if (number > 64) return "--threads needs a number of threads from 1 to 64";
            o.config.encoderThreads = static_cast<int>(number);
        }
        if (option == "--wav") o.config.wavPath = value;
        if (option == "--out") {
            o.config.outDir = value;
            o.outGiven = true;
        }
        if (option == "--data") o.dataFolder = value;
        if (option == "--video") o.video.path = value;
        if (option == "--video-preset") o.video.preset = value;
        if (option == "--scale") o.video.scale = value;
        if (option == "--rate") o.video.rate = value;
    }
    // Without keys the menu waits for ever and the capture writes it without
    // end.
    if (!o.help && !o.version && o.keysFile.empty() && o.config.lastPresent < 0)
        return "needs --keys FILE (a key script that ends the show) or --frames N: "
               "without keys the menu waits for ever";
    return "";
}

// A key script of a whole show is a few lines; one recorded from a long
// watch, a few thousand. Refused past this, should it run on.
constexpr std::size_t KEY_SCRIPT_BYTES_MOST = 16u << 20;

// The key script's changes into config; "" or why it cannot be used.
std::string ReadKeys(const std::string& path, CaptureConfig& config, bool& malformed) {
    // A regular file, a pipe or a FIFO (read once), never a device.
    std::vector<unsigned char> bytes;
    std::string why;
    malformed = false;
    if (!os::ReadInput(path, bytes, why, KEY_SCRIPT_BYTES_MOST)) return "cannot read key script '" + path + "': " + why;
    const std::string text(bytes.begin(), bytes.end());
    malformed = !ParseKeyScript(text, path, config.keys, why);
    return malformed ? why : "";
}

// A path the user gave, made full from the folder the capture was started
// in, so that it still names the same file once the show runs elsewhere.
std::string FromStartFolder(const std::string& path) {
    if (path.empty()) return path;
    std::error_code failed;
    const std::filesystem::path full = std::filesystem::absolute(os::PathOf(path), failed);
    return failed ? path : os::Utf8Of(full);
}

// The folder the show's files are read from: --data DIR; without it, the
// current folder when it holds any of them, else the program's own data
// folder (the files beside a staged program, or an installed one's), as the
// window's show finds them. "" to stay in the current folder.
std::string ShowFolder(const std::string& dataFolder) {
    if (!dataFolder.empty()) return dataFolder;
    const std::string current = os::CurrentFolder();
    return current.empty() ? "" : ChooseDataFolder(current, RunningProgramFolder());
}

}   // namespace

int main(int argc, char* argv[]) {
    // A closed standard output (intro-capture ... | head) or a file-size
    // limit fails a write with its reason, and never loses the run's files.
    os::IgnoreWriteSignals();
    argv = os::Utf8Arguments(argc, argv);
    CaptureOptions options;
    if (const std::string refused = ParseOptions(argc, argv, options); !refused.empty()) UsageError(refused);
    if (options.help) {
        PrintUsage(stdout, USAGE, "intro-capture");
        return 0;
    }
    if (options.version) {
        PrintVersion();
        return 0;
    }
    CaptureConfig& config = options.config;
    // A video takes one picture per refresh; the PNGs come too only when
    // --out asks for them.
    const VideoOptions& video = options.video;
    if (!video.path.empty() || !video.preset.empty() || !video.scale.empty() || !video.rate.empty()) {
        std::string why;
        if (!ReadVideoOptions(video, config.video, why)) UsageError(why);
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
        config.video.sliceThreads = ArchiveSliceThreads(config.encoderThreads);
        if (!options.outGiven) config.outDir.clear();
    }
    if (!options.keysFile.empty()) {
        bool malformed = false;
        if (const std::string why = ReadKeys(options.keysFile, config, malformed); !why.empty()) {
            if (!malformed) UsageError(why);
            std::fprintf(stderr, "%s: %s\n", os::ProgramName(), why.c_str());
            return 2;
        }
    }
    // The show runs in the folder of its files; what the user named keeps
    // naming the same files, and stays as given when the folder is this one.
    if (const std::string folder = ShowFolder(options.dataFolder); !folder.empty()) {
        for (std::string* path : {&config.outDir, &config.wavPath, &config.videoPath}) *path = FromStartFolder(*path);
        if (!os::EnterFolder(folder))
            UsageError((options.dataFolder.empty() ? "cannot enter the data folder " : "cannot use --data ") + folder +
                       ": " + std::strerror(errno));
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
    for (int k = options.showStart; k < argc; ++k) showArgs.push_back(argv[k]);
    showArgs.push_back(nullptr);
    const int status = ShowMain(static_cast<int>(showArgs.size()) - 1, showArgs.data());
    EndProgram(status);
}
