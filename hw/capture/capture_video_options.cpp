// intro-capture's video options, read into VideoSettings: see
// hw/capture/capture_video.h.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <thread>

#include "hw/capture/capture_video.h"

namespace {

// Only the text's letters are folded to lower case, so `suffix` must be given in lower case:
// "SHOW.MKV" then ends with ".mkv".
bool EndsWith(const std::string& text, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    if (text.size() < n) return false;
    for (std::size_t k = 0; k < n; ++k)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + k])) != suffix[k]) return false;
    return true;
}

// A whole number from 1 to `most`, digits only; 0 if it is not one.
int SmallNumber(const std::string& text, int most) {
    // At most three digits keep the value within 999, so it cannot overflow; "060" reads as 60,
    // but "0060" is refused.
    if (text.empty() || text.size() > 3) return 0;
    int value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
        value = 10 * value + (c - '0');
    }
    return value >= 1 && value <= most ? value : 0;
}

}   // namespace

// The settings are filled in as the options are read, so after false they may be partly changed;
// options left out keep the values the caller passed in.
bool ReadVideoOptions(const VideoOptions& options, VideoSettings& settings, std::string& error) {
    if (options.path.empty()) {
        error = "--video-preset, --scale and --rate go with --video FILE";
        return false;
    }
    // A preset outranks the file's name: the ending counts only when no preset is given.
    if (options.preset == "archive" || (options.preset.empty() && EndsWith(options.path, ".mkv"))) {
        settings.kind = VideoKind::ARCHIVE;
    } else if (options.preset == "upload" || (options.preset.empty() && EndsWith(options.path, ".mp4"))) {
        settings.kind = VideoKind::UPLOAD;
    } else {
        error = options.preset.empty()
                    ? "--video needs a file ending in .mkv (the archive) or .mp4 (for upload), or --video-preset"
                    : "--video-preset is 'archive' or 'upload', not '" + options.preset + "'";
        return false;
    }
    if (settings.kind == VideoKind::ARCHIVE && (!options.scale.empty() || !options.rate.empty())) {
        error = "--scale and --rate are for the upload video: the archive keeps the show's own pictures and rate";
        return false;
    }
    if (!options.scale.empty()) {
        const std::size_t x = options.scale.find('x');
        // Without an 'x' both sides become 0 and fail below like a bad number; in "10x12x2" the
        // height's text is "12x2", refused for its letter.
        const int w = x == std::string::npos ? 0 : SmallNumber(options.scale.substr(0, x), 20);
        const int h = x == std::string::npos ? 0 : SmallNumber(options.scale.substr(x + 1), 24);
        // Multiplied out, the ratio is tested exactly: 10x12 gives 60 and 60, while 7x8 gives 40
        // and 42 and is refused.
        if (w == 0 || h == 0 || 5 * h != 6 * w) {
            error =
                "--scale is WxH, each show pixel's block, with H/W = 6/5 for a 4:3 picture, up to 20x24 "
                "(10x12: 3200x2400, 5x6: 1600x1200), not '" +
                options.scale + "'";
            return false;
        }
        settings.blockWidth = w;
        settings.blockHeight = h;
    }
    if (!options.rate.empty()) {
        settings.rate = SmallNumber(options.rate, 70);
        // A given 0 is refused too; one picture per refresh is had by leaving the option out.
        if (settings.rate == 0) {
            error = "--rate is a whole number of frames a second from 1 to 70 (60, say), not '" + options.rate + "'";
            return false;
        }
    }
    settings.progress = true;
    return true;
}

int VideoEncoderThreads(const VideoSettings& settings) {
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned most = settings.kind == VideoKind::UPLOAD ? 3 : 8;
    // The core count is 0 when the system cannot tell it, and the clamp makes that one thread.
    return static_cast<int>(std::clamp(cores, 1u, most));
}

int ArchiveSliceThreads(int encoders) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // Rounded up, so no core is left over: 12 cores with 8 encoders give 19 / 8 = 2 threads each.
    const int each = (cores + std::max(1, encoders) - 1) / std::max(1, encoders);
    return std::clamp(each, 1, 4);
}
