// intro-capture's video output through FFmpeg's libraries: see
// hw/capture/capture_video.h. The libraries' headers are used at build time, the
// libraries themselves are loaded by name on the first Open and every call
// goes through the table below.
#include "hw/capture/capture_video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "hw/module_settings.h"
#include "hw/os.h"
#include "hw/output_file.h"
#include "hw/retrace_clock.h"
#include "hw/testa.h"
#include "hw/capture/capture_sink.h"
#include "hw/capture/video_picture.h"

namespace {

// Every entry point the output uses, with the library that holds it.
#define VIDEO_FUNCTIONS(F)                    \
    F(UTIL, av_frame_alloc)                   \
    F(UTIL, av_frame_free)                    \
    F(UTIL, av_frame_get_buffer)              \
    F(UTIL, av_frame_make_writable)           \
    F(UTIL, av_frame_unref)                   \
    F(UTIL, av_buffer_create)                 \
    F(UTIL, av_buffer_get_ref_count)          \
    F(UTIL, av_dict_set)                      \
    F(UTIL, av_dict_free)                     \
    F(UTIL, av_strerror)                      \
    F(UTIL, av_malloc)                        \
    F(UTIL, av_free)                          \
    F(UTIL, av_strdup)                        \
    F(UTIL, av_channel_layout_default)        \
    F(UTIL, av_log_set_level)                 \
    F(CODEC, avcodec_find_encoder_by_name)    \
    F(CODEC, avcodec_alloc_context3)          \
    F(CODEC, avcodec_free_context)            \
    F(CODEC, avcodec_open2)                   \
    F(CODEC, avcodec_parameters_from_context) \
    F(CODEC, avcodec_send_frame)              \
    F(CODEC, avcodec_receive_packet)          \
    F(CODEC, av_packet_alloc)                 \
    F(CODEC, av_packet_free)                  \
    F(CODEC, av_packet_ref)                   \
    F(CODEC, av_packet_unref)                 \
    F(CODEC, av_packet_rescale_ts)            \
    F(CODEC, av_new_packet)                   \
    F(FORMAT, avformat_alloc_output_context2) \
    F(FORMAT, avformat_free_context)          \
    F(FORMAT, avformat_new_stream)            \
    F(FORMAT, avformat_write_header)          \
    F(FORMAT, av_interleaved_write_frame)     \
    F(FORMAT, av_write_trailer)               \
    F(FORMAT, avio_alloc_context)             \
    F(FORMAT, avio_context_free)              \
    F(FORMAT, avio_flush)

struct Library {
    bool tried = false;
    std::string failure;
#define DECLARE(library, name) decltype(&::name) name = nullptr;
    VIDEO_FUNCTIONS(DECLARE)
#undef DECLARE
};
Library av;

// Loads the three libraries the first time; "" or why they cannot be used.
const std::string& LoadLibraries() {
    if (av.tried) return av.failure;
    av.tried = true;
    std::string why;
    void* const UTIL = os::OpenLibrary("avutil", LIBAVUTIL_VERSION_MAJOR, why);
    void* const CODEC = UTIL ? os::OpenLibrary("avcodec", LIBAVCODEC_VERSION_MAJOR, why) : nullptr;
    void* const FORMAT = CODEC ? os::OpenLibrary("avformat", LIBAVFORMAT_VERSION_MAJOR, why) : nullptr;
    if (FORMAT == nullptr) {
        av.failure = "FFmpeg's libraries cannot be loaded: " + why;
        return av.failure;
    }
#define FIND(library, name)                                                 \
    if (!os::FindFunctionAs(library, #name, av.name) && av.failure.empty()) \
        av.failure = "FFmpeg's libraries lack " #name;
    VIDEO_FUNCTIONS(FIND)
#undef FIND
    if (av.failure.empty()) av.av_log_set_level(AV_LOG_ERROR);
    return av.failure;
}

std::string Reason(int code) {
    char text[256];
    if (av.av_strerror(code, text, sizeof text) < 0) std::snprintf(text, sizeof text, "error %d", code);
    return text;
}

// The refresh rate, and its period as a time base.
constexpr AVRational REFRESH_RATE = {RETRACE_PERIOD_DENOMINATOR, RETRACE_PERIOD_NUMERATOR};
constexpr AVRational REFRESH_PERIOD = {RETRACE_PERIOD_NUMERATOR, RETRACE_PERIOD_DENOMINATOR};

// The archive's pixels as the display showed them, 1.2 times as tall as
// wide: 320x200 at a display aspect of 4:3, which players take from here.
constexpr AVRational ARCHIVE_PIXEL_ASPECT{5, 6};

// The archive's encoder settings, the same for every encoder of a file.
// Version 3: slices coded side by side and checked by CRCs; every picture a
// key frame, so that each depends on nothing before it: equal pictures give
// equal bytes, and pictures may be encoded apart, on several threads.
void ArchiveSettings(AVCodecContext* c, AVDictionary** options, int threads) {
    av.av_dict_set(options, "level", "3", 0);
    av.av_dict_set(options, "slices", "4", 0);
    av.av_dict_set(options, "slicecrc", "1", 0);
    c->width = SHOW_WIDTH;
    c->height = SHOW_HEIGHT;
    c->pix_fmt = AV_PIX_FMT_0RGB32;
    c->time_base = REFRESH_PERIOD;
    c->framerate = REFRESH_RATE;
    c->sample_aspect_ratio = ARCHIVE_PIXEL_ASPECT;
    c->gop_size = 1;
    c->thread_count = threads;
    c->thread_type = FF_THREAD_SLICE;
}

// The upload's planes, Y then Cb then Cr, each row as wide as the picture's
// (or its half), as a picture scaled apart holds them.
struct PlanesLayout {
    int width, height, chromaWidth, chromaHeight;
    std::size_t Bytes() const {
        return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) +
               2 * static_cast<std::size_t>(chromaWidth) * static_cast<std::size_t>(chromaHeight);
    }
};

PlanesLayout UploadPlanes(const VideoSettings& settings) {
    const int width = SHOW_WIDTH * settings.blockWidth, height = SHOW_HEIGHT * settings.blockHeight;
    return {width, height, (width + 1) / 2, (height + 1) / 2};
}

// A buffer lent to the encoder is ours: nothing to free.
void KeepLentBytes(void*, std::uint8_t*) {}

// The encoder `name`, opened with what `set` puts in its context and with
// `options` (freed here); nullptr with the reason in `why` otherwise.
AVCodecContext* OpenCodec(const char* name, AVDictionary** options, bool globalHeader,
                          const std::function<void(AVCodecContext*)>& set, std::string& why) {
    const AVCodec* codec = av.avcodec_find_encoder_by_name(name);
    AVCodecContext* c = codec ? av.avcodec_alloc_context3(codec) : nullptr;
    int opened = AVERROR(ENOMEM);
    if (c) {
        set(c);
        if (globalHeader) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        opened = av.avcodec_open2(c, codec, options);
    }
    av.av_dict_free(options);
    if (codec == nullptr) why = std::string("FFmpeg's libraries have no ") + name + " encoder";
    else if (opened < 0) why = std::string("cannot start the ") + name + " encoder: " + Reason(opened);
    if (why.empty()) return c;
    if (c) av.avcodec_free_context(&c);
    return nullptr;
}

// An archive encoder of its own, for a thread that encodes pictures apart:
// its codec, picture and packet are its own, freed with it, and go with it
// when it moves (between the pool and the thread using it).
struct ApartEncoder {
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;

    ApartEncoder() = default;
    ApartEncoder(ApartEncoder&& from) noexcept { Swap(from); }
    ApartEncoder& operator=(ApartEncoder&& from) noexcept {
        Swap(from);   // what this held is freed with `from`
        return *this;
    }
    ~ApartEncoder() {
        if (frame) av.av_frame_free(&frame);
        if (packet) av.av_packet_free(&packet);
        if (codec) av.avcodec_free_context(&codec);
    }

    // Opens the encoder with the archive's settings; "" or why not.
    std::string Open(bool globalHeader, int sliceThreads) {
        AVDictionary* options = nullptr;
        std::string why;
        codec = OpenCodec(
            "ffv1", &options, globalHeader, [&](AVCodecContext* c) { ArchiveSettings(c, &options, sliceThreads); },
            why);
        if (codec == nullptr) return why;
        frame = av.av_frame_alloc();
        packet = av.av_packet_alloc();
        if (frame == nullptr || packet == nullptr) return "out of memory";
        frame->format = codec->pix_fmt;
        frame->width = SHOW_WIDTH;
        frame->height = SHOW_HEIGHT;
        const int made = av.av_frame_get_buffer(frame, 0);
        return made < 0 ? "cannot keep a picture: " + Reason(made) : "";
    }

    // One picture as a packet of its own, its bytes into `bytes`; "" or why not.
    std::string Encode(const unsigned char* pixels, const unsigned char* colourTable,
                       std::vector<unsigned char>& bytes) {
        int done = av.av_frame_make_writable(frame);
        if (done >= 0) {
            FrameToBgr0(pixels, colourTable, frame->data[0], frame->linesize[0]);
            frame->pts = 0;
            done = av.avcodec_send_frame(codec, frame);
            if (done >= 0) done = av.avcodec_receive_packet(codec, packet);
            if (done >= 0) bytes.assign(packet->data, packet->data + packet->size);
            av.av_packet_unref(packet);
        }
        return done < 0 ? "cannot encode a picture: " + Reason(done) : "";
    }

private:
    void Swap(ApartEncoder& other) noexcept {
        std::swap(codec, other.codec);
        std::swap(frame, other.frame);
        std::swap(packet, other.packet);
    }
};

struct Stream {
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
};

// The video file, a sink of the capture: see hw/capture/capture_video.h.
class VideoOutput final : public CaptureSink {
public:
    VideoOutput();
    ~VideoOutput() override;   // abandons an unfinished file
    VideoOutput(const VideoOutput&) = delete;
    VideoOutput& operator=(const VideoOutput&) = delete;

    bool Open(const std::string& path, const VideoSettings& settings, std::string& error);
    bool WantsSound() const override { return true; }
    std::string SoundStarts(long retrace) override;
    std::string Sound(const std::int16_t* interleaved, std::size_t frames) override;
    std::string Encode(const CapturePicture& picture, std::vector<unsigned char>& bytes) override;
    std::string Write(const CapturePicture& picture, const std::vector<unsigned char>& bytes) override;
    void TextScreen() override;
    std::string Finish() override;

    struct State;

private:
    bool StartPicture(long retrace);
    std::string Failure() const;
    std::unique_ptr<State> state;
};

}   // namespace

struct VideoOutput::State {
    VideoSettings settings;
    OutputFile out;
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVPacket* packet = nullptr;
    Stream video, audio;
    std::string failure;   // the first one; "" while all is well
    int writeError = 0;    // errno of the first write the file refused
    bool headerWritten = false;

    // Pictures.
    long firstRetrace = -1;           // the refresh of time 0; -1 before the first picture
    long long pictures = 0;           // refreshes received
    long long videoFrames = 0;        // frames encoded
    AVFrame* planesFrame = nullptr;   // upload: a picture scaled apart, lent to the encoder

    // Archive encoders for pictures encoded apart, free for the taking.
    std::mutex apartLock;
    std::vector<ApartEncoder> apart;
    bool globalHeader = false;

    // Sound, on the video's timeline in frames at MUSIC_RATE.
    long soundRetrace = 0;             // SoundStarts' refresh
    long long soundGiven = 0;          // frames given since SoundStarts
    std::vector<std::int16_t> early;   // given before the first picture fixed time 0
    long long soundPlaced = 0;         // frames placed on the timeline (silence included)
    std::vector<std::int16_t> queue;   // placed, not yet encoded
    long long audioPts = 0;            // frames encoded

    // Progress.
    std::chrono::steady_clock::time_point started, lastShown;
    bool lineOpen = false;     // a progress line stands on the terminal, not ended
    bool textScreen = false;   // the show's text is on the terminal: the last line only
    std::mutex progressLock;   // the line is shown by the writer's thread, ended by the show's

    ~State() { Release(); }

    bool Fail(const std::string& why) {
        if (failure.empty()) failure = why;
        return false;
    }
    bool FailCode(const std::string& what, int code) {
        // A write the file refused says so itself, with the system's words, at Commit.
        return Fail(what + ": " + Reason(code));
    }

    void Release() {
        apart.clear();
        if (video.codec) av.avcodec_free_context(&video.codec);
        if (audio.codec) av.avcodec_free_context(&audio.codec);
        if (packet) av.av_packet_free(&packet);
        if (planesFrame) av.av_frame_free(&planesFrame);
        if (format) {
            av.avformat_free_context(format);
            format = nullptr;
        }
        if (io) {
            av.av_free(io->buffer);
            av.avio_context_free(&io);
        }
    }

    // The muxer's writes and seeks, into the OutputFile. Each write is
    // flushed to the system, so that what the muxer reads back through its
    // own handle (the MP4 index moved to the front) is what it wrote.
    static int WriteBytes(void* opaque, std::uint8_t* bytes, int size) {
        auto* self = static_cast<State*>(opaque);
        errno = 0;
        if (self->writeError == 0 && (!self->out.Write(bytes, static_cast<std::size_t>(size)) || !self->out.FlushNow()))
            self->writeError = errno != 0 ? errno : EIO;
        return self->writeError == 0 ? size : AVERROR(self->writeError);
    }
    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
        std::FILE* file = static_cast<State*>(opaque)->out.Stream();
        if (std::fflush(file) != 0) return AVERROR(errno);
        if (whence & AVSEEK_SIZE) {
            const long long here = os::FileOffset(file);
            if (here < 0 || !os::SeekFile(file, 0, SEEK_END)) return AVERROR(errno);
            const long long size = os::FileOffset(file);
            os::SeekFile(file, here, SEEK_SET);
            return size;
        }
        if (!os::SeekFile(file, offset, whence & ~AVSEEK_FORCE)) return AVERROR(errno);
        return os::FileOffset(file);
    }

    bool OpenEncoder(Stream& s, const char* name, AVDictionary** options,
                     const std::function<void(AVCodecContext*)>& set);
    bool OpenVideo();
    bool OpenAudio();
    bool Send(Stream& s, AVFrame* frame);
    bool WritePacket(Stream& s, AVPacket* p);
    bool EncodePlanes(const std::vector<unsigned char>& bytes);
    void ScaleUploadPicture(const CapturePicture& picture, std::vector<unsigned char>& bytes) const;
    std::string EncodeArchivePicture(const CapturePicture& picture, std::vector<unsigned char>& bytes);
    void Place(const std::int16_t* interleaved, std::size_t frames, long long at);
    bool EncodeSound(bool all);
    void ShowProgress(bool last);
    void EndProgressLine();
};

bool VideoOutput::State::OpenEncoder(Stream& s, const char* name, AVDictionary** options,
                                     const std::function<void(AVCodecContext*)>& set) {
    globalHeader = (format->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    std::string why;
    s.codec = OpenCodec(name, options, globalHeader, set, why);
    if (s.codec == nullptr) return Fail(why);
    s.stream = av.avformat_new_stream(format, nullptr);
    if (s.stream == nullptr) return Fail("out of memory");
    const int copied = av.avcodec_parameters_from_context(s.stream->codecpar, s.codec);
    if (copied < 0) return FailCode("cannot describe the stream", copied);
    s.stream->time_base = s.codec->time_base;
    s.stream->sample_aspect_ratio = s.codec->sample_aspect_ratio;
    return true;
}

bool VideoOutput::State::OpenVideo() {
    AVDictionary* options = nullptr;
    const bool archive = settings.kind == VideoKind::ARCHIVE;
    const int width = archive ? SHOW_WIDTH : SHOW_WIDTH * settings.blockWidth;
    const int height = archive ? SHOW_HEIGHT : SHOW_HEIGHT * settings.blockHeight;
    const AVRational rate = settings.rate == 0 ? REFRESH_RATE : AVRational{settings.rate, 1};
    if (!archive) {
        av.av_dict_set(&options, "profile", "high", 0);
        av.av_dict_set(&options, "preset", "veryfast", 0);
        // One quantizer for every picture, and no weighted prediction: the
        // rate control's and the weighting's look at each picture at half
        // size runs on the one thread that hands libx264 its pictures, and
        // held the whole encoding to that thread's pace (1.3 times real time
        // at 3200 x 2400, with most cores idle). Quantizer 18 gives a file
        // about 7% larger than a constant rate factor of 16 did.
        av.av_dict_set(&options, "qp", "18", 0);
        // A key frame exactly every half second, no more: no scene cuts.
        // The show's pictures are large blocks that move by whole blocks:
        // the quickest motion search finds them, and pictures predicted from
        // the one before only (no B frames) cost about 27% less processor
        // time for a file about 18% larger.
        av.av_dict_set(&options, "x264-params", "scenecut=0:open-gop=0:subme=1:me=dia:bframes=0:weightp=0", 0);
    }
    const int groupOfPictures = std::max(1, (rate.num / rate.den) / 2);
    // The archive's stream encoder only describes the stream (its header):
    // the pool's encoders, with the same settings, make its pictures.
    if (!OpenEncoder(video, archive ? "ffv1" : "libx264", &options, [&](AVCodecContext* c) {
            if (archive) return ArchiveSettings(c, &options, 1);
            c->width = width;
            c->height = height;
            c->pix_fmt = AV_PIX_FMT_YUV420P;
            c->time_base = AVRational{rate.den, rate.num};
            c->framerate = rate;
            c->sample_aspect_ratio = AVRational{1, 1};
            c->gop_size = groupOfPictures;
            c->keyint_min = groupOfPictures;
            c->thread_count = 0;
            c->colorspace = AVCOL_SPC_BT709;
            c->color_primaries = AVCOL_PRI_BT709;
            c->color_trc = AVCOL_TRC_BT709;
            c->color_range = AVCOL_RANGE_MPEG;
        }))
        return false;
    video.stream->avg_frame_rate = rate;
    video.stream->r_frame_rate = rate;
    if (archive) {
        const std::string exactRate =
            std::to_string(RETRACE_PERIOD_DENOMINATOR) + "/" + std::to_string(RETRACE_PERIOD_NUMERATOR);
        av.av_dict_set(&video.stream->metadata, "FRAME_RATE", exactRate.c_str(), 0);
    }
    return true;
}

bool VideoOutput::State::OpenAudio() {
    AVDictionary* options = nullptr;
    const bool archive = settings.kind == VideoKind::ARCHIVE;
    // The AAC encoder's quicker search: at 384 kbit/s it costs half the
    // processor time, on the thread that takes the pictures in order.
    if (!archive) av.av_dict_set(&options, "aac_coder", "fast", 0);
    if (!OpenEncoder(audio, archive ? "flac" : "aac", &options, [&](AVCodecContext* c) {
            c->sample_fmt = archive ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
            c->sample_rate = MUSIC_RATE;
            av.av_channel_layout_default(&c->ch_layout, 2);
            c->time_base = AVRational{1, MUSIC_RATE};
            if (!archive) {
                c->bit_rate = 384000;
                c->profile = FF_PROFILE_AAC_LOW;
            }
        }))
        return false;
    return true;
}

// Hands a frame (nullptr: the end) to the encoder and writes what comes out.
bool VideoOutput::State::Send(Stream& s, AVFrame* frame) {
    const int sent = av.avcodec_send_frame(s.codec, frame);
    if (sent < 0) return FailCode("cannot encode", sent);
    for (;;) {
        const int got = av.avcodec_receive_packet(s.codec, packet);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
        if (got < 0) return FailCode("cannot encode", got);
        if (!WritePacket(s, packet)) return false;
    }
}

bool VideoOutput::State::WritePacket(Stream& s, AVPacket* p) {
    p->stream_index = s.stream->index;
    av.av_packet_rescale_ts(p, s.codec->time_base, s.stream->time_base);
    const int written = av.av_interleaved_write_frame(format, p);
    if (written < 0) return FailCode("cannot write " + out.Path(), written);
    return true;
}

// One video frame of a picture scaled apart (Encode), its planes lent
// to the encoder rather than copied: libx264 copies a picture into its own
// as it takes it, which the buffer's count of references, back to ours
// alone, confirms; an encoder that kept it would see the bytes change under
// it, and ends the run instead.
bool VideoOutput::State::EncodePlanes(const std::vector<unsigned char>& bytes) {
    const PlanesLayout layout = UploadPlanes(settings);
    if (bytes.size() != layout.Bytes()) return Fail("a picture scaled apart has the wrong size");
    AVFrame* f = planesFrame;
    f->buf[0] = av.av_buffer_create(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), KeepLentBytes, nullptr,
                                    AV_BUFFER_FLAG_READONLY);
    if (f->buf[0] == nullptr) return Fail("out of memory");
    f->format = AV_PIX_FMT_YUV420P;
    f->width = layout.width;
    f->height = layout.height;
    std::uint8_t* at = f->buf[0]->data;
    const std::size_t lumaBytes = static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.height);
    const std::size_t chromaBytes =
        static_cast<std::size_t>(layout.chromaWidth) * static_cast<std::size_t>(layout.chromaHeight);
    f->data[0] = at;
    f->data[1] = at + lumaBytes;
    f->data[2] = at + lumaBytes + chromaBytes;
    f->linesize[0] = layout.width;
    f->linesize[1] = f->linesize[2] = layout.chromaWidth;
    f->pts = videoFrames++;
    const bool sent = Send(video, f);
    const bool onlyOurs = av.av_buffer_get_ref_count(f->buf[0]) == 1;
    av.av_frame_unref(f);
    if (sent && !onlyOurs) return Fail("the H.264 encoder kept a picture lent to it");
    return sent;
}

// Puts `frames` stereo frames, the first at timeline frame `at`, after what
// is placed: silence fills a gap, and what falls before it (before time 0)
// is dropped.
void VideoOutput::State::Place(const std::int16_t* interleaved, std::size_t frames, long long at) {
    if (at > soundPlaced) {
        queue.insert(queue.end(), static_cast<std::size_t>(2 * (at - soundPlaced)), 0);
        soundPlaced = at;
    }
    const long long skip = std::min<long long>(soundPlaced - at, static_cast<long long>(frames));
    queue.insert(queue.end(), interleaved + 2 * skip, interleaved + 2 * frames);
    soundPlaced += static_cast<long long>(frames) - skip;
}

// Encodes the queued sound in the encoder's frame size; with `all`, the
// rest too, as one shorter frame.
bool VideoOutput::State::EncodeSound(bool all) {
    const long long size = audio.codec->frame_size > 0 ? audio.codec->frame_size : 4096;
    std::size_t used = 0;
    const std::size_t queued = queue.size() / 2;
    while (queued - used >= static_cast<std::size_t>(size) || (all && queued > used)) {
        const int frames = static_cast<int>(std::min<long long>(size, static_cast<long long>(queued - used)));
        // A frame of its own each time: the encoder may keep a reference to the last one.
        AVFrame* f = av.av_frame_alloc();
        if (f == nullptr) return Fail("out of memory");
        f->nb_samples = frames;
        f->format = audio.codec->sample_fmt;
        f->sample_rate = MUSIC_RATE;
        av.av_channel_layout_default(&f->ch_layout, 2);
        const int got = av.av_frame_get_buffer(f, 0);
        if (got < 0) {
            av.av_frame_free(&f);
            return FailCode("cannot make a sound frame", got);
        }
        const std::int16_t* from = queue.data() + 2 * used;
        if (settings.kind == VideoKind::ARCHIVE) {
            std::memcpy(f->data[0], from, static_cast<std::size_t>(frames) * 2 * sizeof(std::int16_t));
        } else {
            auto* left = reinterpret_cast<float*>(f->data[0]);
            auto* right = reinterpret_cast<float*>(f->data[1]);
            for (int k = 0; k < frames; ++k) {
                left[k] = static_cast<float>(from[2 * k]) / 32768.0f;
                right[k] = static_cast<float>(from[2 * k + 1]) / 32768.0f;
            }
        }
        f->pts = audioPts;
        audioPts += frames;
        used += static_cast<std::size_t>(frames);
        const bool sent = Send(audio, f);
        av.av_frame_free(&f);
        if (!sent) return false;
    }
    queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(2 * used));
    return true;
}

void VideoOutput::State::ShowProgress(bool last) {
    if (!settings.progress) return;
    const std::lock_guard<std::mutex> held(progressLock);
    if (textScreen && !last) return;
    const auto now = std::chrono::steady_clock::now();
    if (!last && now - lastShown < std::chrono::milliseconds(250)) return;
    lastShown = now;
    const double shown = static_cast<double>(RetraceStartNs(pictures)) / 1e9;
    const double spent = std::chrono::duration<double>(now - started).count();
    std::fprintf(stderr, "\rintro-capture: video: %lld pictures, %.1f s of the show in %.1f s (%.1fx real time)%s",
                 pictures, shown, spent, spent > 0 ? shown / spent : 0.0, last ? "\n" : "");
    std::fflush(stderr);
    lineOpen = !last;
}

// Ends a progress line left standing (a run that failed), so that what is
// said next starts a line of its own.
void VideoOutput::State::EndProgressLine() {
    const std::lock_guard<std::mutex> held(progressLock);
    if (!lineOpen) return;
    std::fputc('\n', stderr);
    lineOpen = false;
}

void VideoOutput::TextScreen() {
    state->EndProgressLine();
    const std::lock_guard<std::mutex> held(state->progressLock);
    state->textScreen = true;
}

bool VideoAvailable(std::string& why) {
    why = LoadLibraries();
    return why.empty();
}

VideoOutput::VideoOutput() : state(std::make_unique<State>()) {}
VideoOutput::~VideoOutput() = default;

bool VideoOutput::Open(const std::string& path, const VideoSettings& settings, std::string& error) {
    State& s = *state;
    s.settings = settings;
    // The progress line is for a person watching, on a terminal only.
    s.settings.progress = settings.progress && os::IsTerminal(stderr);
    error = LoadLibraries();
    if (!error.empty()) return false;
    const bool archive = settings.kind == VideoKind::ARCHIVE;
    const auto fail = [&](const std::string& why) {
        error = s.failure.empty() ? why : s.failure;
        s.Release();
        s.out.Abandon();
        return false;
    };
    if (!s.out.Open(path, error)) return false;
    if (av.avformat_alloc_output_context2(&s.format, nullptr, archive ? "matroska" : "mp4", nullptr) < 0 ||
        s.format == nullptr)
        return fail("FFmpeg's libraries cannot write " + std::string(archive ? "Matroska" : "MP4"));
    constexpr int BUFFER = 1 << 20;
    auto* buffer = static_cast<unsigned char*>(av.av_malloc(BUFFER));
    s.io = buffer ? av.avio_alloc_context(buffer, BUFFER, 1, &s, nullptr, State::WriteBytes, State::Seek) : nullptr;
    if (s.io == nullptr) {
        av.av_free(buffer);
        return fail("out of memory");
    }
    s.format->pb = s.io;
    s.format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;
    // The MP4 muxer reads back the file by its name to move the index.
    s.format->url = av.av_strdup(s.out.TemporaryPath().c_str());
    s.packet = av.av_packet_alloc();
    s.planesFrame = av.av_frame_alloc();
    if (s.packet == nullptr || s.planesFrame == nullptr) return fail("out of memory");
    if (!s.OpenVideo() || !s.OpenAudio()) return fail(s.failure);
    AVDictionary* options = nullptr;
    if (!archive) av.av_dict_set(&options, "movflags", "+faststart", 0);
    const int written = av.avformat_write_header(s.format, &options);
    av.av_dict_free(&options);
    if (written < 0) return fail("cannot write " + path + ": " + Reason(written));
    s.headerWritten = true;
    s.started = s.lastShown = std::chrono::steady_clock::now();
    return true;
}

// The start of every picture: the first one fixes time 0 (and places the
// sound given before it). False once anything has failed.
bool VideoOutput::StartPicture(long retrace) {
    State& s = *state;
    if (!s.failure.empty() || !s.headerWritten) return false;
    if (s.firstRetrace < 0) {
        s.firstRetrace = retrace;
        // The sound given before time 0 was known goes on the timeline now.
        std::vector<std::int16_t> early;
        early.swap(s.early);
        s.soundGiven = 0;
        Sound(early.data(), early.size() / 2);
    }
    s.pictures = retrace - s.firstRetrace + 1;
    return s.failure.empty();
}

// The archive's pictures are encoded here, and the upload's scaled, on the
// writer's threads side by side; Write adds them in order. Before the file
// is started, no bytes.
std::string VideoOutput::Encode(const CapturePicture& picture, std::vector<unsigned char>& bytes) {
    State& s = *state;
    if (!s.headerWritten) {
        bytes.clear();
        return "";
    }
    if (s.settings.kind == VideoKind::UPLOAD) {
        s.ScaleUploadPicture(picture, bytes);
        return "";
    }
    return s.EncodeArchivePicture(picture, bytes);
}

// The upload's planes of one picture, scaled here beside the other pictures;
// the encoder takes them in order (Write). Every byte is written: no clearing.
void VideoOutput::State::ScaleUploadPicture(const CapturePicture& picture, std::vector<unsigned char>& bytes) const {
    const PlanesLayout layout = UploadPlanes(settings);
    if (bytes.size() != layout.Bytes()) bytes.resize(layout.Bytes());
    YCbCr colours[256];
    ColoursToYCbCr(picture.colourTable, colours);
    std::uint8_t* at = bytes.data();
    const std::size_t lumaBytes = static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.height);
    const std::size_t chromaBytes =
        static_cast<std::size_t>(layout.chromaWidth) * static_cast<std::size_t>(layout.chromaHeight);
    ScaleToYuv420(
        picture.pixels, colours, settings.blockWidth, settings.blockHeight,
        {at, layout.width, at + lumaBytes, layout.chromaWidth, at + lumaBytes + chromaBytes, layout.chromaWidth});
}

// One archive picture, encoded by an encoder of the pool (a new one when
// all are busy), which goes back to the pool once it has done so.
std::string VideoOutput::State::EncodeArchivePicture(const CapturePicture& picture, std::vector<unsigned char>& bytes) {
    bytes.clear();
    ApartEncoder e;
    {
        const std::lock_guard<std::mutex> held(apartLock);
        if (!apart.empty()) {
            e = std::move(apart.back());
            apart.pop_back();
        }
    }
    std::string why = e.codec ? "" : e.Open(globalHeader, settings.sliceThreads);
    if (why.empty()) why = e.Encode(picture.pixels, picture.colourTable, bytes);
    if (!why.empty()) return why;   // the encoder goes with `e`
    const std::lock_guard<std::mutex> held(apartLock);
    apart.push_back(std::move(e));
    return "";
}

std::string VideoOutput::Write(const CapturePicture& picture, const std::vector<unsigned char>& bytes) {
    State& s = *state;
    if (!StartPicture(picture.number)) return Failure();
    if (s.settings.kind == VideoKind::UPLOAD) {
        const long long refresh = s.pictures - 1;
        while (RefreshOfVideoFrame(s.videoFrames, s.settings.rate) <= refresh)
            if (!s.EncodePlanes(bytes)) return Failure();
        s.ShowProgress(false);
        return "";
    }
    const int made = av.av_new_packet(s.packet, static_cast<int>(bytes.size()));
    if (made < 0) {
        s.FailCode("cannot keep a picture", made);
        return Failure();
    }
    std::memcpy(s.packet->data, bytes.data(), bytes.size());
    s.packet->flags |= AV_PKT_FLAG_KEY;
    s.packet->pts = s.packet->dts = s.videoFrames++;
    s.packet->duration = 1;
    const bool written = s.WritePacket(s.video, s.packet);
    s.ShowProgress(false);
    return written ? "" : Failure();
}

std::string VideoOutput::SoundStarts(long retrace) {
    state->soundRetrace = retrace;
    state->soundGiven = 0;
    return "";
}

std::string VideoOutput::Sound(const std::int16_t* interleaved, std::size_t frames) {
    State& s = *state;
    if (!s.failure.empty() || !s.headerWritten) return Failure();
    if (s.firstRetrace < 0) {
        s.early.insert(s.early.end(), interleaved, interleaved + 2 * frames);
        return "";
    }
    // Where SoundStarts' refresh starts on the video's timeline (before time
    // 0 when the pictures start later).
    const long from = s.soundRetrace - s.firstRetrace;
    const long long start = from >= 0 ? RetraceStartFrame(from, MUSIC_RATE) : -RetraceStartFrame(-from, MUSIC_RATE);
    s.Place(interleaved, frames, start + s.soundGiven);
    s.soundGiven += static_cast<long long>(frames);
    return s.EncodeSound(false) ? "" : Failure();
}

std::string VideoOutput::Finish() {
    State& s = *state;
    // A run that ended before its first picture (a data file missing, say)
    // leaves no video, and the destination as it was: a file of no pictures
    // is no video at all.
    if (s.firstRetrace < 0 && s.failure.empty() && s.writeError == 0) {
        s.Release();
        s.headerWritten = false;
        s.out.Abandon();
        return "";
    }
    if (s.headerWritten && s.failure.empty()) {
        // The sound to the video's end: its last frame's moment plus one.
        const long long end = s.settings.rate == 0 ? RetraceStartFrame(s.videoFrames, MUSIC_RATE)
                                                   : s.videoFrames * MUSIC_RATE / s.settings.rate;
        if (s.soundPlaced < end) {
            const std::vector<std::int16_t> silence(static_cast<std::size_t>(2 * (end - s.soundPlaced)), 0);
            s.Place(silence.data(), silence.size() / 2, s.soundPlaced);
        }
        const long long over = s.soundPlaced - end;
        if (over > 0) {
            const long long cut = std::min<long long>(over, static_cast<long long>(s.queue.size() / 2));
            s.queue.resize(s.queue.size() - static_cast<std::size_t>(2 * cut));
        }
        if (s.EncodeSound(true) && s.Send(s.audio, nullptr) && s.Send(s.video, nullptr)) {
            const int ended = av.av_write_trailer(s.format);
            if (ended < 0) s.FailCode("cannot write " + s.out.Path(), ended);
            av.avio_flush(s.io);
        }
        s.ShowProgress(true);
    }
    s.EndProgressLine();
    const std::string failure = Failure();
    s.Release();
    s.headerWritten = false;
    if (!failure.empty()) {
        s.out.Abandon();
        return failure;
    }
    std::string error;
    return s.out.Commit(error) ? "" : error;
}

std::string VideoOutput::Failure() const {
    // A write the file refused is told in the system's words.
    if (state->writeError != 0) return "cannot write " + state->out.Path() + ": " + std::strerror(state->writeError);
    return state->failure;
}

std::unique_ptr<CaptureSink> OpenVideoFile(const std::string& path, const VideoSettings& settings, std::string& error) {
    auto video = std::make_unique<VideoOutput>();
    if (!video->Open(path, settings, error)) return nullptr;
    return video;
}
