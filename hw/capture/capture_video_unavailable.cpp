// The video output of a build without FFmpeg's libraries (the Windows
// build): no video file opens, and each says why. See hw/capture/capture_video.h.
#include "hw/capture/capture_sink.h"
#include "hw/capture/capture_video.h"

#ifndef VIDEO_UNAVAILABLE_REASON
#define VIDEO_UNAVAILABLE_REASON "this build has no video output"
#endif

bool VideoAvailable(std::string& why) {
    why = "--video is not available in this build: " VIDEO_UNAVAILABLE_REASON;
    return false;
}

std::unique_ptr<CaptureSink> OpenVideoFile(const std::string&, const VideoSettings&, std::string& error) {
    VideoAvailable(error);
    return nullptr;
}
