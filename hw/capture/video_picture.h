// The show's pictures as a video's: colours, sizes and timing, the pure part
// of intro-capture's video output (hw/capture/capture_video.h), apart so that its
// tests can check it without an encoder.
//
// Colour: a six-bit component c shows as (c << 2) | (c >> 4), as everywhere
// else. A video for upload carries Y'CbCr by BT.709 in limited range (Y' 16
// to 235, Cb and Cr 16 to 240), each of the 256 colours converted once by
// the formula below in double precision and rounded to the nearest: the same
// bytes on every machine.
//
// Size: each show pixel becomes a block of blockWidth x blockHeight video
// pixels, nearest neighbour, no filtering. A 4:3 picture from 320 x 200 needs
// blockHeight / blockWidth = 6/5; with both even every 2 x 2 chroma sample of
// 4:2:0 lies inside one show pixel and takes its colour exactly. With an odd
// width (5 x 6) a chroma sample on a column boundary takes the rounded mean
// of the two colours it covers.
//
// Timing: the display refreshes 125875/1796 times a second. At that rate the
// video has one picture per refresh. At a lower whole rate (60) video frame n
// shows the refresh under way at n / rate seconds: a fixed pattern that drops
// 10.086 of every 70.086 refreshes, never two in a row, and keeps each
// picture at its own moment, so the sound stays in sync.
#pragma once
#include <cstdint>

#include "hw/retrace_clock.h"

constexpr int SHOW_WIDTH = 320;
constexpr int SHOW_HEIGHT = 200;

struct YCbCr {
    std::uint8_t y, cb, cr;
};

// The colour table's 256 entries (six-bit components) as BT.709 limited-range
// Y'CbCr.
void ColoursToYCbCr(const unsigned char* colourTable, YCbCr out[256]);

// A Frame scaled by whole blocks into the three planes of a 4:2:0 picture of
// 320 * blockWidth by 200 * blockHeight (both block sides >= 1; chroma planes
// half each way, rounded up). Strides are in bytes.
struct Yuv420Planes {
    std::uint8_t* y;
    int yStride;
    std::uint8_t* cb;
    int cbStride;
    std::uint8_t* cr;
    int crStride;
};
void ScaleToYuv420(const unsigned char* pixels, const YCbCr colours[256], int blockWidth, int blockHeight,
                   const Yuv420Planes& planes);

// A Frame as 320 x 200 packed 32-bit pixels, bytes blue, green, red, 0.
void FrameToBgr0(const unsigned char* pixels, const unsigned char* colourTable, std::uint8_t* out, int stride);

// The refresh (counted from the video's first) that video frame n shows at
// `rate` frames a second (rate <= 70); at rate 0, refresh n itself.
constexpr std::int64_t RefreshOfVideoFrame(std::int64_t n, int rate) {
    // Refresh R spans [R, R + 1) * 1796/125875 s; n / rate falls in
    // floor(n * 125875 / (rate * 1796)).
    return rate == 0 ? n
                     : n * RETRACE_PERIOD_DENOMINATOR / (static_cast<std::int64_t>(rate) * RETRACE_PERIOD_NUMERATOR);
}

// The number of video frames whose moment falls before refresh `refreshes`
// begins: the frames a video of that many refreshes holds.
constexpr std::int64_t VideoFramesBefore(std::int64_t refreshes, int rate) {
    // The smallest n with n / rate >= refreshes * 1796/125875.
    if (rate == 0) return refreshes;
    const std::int64_t num = refreshes * RETRACE_PERIOD_NUMERATOR * rate;
    return (num + RETRACE_PERIOD_DENOMINATOR - 1) / RETRACE_PERIOD_DENOMINATOR;
}
