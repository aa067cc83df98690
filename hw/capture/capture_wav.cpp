// The capture's WAV file: see hw/capture/capture_wav.h.
#include "hw/capture/capture_wav.h"

#include <cerrno>
#include <cstring>

#include "hw/module_settings.h"
#include "hw/os.h"

namespace {

constexpr int WAV_HEADER_BYTES = 44;
constexpr int WAV_FRAME_BYTES = 4;

void PutLittle(unsigned char* at, std::uint32_t value, int bytes) {
    for (int b = 0; b < bytes; ++b) at[b] = static_cast<unsigned char>(value >> (8 * b));
}

// The header of a 48 kHz 16-bit stereo WAV of `frames` frames.
void MakeHeader(long long frames, unsigned char (&h)[WAV_HEADER_BYTES]) {
    const std::uint32_t data = static_cast<std::uint32_t>(frames * WAV_FRAME_BYTES);
    const unsigned char fixed[WAV_HEADER_BYTES] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                                   16, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                   4, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
    std::memcpy(h, fixed, sizeof h);
    PutLittle(h + 4, 36 + data, 4);
    PutLittle(h + 24, MUSIC_RATE, 4);
    PutLittle(h + 28, MUSIC_RATE * WAV_FRAME_BYTES, 4);
    PutLittle(h + 40, data, 4);
}

}  // namespace

bool WavTrack::Open(const std::string& path, std::string& error) {
    frames = 0;
    if (!out.Open(path, error)) return false;
    unsigned char header[WAV_HEADER_BYTES];
    MakeHeader(0, header);
    if (out.Write(header, sizeof header)) return true;
    error = out.Failure();
    out.Abandon();
    return false;
}

bool WavTrack::Append(const std::int16_t* interleaved, std::size_t count) {
    if (!out.Write(interleaved, count * WAV_FRAME_BYTES)) return false;
    frames += static_cast<long long>(count);
    return true;
}

std::string WavTrack::Finish(long long keep) {
    if (!out.IsOpen()) return "";
    std::string error;
    if (!out.Failure().empty()) {
        out.Commit(error);   // reports the failure and drops the file
        return error;
    }
    if (frames > keep) {
        if (!os::TruncateFile(out.Stream(), WAV_HEADER_BYTES + keep * WAV_FRAME_BYTES)) {
            const int failed = errno;
            out.Abandon();
            return "cannot write " + out.Path() + ": " + std::strerror(failed);
        }
        frames = keep;
    }
    unsigned char header[WAV_HEADER_BYTES];
    MakeHeader(frames, header);
    if (!os::SeekFile(out.Stream(), 0, SEEK_SET)) {
        const int failed = errno;
        out.Abandon();
        return "cannot write " + out.Path() + ": " + std::strerror(failed);
    }
    out.Write(header, sizeof header);
    return out.Commit(error) ? "" : error;
}
