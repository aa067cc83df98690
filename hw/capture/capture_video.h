// intro-capture's video output: the capture's pictures, one per display
// refresh, and its sound track, in one file, through FFmpeg's libraries
// (libavformat, libavcodec, libavutil), which are loaded only when a video is
// asked for: a capture without one starts as fast as before.
//
// Two kinds (VideoKind), chosen by the file's name or by --video-preset:
//   archive (.mkv): the show's own 320 x 200 pictures, lossless (FFV1, every
//     picture a key frame, 32-bit RGB), one per refresh; the sound as FLAC,
//     the very samples of the WAV. Matroska keeps times in milliseconds: each
//     picture's time is its refresh's start rounded to the millisecond (never
//     more than half of one off, never drifting), its frame duration is the
//     refresh period to the nanosecond, and the stream's tag FRAME_RATE holds
//     the exact rate, "125875/1796".
//   upload (.mp4): H.264 High (libx264), 4:2:0, BT.709 limited range (tagged
//     so), each show pixel a block of blockWidth x blockHeight
//     (hw/capture/video_picture.h), a closed group of pictures of half a second, the
//     refresh rate kept exactly (time scale 125875, 1796 a picture) or, at
//     rate 60, a fixed pattern of the refreshes; AAC-LC at 48 kHz; the index
//     at the front. The file is written beside its destination and read back
//     there to move the index, then renamed over the destination.
//
// Time 0 of the video is the start of its first picture's refresh. The sound
// (48 kHz 16-bit stereo, as the WAV gets it) is placed from the start of the
// refresh SoundStarts names; before it the track is silent, and it is cut or
// filled with silence to the video's end. A video always has its sound
// track, silent when the show never starts the music.
//
// Every file goes through OutputFile (hw/output_file.h): Finish makes it the
// destination whole (a run that ended before its first picture, a data file
// missing say, leaves no video and the destination as it was); a failure (a full disk) leaves the destination as it
// was and names the file and the system's reason. A run cut short by a
// signal calls Finish as at any end: a valid, shorter file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class VideoKind { ARCHIVE, UPLOAD };

struct VideoSettings {
    VideoKind kind = VideoKind::ARCHIVE;
    int blockWidth = 10;   // upload: each show pixel's block, 10 x 12 gives 3200 x 2400
    int blockHeight = 12;
    int rate = 0;            // upload: 0 for one picture per refresh, else frames a second (60)
    bool progress = false;   // a progress line on standard error
    int sliceThreads = 1;    // archive: the threads each picture's encoder codes its slices on
};

// intro-capture's options as given: --video FILE (.mkv: the archive, .mp4:
// upload), --video-preset archive|upload, --scale WxH (upload: each show
// pixel's block, H/W = 6/5, up to 20x24), --rate N (upload: frames a second,
// 1 to 70). ReadVideoOptions turns them into settings with the progress line
// on; false with a message for the user when they do not fit.
struct VideoOptions {
    std::string path, preset, scale, rate;
};
bool ReadVideoOptions(const VideoOptions& options, VideoSettings& settings, std::string& error);

// The capture's picture encoders for a video: for the archive one per core,
// at most 8, as each holds about 12 MB; for the upload, whose pictures are
// only scaled there (libx264 has threads of its own), up to 3, as each holds
// several large pictures.
int VideoEncoderThreads(const VideoSettings& settings);

// The threads each of `encoders` archive encoders codes its picture's four
// slices on, so that together they keep every core busy: 1 up to 8 cores
// with 8 encoders, 2 up to 16, at most 4.
int ArchiveSliceThreads(int encoders);

// Whether this build can write a video; false with the reason.
bool VideoAvailable(std::string& why);

class CaptureSink;

// The video file as one of the capture's sinks (hw/capture/capture_sink.h):
// Open loads the libraries, opens the encoders and starts the file; null
// with `error` set (and nothing written) when any of that fails. Then:
//   - SoundStarts: the next Sound's samples start at the start of that
//     refresh; Sound: stereo frames, interleaved, following those before;
//   - Encode makes each picture (a Frame and its colour table, six-bit
//     components) ready apart, on several of the writer's threads at once:
//     the archive's encoded (each thread with an encoder of its own), the
//     upload's scaled into its planes; it may run beside any other call;
//   - Write adds them in order as the picture of refresh `number` (the
//     show's count), refreshes in increasing order;
//   - TextScreen: the show's text screen is back: the progress line, if one
//     stands, is ended, and none is shown again but the last (any thread);
//   - Finish ends the streams and makes the file the destination; when it
//     is not written whole, the failure names the file and the reason.
// Each returns "" or the failure that ends the run.
// Destroyed unfinished, the video abandons its file.
std::unique_ptr<CaptureSink> OpenVideoFile(const std::string& path, const VideoSettings& settings, std::string& error);
