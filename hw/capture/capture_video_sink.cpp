// The video file as a sink of the capture (hw/capture/capture_sink.h): see
// hw/capture/capture_video.h.
#include "hw/capture/capture_sink.h"
#include "hw/capture/capture_video.h"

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
    // The archive's pictures are encoded here, and the upload's scaled, on the
    // writer's threads side by side; Write adds them in order.
    std::string Encode(const CapturePicture& picture, std::vector<unsigned char>& encoded) override {
        return video.EncodeApart(picture.pixels, picture.colourTable, encoded);
    }
    std::string Write(const CapturePicture& picture, const std::vector<unsigned char>& encoded) override {
        return video.AddEncoded(picture.number, encoded) ? "" : video.Failure();
    }
    void TextScreen() override { video.TextScreen(); }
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
