// The video output (hw/capture/capture_video.h, hw/capture/video_picture.h): its colour,
// scaling and timing on their own, then files made from synthetic pictures
// and sound, read back by the ffmpeg and ffprobe programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "hw/capture/capture_sink.h"
#include "hw/capture/capture_video.h"
#include "hw/retrace_clock.h"
#include "hw/testa.h"
#include "hw/capture/video_picture.h"
#include "tests/png_reader.h"

namespace {

// --- colour, size and timing ---------------------------------------------

TEST(VideoPicture, ColoursAreBt709LimitedRange) {
    struct Case {
        const char* name;
        unsigned char r, g, b;
        int y, cb, cr;
    };
    // The reference values of BT.709 in 8-bit limited range.
    const Case cases[] = {
        {"black", 0, 0, 0, 16, 128, 128}, {"white", 63, 63, 63, 235, 128, 128},
        {"red", 63, 0, 0, 63, 102, 240},  {"green", 0, 63, 0, 173, 42, 26},
        {"blue", 0, 0, 63, 32, 240, 118}, {"grey 32 (130 of 255)", 32, 32, 32, 128, 128, 128},
    };
    unsigned char table[PALETTE_BYTES] = {};
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        table[3 * k] = cases[k].r;
        table[3 * k + 1] = cases[k].g;
        table[3 * k + 2] = cases[k].b | 0xC0;   // only the low six bits count
    }
    YCbCr out[256];
    ColoursToYCbCr(table, out);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        EXPECT_EQ(out[k].y, cases[k].y) << cases[k].name;
        EXPECT_EQ(out[k].cb, cases[k].cb) << cases[k].name;
        EXPECT_EQ(out[k].cr, cases[k].cr) << cases[k].name;
    }
}

// Scales a picture of vertical stripes (colour = column & 3, each colour's
// Cb 10 * colour) and checks luma blocks and each chroma sample.
TEST(VideoPicture, BlocksScaleWholeAndChromaStaysInsideAPixelWhenEven) {
    std::vector<unsigned char> pixels(FRAME_BYTES);
    for (int y = 0; y < SHOW_HEIGHT; ++y)
        for (int x = 0; x < SHOW_WIDTH; ++x) pixels[y * SHOW_WIDTH + x] = static_cast<unsigned char>((x + 2 * y) & 3);
    YCbCr colours[256] = {};
    for (int c = 0; c < 4; ++c)
        colours[c] = {static_cast<std::uint8_t>(50 + c), static_cast<std::uint8_t>(10 * c),
                      static_cast<std::uint8_t>(200 - c)};
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{10, 12}, {5, 6}, {2, 2}}) {
        const int width = SHOW_WIDTH * w, height = SHOW_HEIGHT * h, cw = (width + 1) / 2, ch = (height + 1) / 2;
        std::vector<std::uint8_t> yPlane(static_cast<std::size_t>(width) * height),
            cb(static_cast<std::size_t>(cw) * ch), cr(cb.size());
        ScaleToYuv420(pixels.data(), colours, w, h, {yPlane.data(), width, cb.data(), cw, cr.data(), cw});
        const auto pixel = [&](int vx, int vy) { return pixels[(vy / h) * SHOW_WIDTH + vx / w]; };
        int wrong = 0;
        for (int vy = 0; vy < height; ++vy)
            for (int vx = 0; vx < width; ++vx) wrong += yPlane[vy * width + vx] != colours[pixel(vx, vy)].y;
        for (int j = 0; j < ch; ++j)
            for (int i = 0; i < cw; ++i) {
                const int sum = colours[pixel(2 * i, 2 * j)].cb + colours[pixel(2 * i + 1, 2 * j)].cb +
                                colours[pixel(2 * i, 2 * j + 1)].cb + colours[pixel(2 * i + 1, 2 * j + 1)].cb;
                wrong += cb[j * cw + i] != (sum + 2) / 4;
                if (w % 2 == 0 && h % 2 == 0) wrong += cb[j * cw + i] != colours[pixel(2 * i, 2 * j)].cb;
            }
        EXPECT_EQ(wrong, 0) << w << "x" << h;
    }
}

TEST(VideoPicture, SixtyFramesASecondKeepEveryRefreshButAFixedFewNeverTwoInARow) {
    // Every refresh at rate 0.
    for (std::int64_t n : {0, 1, 70, 123456}) EXPECT_EQ(RefreshOfVideoFrame(n, 0), n);
    // At 60: a refresh shown by frame n is the one under way at n / 60 s.
    std::int64_t previous = -1, kept = 0;
    const std::int64_t refreshes = 125875;   // 1796 s of the show: a whole number of both clocks
    for (std::int64_t n = 0; RefreshOfVideoFrame(n, 60) < refreshes; ++n) {
        const std::int64_t r = RefreshOfVideoFrame(n, 60);
        ASSERT_GE(RetraceStartNs(r + 1) * 60, n * 1000000000LL) << "frame " << n << " shows a refresh already over";
        ASSERT_LE(RetraceStartNs(r) * 60, n * 1000000000LL) << "frame " << n << " shows a refresh not begun";
        ASSERT_TRUE(r == previous + 1 || r == previous + 2)
            << "frame " << n << ": refresh " << r << " after " << previous;
        previous = r;
        ++kept;
    }
    EXPECT_EQ(kept, 1796 * 60);
    EXPECT_EQ(VideoFramesBefore(refreshes, 60), kept);
    EXPECT_EQ(VideoFramesBefore(1, 60), 1);
    EXPECT_EQ(VideoFramesBefore(70, 60), 60);   // 70 refreshes last 0.9988 s
}

// --- files, read back by ffmpeg ------------------------------------------

std::string Output(const std::string& command, int* status = nullptr) {
    std::string out;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char block[65536];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, pipe)) > 0) out.append(block, got);
    const int ended = pclose(pipe);
    if (status) *status = ended;
    return out;
}

// A path in this process's scratch folder, removed with everything in it
// when the process ends.
std::string Scratch(const std::string& name) {
    static const struct Folder {
        std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("video_tests_" + std::to_string(getpid()));
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    } folder;
    std::filesystem::create_directories(folder.dir);
    return (folder.dir / name).string();
}

// ffprobe's "key=value" lines of the sections asked for.
std::map<std::string, std::string> Probe(const std::string& path, const std::string& what) {
    std::map<std::string, std::string> values;
    std::istringstream lines(Output("ffprobe -v error -of default=nw=1 " + what + " '" + path + "'"));
    for (std::string line; std::getline(lines, line);)
        if (const auto eq = line.find('='); eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    return values;
}

// A synthetic show: picture k has pixel (x, y) = (x + y + k) & 255 under a
// table whose entry n is (n, 63 - n, n * 3) six-bit, changing every 50
// pictures; every tenth picture repeats the one before.
struct Synthetic {
    std::vector<unsigned char> pixels = std::vector<unsigned char>(FRAME_BYTES);
    unsigned char table[PALETTE_BYTES];
    void Make(long k) {
        const long shown = k % 10 == 9 ? k - 1 : k;
        for (int y = 0; y < SHOW_HEIGHT; ++y)
            for (int x = 0; x < SHOW_WIDTH; ++x)
                pixels[y * SHOW_WIDTH + x] = static_cast<unsigned char>((x + y + shown) & 255);
        for (int n = 0; n < 256; ++n) {
            table[3 * n] = static_cast<unsigned char>((n + shown / 50) & 63);
            table[3 * n + 1] = static_cast<unsigned char>(63 - (n & 63));
            table[3 * n + 2] = static_cast<unsigned char>((n * 3) & 63);
        }
    }
    std::vector<std::uint8_t> Rgb() const {
        std::vector<std::uint8_t> rgb(3 * FRAME_BYTES);
        for (int p = 0; p < FRAME_BYTES; ++p)
            for (int c = 0; c < 3; ++c) rgb[3 * p + c] = WidenComponent(table[3 * pixels[p] + c]);
        return rgb;
    }
};

// A stereo sound, left a ramp and right its negative.
std::vector<std::int16_t> Sound(std::size_t frames) {
    std::vector<std::int16_t> s(2 * frames);
    for (std::size_t k = 0; k < frames; ++k) {
        s[2 * k] = static_cast<std::int16_t>((k * 37) % 20000 - 10000);
        s[2 * k + 1] = static_cast<std::int16_t>(-s[2 * k]);
    }
    return s;
}

bool HaveFfmpeg() {
    return Output("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null && echo yes") == "yes\n";
}

// The upload's planes of a picture as the plain reference makes them: each
// plane scaled on its own (ScaleToYuv420), then laid end to end, Y, Cb, Cr.
std::vector<unsigned char> PlainPlanes(const VideoSettings& settings, const Synthetic& s) {
    const int width = SHOW_WIDTH * settings.blockWidth, height = SHOW_HEIGHT * settings.blockHeight;
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    std::vector<std::uint8_t> y(static_cast<std::size_t>(width) * height), cb(static_cast<std::size_t>(cw) * ch),
        cr(cb.size());
    YCbCr colours[256];
    ColoursToYCbCr(s.table, colours);
    ScaleToYuv420(s.pixels.data(), colours, settings.blockWidth, settings.blockHeight,
                  {y.data(), width, cb.data(), cw, cr.data(), cw});
    std::vector<unsigned char> planes(y.begin(), y.end());
    planes.insert(planes.end(), cb.begin(), cb.end());
    planes.insert(planes.end(), cr.begin(), cr.end());
    return planes;
}

// Writes `pictures` refreshes from refresh `first` on, with the sound from
// refresh `soundFrom`, fed as the capture feeds its sinks: each picture made
// ready as the capture's writer threads make it (Encode) into one buffer used
// again for the next, then written in order, and each refresh's sound after
// its picture. With `plainPlanes` (the upload), each picture's planes come
// from the plain reference instead, a buffer of their own kept to the end.
std::string Write(const std::string& path, const VideoSettings& settings, long first, long pictures, long soundFrom,
                  const std::vector<std::int16_t>& sound, bool plainPlanes = false) {
    std::string error;
    const std::unique_ptr<CaptureSink> video = OpenVideoFile(path, settings, error);
    if (video == nullptr) return error;
    Synthetic s;
    std::vector<unsigned char> ready;
    std::vector<std::vector<unsigned char>> kept;
    video->SoundStarts(soundFrom);
    std::size_t given = 0;
    for (long r = std::min(first, soundFrom); r < first + pictures; ++r) {
        if (r >= first) {
            s.Make(r - first);
            const CapturePicture picture{r, r, s.pixels.data(), s.table};
            if (plainPlanes) {
                kept.push_back(PlainPlanes(settings, s));
                if (!video->Write(picture, kept.back()).empty()) break;
            } else if (!video->Encode(picture, ready).empty() || !video->Write(picture, ready).empty()) {
                break;
            }
        }
        if (r >= soundFrom) {
            const std::size_t upTo =
                std::min(sound.size() / 2, static_cast<std::size_t>(RetraceStartFrame(r + 1 - soundFrom, 48000)));
            if (upTo > given && !video->Sound(sound.data() + 2 * given, upTo - given).empty()) break;
            given = std::max(given, upTo);
        }
    }
    return video->Finish();
}

TEST(VideoFile, ArchiveHoldsEveryPictureAndSampleExactly) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    const std::string path = Scratch("archive.mkv");
    const long pictures = 150, soundFrom = 20;
    const auto sound = Sound(48000);   // one second, ends before the pictures do
    ASSERT_EQ(Write(path, VideoSettings{}, 7, pictures, 7 + soundFrom, sound), "");

    // Pictures: every one, byte for byte.
    const std::string rgb = Output("ffmpeg -v error -i '" + path + "' -map 0:v -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(pictures) * 3 * FRAME_BYTES);
    Synthetic s;
    long differing = 0;
    for (long k = 0; k < pictures; ++k) {
        s.Make(k);
        differing += std::memcmp(rgb.data() + k * 3 * FRAME_BYTES, s.Rgb().data(), 3 * FRAME_BYTES) != 0;
    }
    EXPECT_EQ(differing, 0);

    // Sound: silence to the start of refresh 20, the samples, silence to the end.
    const std::string pcm = Output("ffmpeg -v error -i '" + path + "' -map 0:a -f s16le -");
    const std::int64_t start = RetraceStartFrame(soundFrom, 48000), end = RetraceStartFrame(pictures, 48000);
    std::vector<std::int16_t> expected(static_cast<std::size_t>(2 * end), 0);
    std::copy(sound.begin(), sound.end(), expected.begin() + 2 * start);
    ASSERT_EQ(pcm.size(), expected.size() * 2);
    EXPECT_EQ(std::memcmp(pcm.data(), expected.data(), pcm.size()), 0);

    // The streams, their rate and the length.
    auto v = Probe(path,
                   "-select_streams v -show_entries "
                   "stream=codec_name,pix_fmt,width,height,sample_aspect_ratio,display_aspect_ratio:stream_tags");
    EXPECT_EQ(v["codec_name"], "ffv1");
    EXPECT_EQ(v["width"] + "x" + v["height"], "320x200");
    // Shown at the 4:3 the show was made for, not at 320x200's 16:10.
    EXPECT_EQ(v["sample_aspect_ratio"], "5:6");
    EXPECT_EQ(v["display_aspect_ratio"], "4:3");
    EXPECT_EQ(v["TAG:FRAME_RATE"], "125875/1796");
    auto a = Probe(path, "-select_streams a -show_entries stream=codec_name,sample_rate,channels");
    EXPECT_EQ(a["codec_name"], "flac");
    EXPECT_EQ(a["sample_rate"], "48000");
    // Each picture at its refresh's start, to the millisecond.
    std::istringstream times(
        Output("ffprobe -v error -select_streams v -show_entries packet=pts -of csv=p=0 '" + path + "'"));
    long k = 0, off = 0;
    for (std::string line; std::getline(times, line); ++k)
        off += std::stol(line) != (RetraceStartNs(k) + 500000) / 1000000;
    EXPECT_EQ(k, pictures);
    EXPECT_EQ(off, 0);
}

// The top-level boxes of an MP4 file, in order.
std::vector<std::string> TopLevelBoxes(const std::string& path) {
    std::vector<std::string> boxes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return boxes;
    unsigned char head[16];
    long long at = 0;
    while (std::fseek(file, static_cast<long>(at), SEEK_SET) == 0 && std::fread(head, 1, 8, file) == 8) {
        long long size = (head[0] << 24 | head[1] << 16 | head[2] << 8 | head[3]) & 0xFFFFFFFFLL;
        if (size == 1 && std::fread(head + 8, 1, 8, file) == 8) {
            size = 0;
            for (int k = 8; k < 16; ++k) size = size << 8 | head[k];
        }
        boxes.emplace_back(reinterpret_cast<char*>(head + 4), 4);
        if (size < 8) break;
        at += size;
    }
    std::fclose(file);
    return boxes;
}

double Psnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t bytes) {
    double sum = 0;
    for (std::size_t k = 0; k < bytes; ++k) sum += (a[k] - b[k]) * (a[k] - b[k]);
    return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(bytes) / sum);
}

// The lag (in frames, within +-range) at which `got`'s left channel best
// matches `want`'s, over the frames from `from` on.
long BestLag(const std::vector<std::int16_t>& got, const std::vector<std::int16_t>& want, long from, long range) {
    long best = 0;
    double bestScore = -1e300;
    const long frames = static_cast<long>(std::min(got.size(), want.size()) / 2);
    for (long lag = -range; lag <= range; ++lag) {
        double score = 0;
        for (long k = from; k < frames - range; ++k)
            if (k + lag >= 0) score += static_cast<double>(want[2 * k]) * got[2 * (k + lag)];
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

std::vector<std::int16_t> Samples(const std::string& bytes) {
    std::vector<std::int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

// A 4:2:0 picture of 320 x 200 blocks back at 320 x 200: each block's mean
// Y', Cb and Cr, turned into RGB by BT.709's inverse in limited range.
std::vector<std::uint8_t> BlockMeansAsRgb(const std::uint8_t* y, int blockWidth, int blockHeight) {
    const int width = 320 * blockWidth, height = 200 * blockHeight;
    const std::uint8_t* cb = y + width * height;
    const std::uint8_t* cr = cb + width * height / 4;
    std::vector<std::uint8_t> rgb(3 * FRAME_BYTES);
    for (int py = 0; py < 200; ++py)
        for (int px = 0; px < 320; ++px) {
            double sy = 0, scb = 0, scr = 0;
            for (int vy = py * blockHeight; vy < (py + 1) * blockHeight; ++vy)
                for (int vx = px * blockWidth; vx < (px + 1) * blockWidth; ++vx) {
                    sy += y[vy * width + vx];
                    scb += cb[(vy / 2) * (width / 2) + vx / 2];
                    scr += cr[(vy / 2) * (width / 2) + vx / 2];
                }
            const double n = blockWidth * blockHeight;
            const double l = (sy / n - 16) / 219, u = (scb / n - 128) / 224, v = (scr / n - 128) / 224;
            const double r = l + 1.5748 * v, b = l + 1.8556 * u, g = (l - 0.2126 * r - 0.0722 * b) / 0.7152;
            const double value[3] = {r, g, b};
            for (int ch = 0; ch < 3; ++ch)
                rgb[3 * (py * 320 + px) + ch] =
                    static_cast<std::uint8_t>(std::clamp(std::lround(value[ch] * 255), 0L, 255L));
        }
    return rgb;
}

TEST(VideoFile, UploadIsH264HighWithItsIndexFirstAndMatchesThePictures) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    struct Case {
        const char* name;
        int blockWidth, blockHeight, rate;
        const char* frameRate;
        int keyEvery;
        double minimumPsnr;
    };
    // 5 x 6 blocks share a chroma sample between two show pixels at every
    // other column boundary: this picture, whose colour changes at every
    // pixel, loses a little there.
    const Case cases[] = {{"3200x2400 every refresh", 10, 12, 0, "125875/1796", 35, 45.0},
                          {"1600x1200 at 60", 5, 6, 60, "60/1", 30, 30.0}};
    const long pictures = 120, soundFrom = 10;
    const auto sound = Sound(60000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Scratch("upload.mp4");
        VideoSettings settings;
        settings.kind = VideoKind::UPLOAD;
        settings.blockWidth = c.blockWidth;
        settings.blockHeight = c.blockHeight;
        settings.rate = c.rate;
        ASSERT_EQ(Write(path, settings, 0, pictures, soundFrom, sound), "");

        auto v = Probe(path,
                       "-select_streams v -show_entries "
                       "stream=codec_name,profile,pix_fmt,width,height,r_frame_rate,color_space,"
                       "color_range,color_primaries,color_transfer,start_time");
        EXPECT_EQ(v["codec_name"], "h264");
        EXPECT_EQ(v["profile"], "High");
        EXPECT_EQ(v["pix_fmt"], "yuv420p");
        EXPECT_EQ(v["width"], std::to_string(320 * c.blockWidth));
        EXPECT_EQ(v["height"], std::to_string(200 * c.blockHeight));
        EXPECT_EQ(v["r_frame_rate"], c.frameRate);
        EXPECT_EQ(v["color_space"] + " " + v["color_primaries"] + " " + v["color_transfer"], "bt709 bt709 bt709");
        EXPECT_EQ(v["color_range"], "tv");
        auto a = Probe(path, "-select_streams a -show_entries stream=codec_name,profile,sample_rate,start_time");
        EXPECT_EQ(a["codec_name"] + " " + a["profile"] + " " + a["sample_rate"], "aac LC 48000");
        EXPECT_EQ(a["start_time"], "0.000000");
        EXPECT_EQ(v["start_time"], "0.000000");
        const auto boxes = TopLevelBoxes(path);
        const auto moov = std::find(boxes.begin(), boxes.end(), "moov"),
                   mdat = std::find(boxes.begin(), boxes.end(), "mdat");
        EXPECT_TRUE(moov < mdat && mdat != boxes.end()) << "the index is not before the data";

        // Key frames exactly every half second, each the start of a closed group.
        std::istringstream keys(
            Output("ffprobe -v error -select_streams v -show_entries frame=key_frame,pict_type "
                   "-of csv=p=0 '" +
                   path + "'"));
        long n = 0, wrongKeys = 0;
        for (std::string line; std::getline(keys, line);)
            if (line.rfind("0,", 0) == 0 || line.rfind("1,", 0) == 0)
                wrongKeys += (line.rfind("1,I", 0) == 0) != (n++ % c.keyEvery == 0);
        const long frames = static_cast<long>(VideoFramesBefore(pictures, c.rate));
        EXPECT_EQ(n, frames);
        EXPECT_EQ(wrongKeys, 0);

        // Every third frame (a third of the bytes through the pipe), scaled
        // back down (each block's mean, BT.709's inverse), is its refresh's picture.
        const int width = 320 * c.blockWidth, height = 200 * c.blockHeight;
        const std::size_t frameBytes = static_cast<std::size_t>(width) * height * 3 / 2;
        const std::string yuv = Output("ffmpeg -v error -i '" + path +
                                       "' -map 0:v -vf \"select=not(mod(n\\,3))\" -vsync passthrough -f rawvideo "
                                       "-pix_fmt yuv420p -");
        ASSERT_EQ(yuv.size(), static_cast<std::size_t>((frames + 2) / 3) * frameBytes);
        Synthetic s;
        double worst = 99;
        for (long k = 0; k < frames; k += 3) {
            const auto rgb = BlockMeansAsRgb(reinterpret_cast<const std::uint8_t*>(yuv.data()) + k / 3 * frameBytes,
                                             c.blockWidth, c.blockHeight);
            s.Make(static_cast<long>(RefreshOfVideoFrame(k, c.rate)));
            worst = std::min(worst, Psnr(rgb.data(), s.Rgb().data(), 3 * FRAME_BYTES));
        }
        EXPECT_GE(worst, c.minimumPsnr);

        // The sound: as long as the pictures, from time 0, the music where it begins.
        const auto got = Samples(Output("ffmpeg -v error -i '" + path + "' -map 0:a -f s16le -"));
        const std::int64_t start = RetraceStartFrame(soundFrom, 48000);
        const std::int64_t end = c.rate ? frames * 48000 / c.rate : RetraceStartFrame(pictures, 48000);
        std::vector<std::int16_t> want(static_cast<std::size_t>(2 * end), 0);
        std::copy(sound.begin(), sound.begin() + 2 * std::min<std::int64_t>(end - start, 60000),
                  want.begin() + 2 * start);
        // AAC decodes whole frames of 1024: the last one is filled up with silence.
        EXPECT_GE(static_cast<std::int64_t>(got.size() / 2), end);
        EXPECT_LT(static_cast<std::int64_t>(got.size() / 2), end + 1024);
        EXPECT_EQ(BestLag(got, want, start, 1200), 0);
    }
}

// The capture scales the upload's pictures on its writer threads into a
// buffer used again for the next and lends the planes to the encoder: the
// same file as planes scaled plainly, each kept to the end, at a rate that
// drops some of them.
TEST(VideoFile, UploadScaledApartIsTheSameFileAsScaledPlainly) {
    VideoSettings settings;
    settings.kind = VideoKind::UPLOAD;
    settings.blockWidth = 5;
    settings.blockHeight = 6;
    settings.rate = 60;
    const auto sound = Sound(20000);
    const std::string plain = Scratch("plain.mp4"), apart = Scratch("apart.mp4");
    ASSERT_EQ(Write(plain, settings, 3, 90, 10, sound, true), "");
    ASSERT_EQ(Write(apart, settings, 3, 90, 10, sound), "");
    const std::string a = Output("cat '" + plain + "'"), b = Output("cat '" + apart + "'");
    EXPECT_GT(a.size(), 10000u);
    EXPECT_TRUE(a == b) << "the files differ";
}

// --- intro-capture --video, on the show's own data files ----------------

// The whole show to Esc, as the golden capture runs it: Down and Enter in the
// menu, Up to cut the models short, Esc in the final scene.
constexpr const char* WHOLE_SHOW = "1 0x50\n2 0x1C\n1000 0x48\n1400 0x01\n";

// A scratch folder holding the staged data files and the key script; the
// command runs there through the shell.
struct ShowFolder {
    std::string dir;
    explicit ShowFolder(const std::string& name) : dir(Scratch(name)) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        for (const auto& entry : std::filesystem::directory_iterator(STAGE_DIR))
            if (entry.is_regular_file() && entry.path().extension() != "" &&
                entry.path().filename().string().find('.') != std::string::npos)
                std::filesystem::copy_file(entry.path(), dir + "/" + entry.path().filename().string());
        std::FILE* keys = std::fopen((dir + "/keys.txt").c_str(), "wb");
        std::fputs(WHOLE_SHOW, keys);
        std::fclose(keys);
    }
    int Capture(const std::string& options, std::string* err = nullptr) const {
        int status = -1;
        const std::string out =
            Output("cd '" + dir + "' && '" INTRO_CAPTURE "' --keys keys.txt " + options + " 2>&1 >/dev/null", &status);
        if (err) *err = out;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The picture of refresh r in a --per-retrace capture into pngs/.
    std::string Picture(long r) const {
        char name[32];
        std::snprintf(name, sizeof name, "/pngs/%06ld.png", r);
        return dir + name;
    }
    // How many refreshes that capture holds: its pictures are numbered from 0.
    long Refreshes() const {
        long refreshes = 0;
        while (std::filesystem::exists(Picture(refreshes))) ++refreshes;
        return refreshes;
    }
};

std::vector<std::int16_t> WavSamples(const std::string& path) {
    const std::string bytes = Output("cat '" + path + "'");
    return bytes.size() > 44 ? Samples(bytes.substr(44)) : std::vector<std::int16_t>{};
}

// The capture's sound track on a video's timeline: silence, then the WAV from
// the start of the refresh the music started in, then silence to the end
// of `refreshes`. That refresh is the one whose distance to the last
// refresh the WAV covers gives its length.
std::vector<std::int16_t> TrackOnTimeline(const std::vector<std::int16_t>& wav, long refreshes, long wavEnd) {
    const long long frames = static_cast<long long>(wav.size() / 2);
    long start = 0;
    while (start < wavEnd && RetraceStartFrame(wavEnd - start, 48000) != frames) ++start;
    std::vector<std::int16_t> track(static_cast<std::size_t>(2 * RetraceStartFrame(refreshes, 48000)), 0);
    const std::size_t at = static_cast<std::size_t>(2 * RetraceStartFrame(start, 48000));
    std::copy(wav.begin(), wav.begin() + static_cast<std::ptrdiff_t>(std::min(wav.size(), track.size() - at)),
              track.begin() + static_cast<std::ptrdiff_t>(at));
    return track;
}

TEST(CaptureVideo, ArchiveOfTheWholeShowIsItsPicturesAndItsWav) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    const ShowFolder show("whole");
    std::string err;
    ASSERT_EQ(show.Capture("--per-retrace --out pngs --wav capture.wav", &err), 0) << err;
    ASSERT_EQ(show.Capture("--video saturne.mkv", &err), 0) << err;
    const long refreshes = show.Refreshes();
    ASSERT_GT(refreshes, 1000);

    const std::string rgb =
        Output("ffmpeg -v error -i '" + show.dir + "/saturne.mkv' -map 0:v -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(refreshes) * 3 * FRAME_BYTES);
    long differing = 0;
    for (long r = 0; r < refreshes; ++r) {
        testfiles::Png png;
        ASSERT_TRUE(testfiles::ReadPng(show.Picture(r), png, true)) << show.Picture(r);
        differing += png.pixels.size() != 3 * FRAME_BYTES ||
                     std::memcmp(png.pixels.data(), rgb.data() + r * 3 * FRAME_BYTES, png.pixels.size()) != 0;
    }
    EXPECT_EQ(differing, 0);

    const auto audio = Samples(Output("ffmpeg -v error -i '" + show.dir + "/saturne.mkv' -map 0:a -f s16le -"));
    const auto want = TrackOnTimeline(WavSamples(show.dir + "/capture.wav"), refreshes, refreshes - 1);
    ASSERT_EQ(audio.size(), want.size());
    EXPECT_TRUE(audio == want) << "the archive's sound is not the WAV's, in place";
    auto d = Probe(show.dir + "/saturne.mkv", "-show_entries format=duration");
    EXPECT_NEAR(std::stod(d["duration"]), static_cast<double>(RetraceStartNs(refreshes)) / 1e9, 0.001);
}

// The archive's pictures are encoded apart on the writer's threads: the file
// is the same bytes as one thread doing it all.
TEST(CaptureVideo, ArchiveIsTheSameBytesOnOneThreadOrMany) {
    const ShowFolder show("threads");
    std::string err;
    ASSERT_EQ(show.Capture("--frames 400 --threads 1 --video one.mkv", &err), 0) << err;
    ASSERT_EQ(show.Capture("--frames 400 --threads 6 --video six.mkv", &err), 0) << err;
    const std::string one = Output("cat '" + show.dir + "/one.mkv'"), six = Output("cat '" + show.dir + "/six.mkv'");
    EXPECT_GT(one.size(), 1000000u);
    EXPECT_TRUE(one == six) << "the archives differ";
}

TEST(CaptureVideo, UploadMatchesThePicturesAndTheSoundFromTimeZero) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    const ShowFolder show("upload");
    std::string err;
    // The menu, the title and the start of the first model.
    ASSERT_EQ(show.Capture("--frames 420 --per-retrace --out pngs --wav capture.wav", &err), 0) << err;
    ASSERT_EQ(show.Capture("--frames 420 --video saturne.mp4", &err), 0) << err;
    const long refreshes = show.Refreshes();
    const std::string path = show.dir + "/saturne.mp4";
    auto v = Probe(path, "-select_streams v -show_entries stream=width,height,nb_frames,start_time");
    EXPECT_EQ(v["width"] + "x" + v["height"], "3200x2400");
    EXPECT_EQ(v["nb_frames"], std::to_string(refreshes));
    EXPECT_EQ(v["start_time"], "0.000000");

    // Every tenth picture, scaled back down (each block's mean).
    const std::size_t frameBytes = 3200 * 2400 * 3 / 2;
    const std::string yuv =
        Output("ffmpeg -v error -i '" + path +
               "' -vf \"select=not(mod(n\\,10))\" -vsync passthrough -f rawvideo -pix_fmt yuv420p -");
    ASSERT_EQ(yuv.size(), static_cast<std::size_t>((refreshes + 9) / 10) * frameBytes);
    double worst = 99;
    for (long r = 0; r < refreshes; r += 10) {
        testfiles::Png png;
        ASSERT_TRUE(testfiles::ReadPng(show.Picture(r), png, true)) << show.Picture(r);
        const auto rgb =
            BlockMeansAsRgb(reinterpret_cast<const std::uint8_t*>(yuv.data()) + r / 10 * frameBytes, 10, 12);
        worst = std::min(worst, Psnr(png.pixels.data(), rgb.data(), 3 * FRAME_BYTES));
    }
    EXPECT_GE(worst, 45.0);

    // The sound from time 0, the music in the very sample it starts in.
    const auto got = Samples(Output("ffmpeg -v error -i '" + path + "' -map 0:a -f s16le -"));
    const auto want = TrackOnTimeline(WavSamples(show.dir + "/capture.wav"), refreshes, refreshes - 1);
    EXPECT_EQ(BestLag(got, want, 0, 1200), 0);
}

}   // namespace
