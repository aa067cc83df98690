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
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

// The largest a module of the classic four-channel layout can be: its header
// (a 20-byte title, 31 sample headers of 30 bytes, song length, restart
// byte, 128 order entries and the 4-byte tag: 1084 bytes), then 128 patterns
// of 64 rows of 4 channels of 4 bytes (1 KiB each), then 31 samples of at
// most 65535 words (128 KiB less 2 bytes each).
constexpr std::size_t MODULE_HEADER_BYTES = 20 + 31 * 30 + 1 + 1 + 128 + 4;
constexpr std::size_t MODULE_MAX_BYTES = MODULE_HEADER_BYTES + 128 * 1024 + 31 * (2 * 65535);
static_assert(MODULE_HEADER_BYTES == 1084 && MODULE_MAX_BYTES == 4195326);

// What a file that is not a regular one is, in words.
inline const char* FileKind(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a file";
}

// Fills `bytes` with the whole file at `path` and returns "", or leaves
// `bytes` empty and returns why the file cannot be read.
inline std::string ReadModuleFile(const std::string& path, std::vector<char>& bytes) {
    bytes.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat link {};
        if (error == ENOENT && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            return "a symbolic link to a file that does not exist";
        return std::strerror(error);
    }
    const auto fail = [&](std::string why) {
        close(fd);
        bytes.clear();
        return why;
    };
    struct stat st {};
    if (fstat(fd, &st) != 0) return fail(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return fail(std::string("not a regular file but ") + FileKind(st.st_mode));
    const std::string tooLarge = "larger than any four-channel module (" + std::to_string(MODULE_MAX_BYTES) +
                                 " bytes at most)";
    if (static_cast<unsigned long long>(st.st_size) > MODULE_MAX_BYTES) return fail(tooLarge);
    // One byte more than the bound tells a file that grew past it.
    bytes.resize(MODULE_MAX_BYTES + 1);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(std::strerror(errno));
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled > MODULE_MAX_BYTES) return fail(tooLarge);
    close(fd);
    bytes.resize(filled);
    bytes.shrink_to_fit();
    return "";
}
