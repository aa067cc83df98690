// Opening the show's data files: regular files only, never a blocking open.
#include "hw/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "hw/module_file.h"   // FileKind: the player's words for the same refusals

#if defined(__GLIBC__)
#include <errno.h>   // program_invocation_short_name
#endif

namespace {

// Why the last open failed.
char failure[96];

void FailWith(const char* reason) {
    std::snprintf(failure, sizeof failure, "%s", reason);
}

void FailWithErrno(int error) {
    FailWith(std::strerror(error));
}

void FailNotRegular(mode_t mode) {
    std::snprintf(failure, sizeof failure, "not a regular file but %s", FileKind(mode));
}

// A name that does not lead to a file may still be a symbolic link to nothing.
void FailMissing(const char* name, int error) {
    struct stat link;
    if (error == ENOENT && lstat(name, &link) == 0 && S_ISLNK(link.st_mode))
        FailWith("a symbolic link to a file that does not exist");
    else
        FailWithErrno(error);
}

const char* ProgramName() {
#if defined(__GLIBC__)
    return program_invocation_short_name;
#else
    return "intro";
#endif
}

}  // namespace

std::FILE* OpenDataFile(const char* name) {
    // Looked at before opening, so that no device is ever opened; looked at
    // again on the open file, which is the one that counts.
    struct stat info;
    if (stat(name, &info) != 0) {
        FailMissing(name, errno);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        FailNotRegular(info.st_mode);
        return nullptr;
    }
    const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        FailMissing(name, errno);
        return nullptr;
    }
    if (fstat(fd, &info) != 0) {
        FailWithErrno(errno);
        close(fd);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        FailNotRegular(info.st_mode);
        close(fd);
        return nullptr;
    }
    // Reads of a regular file never wait anyway; the flag only kept the open
    // from waiting, and ordinary blocking reads are what the loaders expect.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        FailWithErrno(errno);
        close(fd);
    }
    return file;
}

void TellDataFileFailure(const char* name) {
    // The folder is the one the name is looked up in: the current folder, or
    // the name's own folder part taken from there.
    const char* slash = std::strrchr(name, '/');
    const char* base = slash != nullptr ? slash + 1 : name;
    char folder[PATH_MAX + 1];
    folder[0] = '\0';
    if (slash == nullptr || name[0] != '/') {
        if (getcwd(folder, sizeof folder) == nullptr) std::snprintf(folder, sizeof folder, "the current folder");
    }
    if (slash != nullptr) {
        const std::size_t used = std::strlen(folder);
        const int part = static_cast<int>(slash == name ? 1 : slash - name);
        std::snprintf(folder + used, sizeof folder - used, "%s%.*s", used > 0 ? "/" : "", part, name);
    }
    std::fprintf(stderr, "%s: cannot open %s in %s: %s\n", ProgramName(), base, folder, failure);
    std::fflush(stderr);
}
