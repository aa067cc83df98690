// The capture's WAV file: see hw/capture/capture_wav.h.
#include "hw/capture/capture_wav.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "hw/module_settings.h"
#include "hw/os.h"

namespace {

constexpr int WAV_HEADER_BYTES = 44;
constexpr int WAV_FRAME_BYTES = 4;
// RF64's header: "RF64", its ds64 chunk of 28 bytes (the 64-bit sizes),
// then the same "fmt " and "data" chunks, their 32-bit sizes all ones.
constexpr int RF64_HEADER_BYTES = WAV_HEADER_BYTES + 36;
// A RIFF file's size past its first 8 bytes must fit in 32 bits.
constexpr long long RIFF_MOST = 0xFFFFFFFFLL;

void PutLittle(unsigned char* at, unsigned long long value, int bytes) {
    for (int b = 0; b < bytes; ++b) at[b] = static_cast<unsigned char>(value >> (8 * b));
}

// The format chunk of 48 kHz 16-bit stereo PCM, "fmt " and its 16 bytes.
void PutFormat(unsigned char* at) {
    const unsigned char fixed[24] = {'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 16, 0};
    std::memcpy(at, fixed, sizeof fixed);
    PutLittle(at + 12, MUSIC_RATE, 4);
    PutLittle(at + 16, MUSIC_RATE * WAV_FRAME_BYTES, 4);
}

// The header of a WAV of `frames` frames whose sizes fit the RIFF's 32 bits.
void MakeHeader(long long frames, unsigned char (&h)[WAV_HEADER_BYTES]) {
    const long long data = frames * WAV_FRAME_BYTES;
    std::memcpy(h, "RIFF\0\0\0\0WAVE", 12);
    PutLittle(h + 4, static_cast<unsigned long long>(36 + data), 4);
    PutFormat(h + 12);
    std::memcpy(h + 36, "data", 4);
    PutLittle(h + 40, static_cast<unsigned long long>(data), 4);
}

// The header of an RF64 file (EBU Tech 3306) of `frames` frames, as players
// read a WAV past 4 GiB: the true sizes in the ds64 chunk.
void MakeRf64Header(long long frames, unsigned char (&h)[RF64_HEADER_BYTES]) {
    const long long data = frames * WAV_FRAME_BYTES;
    std::memcpy(h, "RF64\xff\xff\xff\xffWAVEds64", 16);
    PutLittle(h + 16, 28, 4);
    PutLittle(h + 20, static_cast<unsigned long long>(RF64_HEADER_BYTES - 8 + data), 8);
    PutLittle(h + 28, static_cast<unsigned long long>(data), 8);
    PutLittle(h + 36, static_cast<unsigned long long>(frames), 8);
    PutLittle(h + 44, 0, 4);   // no table of other chunks' sizes
    PutFormat(h + 48);
    std::memcpy(h + 72, "data\xff\xff\xff\xff", 8);
}

// Moves the `data` bytes after the 44-byte header on by the ds64 chunk's
// 36, from the end back a piece at a time, read through a reader of the
// temporary of its own; the writer's failure, if any, comes with Commit.
bool MakeRoomForDs64(OutputFile& out, long long data, std::string& error) {
    constexpr long long SHIFT = RF64_HEADER_BYTES - WAV_HEADER_BYTES, PIECE = 1 << 20;
    if (!out.FlushNow()) return false;
    std::FILE* reader = os::OpenFile(out.TemporaryPath(), "rb");
    if (reader == nullptr) {
        error = "cannot write " + out.Path() + ": cannot read it back: " + std::strerror(errno);
        return false;
    }
    std::vector<unsigned char> piece(static_cast<std::size_t>(PIECE));
    bool moved = true;
    for (long long end = WAV_HEADER_BYTES + data; moved && end > WAV_HEADER_BYTES;) {
        const long long from = std::max<long long>(WAV_HEADER_BYTES, end - PIECE);
        const std::size_t bytes = static_cast<std::size_t>(end - from);
        errno = 0;
        if (!os::SeekFile(reader, from, SEEK_SET) || std::fread(piece.data(), 1, bytes, reader) != bytes) {
            error = "cannot write " + out.Path() +
                    ": cannot read it back: " + (errno != 0 ? std::strerror(errno) : "it is shorter than written");
            moved = false;
        } else {
            moved =
                os::SeekFile(out.Stream(), from + SHIFT, SEEK_SET) && out.Write(piece.data(), bytes) && out.FlushNow();
            if (!moved && out.Failure().empty()) error = "cannot write " + out.Path() + ": " + std::strerror(errno);
        }
        end = from;
    }
    std::fclose(reader);
    return moved;
}

}   // namespace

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
    // Past 4 GiB (6 h 12 min of sound) the RIFF sizes cannot say the
    // length, and the file becomes an RF64 one; below, the plain WAV.
    const long long data = frames * WAV_FRAME_BYTES;
    const bool rf64 = WAV_HEADER_BYTES - 8 + data > RIFF_MOST;
    if (rf64 && !MakeRoomForDs64(out, data, error)) {
        if (error.empty()) out.Commit(error);   // the writer's own failure
        out.Abandon();
        return error;
    }
    unsigned char header[WAV_HEADER_BYTES];
    unsigned char rf64Header[RF64_HEADER_BYTES];
    MakeHeader(frames, header);
    MakeRf64Header(frames, rf64Header);
    if (!os::SeekFile(out.Stream(), 0, SEEK_SET)) {
        const int failed = errno;
        out.Abandon();
        return "cannot write " + out.Path() + ": " + std::strerror(failed);
    }
    if (rf64) out.Write(rf64Header, sizeof rf64Header);
    else out.Write(header, sizeof header);
    return out.Commit(error) ? "" : error;
}
