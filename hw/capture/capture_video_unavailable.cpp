// The video output of a build without FFmpeg's libraries (the Windows
// build): every call says why there is no video. See hw/capture/capture_video.h.
#include "hw/capture/capture_video.h"

#ifndef VIDEO_UNAVAILABLE_REASON
#define VIDEO_UNAVAILABLE_REASON "this build has no video output"
#endif

struct VideoOutput::State {};

bool VideoAvailable(std::string& why) {
    why = "--video is not available in this build: " VIDEO_UNAVAILABLE_REASON;
    return false;
}

VideoOutput::VideoOutput() : state(std::make_unique<State>()) {}
VideoOutput::~VideoOutput() = default;
bool VideoOutput::Open(const std::string&, const VideoSettings&, std::string& error) { return VideoAvailable(error); }
std::string VideoOutput::EncodeApart(const unsigned char*, const unsigned char*, std::vector<unsigned char>&) {
    return Failure();
}
bool VideoOutput::AddEncoded(long, const std::vector<unsigned char>&) { return false; }
void VideoOutput::SoundFrom(long) {}
bool VideoOutput::AddSound(const std::int16_t*, std::size_t) { return false; }
bool VideoOutput::Finish(std::string& error) { return VideoAvailable(error); }
std::string VideoOutput::Failure() const {
    std::string why;
    VideoAvailable(why);
    return why;
}
