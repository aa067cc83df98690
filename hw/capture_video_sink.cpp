// The video file as a sink of the capture (hw/capture_sink.h): see
// hw/capture_video.h. Its work is all in Write, which gets the pictures in
// order; the encoders of the video use threads of their own.
#include "hw/capture_sink.h"
#include "hw/capture_video.h"

namespace {

class VideoSink : public CaptureSink {
public:
    bool Open(const std::string& path, const VideoSettings& settings, std::string& error) {
        return video.Open(path, settings, error);
    }
    bool WantsSound() const override { return true; }
    std::string SoundStarts(long retrace) override {
        video.SoundFrom(retrace);
        return "";
    }
    std::string Sound(const std::int16_t* interleaved, std::size_t frames) override {
        return video.AddSound(interleaved, frames) ? "" : video.Failure();
    }
    std::string Write(const CapturePicture& picture, const std::vector<unsigned char>&) override {
        return video.AddPicture(picture.number, picture.pixels, picture.colourTable) ? "" : video.Failure();
    }
    std::string Finish() override {
        std::string error;
        return video.Finish(error) ? "" : error;
    }

private:
    VideoOutput video;
};

}  // namespace

std::unique_ptr<CaptureSink> OpenVideoFile(const std::string& path, const VideoSettings& settings,
                                           std::string& error) {
    auto sink = std::make_unique<VideoSink>();
    if (!sink->Open(path, settings, error)) return nullptr;
    return sink;
}
