// Reading a module file into memory without trusting what the name points
// at: the music player and the capture's sound track both go through here.
//
//   std::vector<char> bytes;
//   const std::string why = ReadModuleFile(path, bytes);
//   if (!why.empty()) ... "cannot play PATH: " + why
//
// Only a regular file (after symlinks) is read. A FIFO, a directory, a device
// or a socket is refused by its kind, a symlink that leads nowhere as such;
// the open never blocks (a FIFO without a writer would hold it for ever), and
// no more than MODULE_MAX_BYTES are read, so /proc-like files that have no
// end or a file that grows while it is read cannot fill the memory.
#pragma once
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hw/os.h"

// The largest a module of the classic four-channel layout can be: its header
// (a 20-byte title, 31 sample headers of 30 bytes, song length, restart
// byte, 128 order entries and the 4-byte tag: 1084 bytes), then 128 patterns
// of 64 rows of 4 channels of 4 bytes (1 KiB each), then 31 samples of at
// most 65535 words (128 KiB less 2 bytes each).
constexpr std::size_t MODULE_HEADER_BYTES = 20 + 31 * 30 + 1 + 1 + 128 + 4;
constexpr std::size_t MODULE_MAX_BYTES = MODULE_HEADER_BYTES + 128 * 1024 + 31 * (2 * 65535);
static_assert(MODULE_HEADER_BYTES == 1084 && MODULE_MAX_BYTES == 4195326);

// Fills `bytes` with the whole file at `path` and returns "", or leaves
// `bytes` empty and returns why the file cannot be read.
inline std::string ReadModuleFile(const std::string& path, std::vector<char>& bytes) {
    bytes.clear();
    char refusal[96];
    std::FILE* file = os::OpenRegularFile(path.c_str(), refusal, sizeof refusal);
    if (file == nullptr) return refusal;
    const auto fail = [&](std::string why) {
        std::fclose(file);
        bytes.clear();
        return why;
    };
    const std::string tooLarge =
        "larger than any four-channel module (" + std::to_string(MODULE_MAX_BYTES) + " bytes at most)";
    const long long size = os::FileSize(file);
    if (size < 0) return fail("its size cannot be told");
    if (static_cast<unsigned long long>(size) > MODULE_MAX_BYTES) return fail(tooLarge);
    // One byte more than the bound tells a file that grew past it.
    bytes.resize(MODULE_MAX_BYTES + 1);
    const std::size_t filled = std::fread(bytes.data(), 1, bytes.size(), file);
    if (std::ferror(file) != 0) return fail(std::strerror(errno));
    if (filled > MODULE_MAX_BYTES) return fail(tooLarge);
    std::fclose(file);
    bytes.resize(filled);
    bytes.shrink_to_fit();
    return "";
}
