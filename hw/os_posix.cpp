// The operating system seam on POSIX systems: see hw/os.h.
//
//   Runs on     Linux, and the page (emscripten's POSIX layer)
//   Lacks       on another system, what the #errors below name, each a function
//               to write for it: SleepUntilNs (clock_nanosleep on the monotonic
//               clock with an absolute time), ArmWaker (pipe2), ProgramFolder
//               (/proc/self/exe; the page has none and gets ""), OpenLibrary
//               (the ELF name lib<name>.so.<version>)
//   Depends on  POSIX threads, signals and dlopen; on Linux also the timer slack
//               (PrepareSleeps), madvise (PrefaultProgramData) and glibc's short
//               program name (ProgramName), left out elsewhere with nothing lost
//               but speed or a message's detail
//   Proven by   os_seam_check (tests/mingw_checks.cmake: the same checks as on
//               Windows), tests/os_interrupt_tests.cpp, tests/test_output_file.cpp
#include "hw/os.h"
#include "hw/user_dirs.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

// The systems this source is written for; another gets an #error below for
// each function it must be given.
#if defined(__linux__) || defined(__EMSCRIPTEN__)
#define OS_POSIX_KNOWN_SYSTEM 1
#endif

namespace os {

// Time

std::int64_t NowNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void PrepareSleeps() {
#if defined(__linux__)
    prctl(PR_SET_TIMERSLACK, 1000UL);   // wake from a sleep within a microsecond, not 50
#endif
}

#if !defined(OS_POSIX_KNOWN_SYSTEM)
#error "os::SleepUntilNs: write the sleep until a moment of the monotonic clock for this system"
#endif
bool SleepUntilNs(std::int64_t t) {
    timespec until;
    until.tv_sec = static_cast<time_t>(t / 1000000000LL);
    until.tv_nsec = static_cast<long>(t % 1000000000LL);
    return clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != EINTR;
}

bool LocalTime(std::time_t t, std::tm& out) { return localtime_r(&t, &out) != nullptr; }

// Interrupts. The handler only stores the number and writes one byte to a
// pipe, both safe in a signal handler; the waker's thread reads the pipe.

namespace {

volatile std::sig_atomic_t pendingSignal;
int wakePipe[2] = {-1, -1};   // the handler writes, the waker reads
std::mutex wakeLock;          // held while wake() runs
void (*wakeCall)();

// The first signal decides how the program ends; the handlers hold each
// other off (CatchInterrupts' mask), so that two at once cannot both be first.
void OnSignal(int number) {
    if (pendingSignal == 0) pendingSignal = number;
    const char byte = 1;
    if (wakePipe[1] >= 0) (void)!write(wakePipe[1], &byte, 1);
}

void Waker() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    char byte;
    while (read(wakePipe[0], &byte, 1) < 0 && errno == EINTR) {
    }
    const std::lock_guard<std::mutex> lock(wakeLock);
    if (wakeCall != nullptr) wakeCall();
    wakeCall = nullptr;
}

}   // namespace

void CatchInterrupts(const InterruptCatching& how) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGHUP);
    // Without restart a blocking call returns EINTR and its caller looks at
    // the status; a sleep ends either way.
    action.sa_flags = (how.restartCalls ? SA_RESTART : 0) | (how.secondEndsAtOnce ? SA_RESETHAND : 0);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    if (how.hangUp) sigaction(SIGHUP, &action, nullptr);
}

int InterruptStatus() { return pendingSignal != 0 ? 128 + pendingSignal : 0; }

const char* InterruptName() {
    switch (pendingSignal) {
    case 0: return "";
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

#if !defined(OS_POSIX_KNOWN_SYSTEM)
#error "os::ArmWaker: write the making of the waker's pipe, close-on-exec, for this system (pipe2 is Linux's)"
#endif
void ArmWaker(void (*wake)()) {
    {
        const std::lock_guard<std::mutex> lock(wakeLock);
        wakeCall = wake;
    }
    if (wakePipe[0] >= 0 || pipe2(wakePipe, O_CLOEXEC) != 0) return;
    fcntl(wakePipe[1], F_SETFL, fcntl(wakePipe[1], F_GETFL) | O_NONBLOCK);
    std::thread(Waker).detach();
}

void DisarmWaker() {
    const std::lock_guard<std::mutex> lock(wakeLock);
    wakeCall = nullptr;
}

static_assert(sizeof(sigset_t) <= 128);

InterruptsHeld::InterruptsHeld() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &held, reinterpret_cast<sigset_t*>(previous));
}

InterruptsHeld::~InterruptsHeld() { pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(previous), nullptr); }

// Files

namespace {

// What a file that is not a regular one is, in words.
const char* FileKind(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a file";
}

// A name that does not lead to a file may still be a symbolic link to nothing.
void SayMissing(const char* path, int error, char* why, std::size_t size) {
    struct stat link;
    if (error == ENOENT && lstat(path, &link) == 0 && S_ISLNK(link.st_mode))
        std::snprintf(why, size, "a symbolic link to a file that does not exist");
    else std::snprintf(why, size, "%s", std::strerror(error));
}

// Opens `path` for reading, without waiting, if it is a regular file (or,
// with `fifoToo`, a FIFO); -1 and why not otherwise. Looked at before
// opening, so that no device is ever opened; looked at again on the open
// file, which is the one that counts.
int OpenReadable(const char* path, bool fifoToo, struct stat& info, std::string& why) {
    const auto readable = [fifoToo](mode_t mode) { return S_ISREG(mode) || (fifoToo && S_ISFIFO(mode)); };
    char reason[96];
    if (stat(path, &info) != 0) {
        SayMissing(path, errno, reason, sizeof reason);
        why = reason;
        return -1;
    }
    if (!readable(info.st_mode)) {
        why = std::string("not a regular file but ") + FileKind(info.st_mode);
        return -1;
    }
    // Non-blocking, so that opening a FIFO never waits for a writer.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        SayMissing(path, errno, reason, sizeof reason);
        why = reason;
        return -1;
    }
    if (fstat(fd, &info) != 0) {
        why = std::strerror(errno);
        close(fd);
        return -1;
    }
    if (!readable(info.st_mode)) {
        why = std::string("not a regular file but ") + FileKind(info.st_mode);
        close(fd);
        return -1;
    }
    return fd;
}

void ReadWithBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// Flushes a written file, and with `toDisk` to the disk (where the file
// system can); 0 or the first error. A file system that cannot flush to the
// disk (EINVAL) or is read-only has nothing more to write.
int FlushWritten(std::FILE* file, bool toDisk) {
    if (std::fflush(file) != 0) return errno;
    if (toDisk && fsync(fileno(file)) != 0 && errno != EINVAL && errno != EROFS) return errno;
    return 0;
}

}   // namespace

std::FILE* OpenFile(const std::string& path, const char* mode) {
    char binary[8];
    std::snprintf(binary, sizeof binary, "%s%s", mode, std::strchr(mode, 'b') != nullptr ? "" : "b");
    return std::fopen(path.c_str(), binary);
}

std::FILE* OpenRegularFile(const char* path, char* why, std::size_t whySize) {
    struct stat info;
    std::string reason;
    const int fd = OpenReadable(path, false, info, reason);
    if (fd < 0) {
        std::snprintf(why, whySize, "%s", reason.c_str());
        return nullptr;
    }
    // Reads of a regular file never wait anyway; the flag only kept the open
    // from waiting, and ordinary blocking reads are what readers expect.
    ReadWithBlocking(fd);
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        std::snprintf(why, whySize, "%s", std::strerror(errno));
        close(fd);
    }
    return file;
}

namespace {

// The descriptor a path names when it is one of this process's own
// ("/dev/stdin", "/dev/fd/N", "/proc/self/fd/N"); -1 otherwise.
int OwnDescriptorNamed(const std::string& path) {
    if (path == "/dev/stdin") return 0;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const std::size_t length = std::strlen(prefix);
        if (path.compare(0, length, prefix) != 0 || path.size() == length || path.size() > length + 6) continue;
        if (path.find_first_not_of("0123456789", length) != std::string::npos) return -1;
        return std::atoi(path.c_str() + length);
    }
    return -1;
}

// A pipe without a name (a shell's |, on Linux's pipe file system), as
// opposed to a FIFO in a folder, whose writer may not have come yet.
bool IsUnnamedPipe(int fd) {
#if defined(__linux__)
    struct statfs system;
    return fstatfs(fd, &system) == 0 && system.f_type == 0x50495045;   // PIPEFS_MAGIC
#else
    (void)fd;
    return false;
#endif
}

std::string SizeInWords(std::size_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

}   // namespace

bool ReadInput(const std::string& path, std::vector<unsigned char>& bytes, std::string& why, std::size_t most,
               const std::string& signature) {
    bytes.clear();
    // Only a regular file or a FIFO is opened, never a device. A pipe or a
    // socket that is one of this process's own descriptors (/dev/stdin,
    // /dev/fd/N) is read through that descriptor, as it may not be opened
    // again by its name (a socket never is, a pipe of another user's not
    // after a change of user); a socket is read as a pipe is.
    struct stat info;
    int fd = -1;
    const int own = OwnDescriptorNamed(path);
    struct stat held;
    if (own >= 0 && fstat(own, &held) == 0 && (S_ISSOCK(held.st_mode) || S_ISFIFO(held.st_mode))) {
        fd = fcntl(own, F_DUPFD_CLOEXEC, 3);
        info = held;
        if (fd < 0) {
            why = std::strerror(errno);
            return false;
        }
    } else {
        fd = OpenReadable(path.c_str(), true, info, why);
        if (fd < 0) return false;
    }
    const bool stream = S_ISSOCK(info.st_mode) || (S_ISFIFO(info.st_mode) && IsUnnamedPipe(fd));
    const bool fifo = S_ISFIFO(info.st_mode) && !stream;
    const auto fail = [&](const std::string& reason) {
        why = reason;
        close(fd);
        bytes.clear();
        return false;
    };
    if (fifo) {
        // A FIFO's writer may come a moment after the reader: waited for,
        // a bounded while, until it brings something or goes.
        const std::int64_t until = NowNs() + static_cast<std::int64_t>(FIFO_WRITER_WAIT_MS) * 1000000;
        for (;;) {
            pollfd wait{fd, POLLIN, 0};
            const std::int64_t left = (until - NowNs()) / 1000000;
            const int ready = poll(&wait, 1, static_cast<int>(std::max<std::int64_t>(left, 0)));
            if (ready > 0) break;
            if (ready < 0 && errno != EINTR) return fail(std::strerror(errno));
            if (ready == 0 || left <= 0)
                return fail("a FIFO with no writer: nothing came in " + std::to_string(FIFO_WRITER_WAIT_MS / 1000) +
                            " s");
        }
    }
    ReadWithBlocking(fd);
    unsigned char chunk[65536];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(std::strerror(errno));
        }
        if (got == 0) break;
        if (bytes.size() + static_cast<std::size_t>(got) > most) return fail("larger than " + SizeInWords(most));
        bytes.insert(bytes.end(), chunk, chunk + got);
        // Input that is not what it should be is told by its first bytes:
        // the rest is not read (an endless stream ends here).
        if (bytes.size() >= signature.size() && std::memcmp(bytes.data(), signature.data(), signature.size()) != 0)
            break;
    }
    close(fd);
    if (bytes.empty() && (stream || fifo)) {
        why = "no data";
        return false;
    }
    return true;
}

StandardErrorHushed::StandardErrorHushed() {
    std::fflush(stderr);
    saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && nowhere >= 0) dup2(nowhere, 2);
    if (nowhere >= 0) close(nowhere);
}

StandardErrorHushed::~StandardErrorHushed() {
    if (saved < 0) return;
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
}

long long FileSize(std::FILE* file) {
    struct stat info;
    if (fstat(fileno(file), &info) != 0) return -1;
    return static_cast<long long>(info.st_size);
}

static_assert(sizeof(off_t) >= 8, "files past 2 GiB need a 64-bit off_t (_FILE_OFFSET_BITS=64)");

long long FileOffset(std::FILE* file) { return static_cast<long long>(ftello(file)); }

bool SeekFile(std::FILE* file, long long offset, int whence) {
    return fseeko(file, static_cast<off_t>(offset), whence) == 0;
}

bool EntryExists(const std::string& path) {
    struct stat entry;
    return lstat(path.c_str(), &entry) == 0;
}

int RemoveFile(const std::string& path) { return std::remove(path.c_str()) == 0 ? 0 : errno; }

bool TruncateFile(std::FILE* file, long long bytes) {
    std::fflush(file);
    return ftruncate(fileno(file), static_cast<off_t>(bytes)) == 0;
}

std::filesystem::path PathOf(const std::string& utf8) { return std::filesystem::path(utf8); }

std::string Utf8Of(const std::filesystem::path& path) { return path.string(); }

std::string CurrentFolder() {
    char current[PATH_MAX];
    return getcwd(current, sizeof current) != nullptr ? current : "";
}

bool EnterFolder(const std::string& path) { return chdir(path.c_str()) == 0; }

#if !defined(OS_POSIX_KNOWN_SYSTEM)
#error "os::ProgramFolder: write how this system tells a program its own file (/proc/self/exe is Linux's)"
#endif
std::string ProgramFolder() {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "";
    self[length] = '\0';
    return std::filesystem::path(self).parent_path().string();
}

const char* ProgramName() {
#if defined(__GLIBC__)
    return program_invocation_short_name;
#else
    return "intro";
#endif
}

char** Utf8Arguments(int, char** argv) { return argv; }

// The environment and the process

// As the desktop finds it (hw/user_dirs.h): the environment's
// XDG_PICTURES_DIR, else the one the desktop's user-dirs.dirs names, else
// ~/Pictures when that folder exists.
std::string PicturesFolder() {
    const char* pictures = std::getenv("XDG_PICTURES_DIR");
    if (pictures != nullptr && pictures[0] != '\0') return pictures;
    const char* homeVariable = std::getenv("HOME");
    const std::string home = homeVariable != nullptr ? homeVariable : "";
    // A relative XDG_CONFIG_HOME is not one, as for every program of the desktop.
    const char* configVariable = std::getenv("XDG_CONFIG_HOME");
    const std::string config = configVariable != nullptr && configVariable[0] == '/' ? configVariable
                               : home.empty()                                        ? ""
                                                                                     : home + "/.config";
    if (!config.empty()) {
        char why[256];
        if (std::FILE* file = OpenRegularFile((config + "/user-dirs.dirs").c_str(), why, sizeof why)) {
            // A few hundred bytes as the desktop writes it; a file far longer
            // is not one, and its first 64 KiB are as good as any.
            std::string text(64 * 1024, '\0');
            text.resize(std::fread(text.data(), 1, text.size(), file));
            std::fclose(file);
            const std::string named = userdirs::Folder(text, "XDG_PICTURES_DIR", home);
            if (!named.empty()) return named;
        }
    }
    std::error_code ec;
    if (!home.empty() && std::filesystem::is_directory(home + "/Pictures", ec)) return home + "/Pictures";
    return "";
}

void PutFirstOnPath(const std::string& folder) {
    const char* path = std::getenv("PATH");
    std::string joined = folder;
    if (path != nullptr && path[0] != '\0') joined.append(":").append(path);
    setenv("PATH", joined.c_str(), 1);
}

void SetEnvironment(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

long ProcessId() { return static_cast<long>(getpid()); }

void IgnoreWriteSignals() {
    std::signal(SIGPIPE, SIG_IGN);
#if defined(SIGXFSZ)
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

int RunCommandLine(const char* line) {
    std::fflush(nullptr);
#if defined(__linux__)
    // As std::system does, but the command gets SIGPIPE and SIGXFSZ at their
    // defaults, which an ignoring program would otherwise hand down; an
    // interrupt meanwhile reaches this program's handler, not the void.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    char shell[] = "sh", dashC[] = "-c";
    char* const arguments[] = {shell, dashC, const_cast<char*>(line), nullptr};
    pid_t child = 0;
    const int started = posix_spawn(&child, "/bin/sh", nullptr, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    if (started != 0) return -1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return status;
#else
    return std::system(line);
#endif
}

void AttachParentConsole() {}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

// Libraries

#if !defined(OS_POSIX_KNOWN_SYSTEM)
// clang-format off
#error "os::OpenLibrary: write this system's file name of a shared library and its major version (lib<name>.so.<version> is ELF's)"
// clang-format on
#endif
void* OpenLibrary(const char* name, int version, std::string& why) {
    const std::string file = std::string("lib") + name + ".so." + std::to_string(version);
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* error = dlerror();
        why = error != nullptr ? error : "cannot load " + file;
    }
    return library;
}

void* FindFunction(void* library, const char* name) { return dlsym(library, name); }

// Memory

#if defined(__linux__)
// The linker marks the extent of the zero-initialised data.
extern "C" char __bss_start, _end;
#endif

void PrefaultProgramData() {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(&__bss_start) & ~(pageSize - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(&_end) + pageSize - 1) & ~(pageSize - 1);
    // An older kernel without MADV_POPULATE_WRITE refuses it; the pages then
    // come one fault at a time, as they would have.
    madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#endif
}

// Files written whole

std::string RefusedDestination(const std::string& path, bool* exists) {
    // One look in the common cases (nothing there, a file), a second one
    // through a link.
    struct stat info;
    const bool there = lstat(path.c_str(), &info) == 0;
    if (exists != nullptr) *exists = there;
    if (!there || S_ISREG(info.st_mode)) return "";
    if (S_ISLNK(info.st_mode) && (stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode))) return "";
    return FileKind(info.st_mode);
}

namespace {

#if defined(__linux__) && defined(O_TMPFILE)
// An unnamed file gets its name through /proc (LinkAndClose); where /proc
// is not mounted (a container, a chroot), files are named from the start.
bool UnnamedFilesCanBeNamed() {
    static const bool procThere = access("/proc/self/fd", X_OK) == 0;
    return procThere;
}
#endif

// The file replaced keeps its permissions, never wider than they were, and
// its owner and group where this process may give them (root; a group of
// its own). Failing that the file is this user's, as any new one.
void TakeOwnerAndMode(int fd, const std::string& path) {
    struct stat replaced;
    if (stat(path.c_str(), &replaced) != 0 || !S_ISREG(replaced.st_mode)) return;
    if ((replaced.st_uid != geteuid() || replaced.st_gid != getegid()) &&
        fchown(fd, replaced.st_uid, replaced.st_gid) != 0 && replaced.st_gid != getegid())
        (void)!fchown(fd, static_cast<uid_t>(-1), replaced.st_gid);
    (void)!fchmod(fd, replaced.st_mode & 0777);
}

}   // namespace

std::FILE* CreateFileBeside(const std::string& path, bool unnamed, std::string& temporary, std::string& why) {
    static std::atomic<unsigned> made{0};
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
#if defined(__linux__) && defined(O_TMPFILE)
    if (unnamed && UnnamedFilesCanBeNamed()) {
        // A file system without unnamed files says so here; a named one
        // does then.
        const int fd = open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        std::FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
        if (file != nullptr) {
            temporary.clear();
            return file;
        }
        if (fd >= 0) close(fd);
    }
#else
    (void)unnamed;
#endif
    // The folder's own limit on a name; 255 where it does not say.
    const long limit = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    const std::size_t most = limit > 0 ? static_cast<std::size_t>(limit) : 255;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folder + TemporaryName(name, static_cast<unsigned long>(getpid()), made++, most);
        // Made by this open alone (O_EXCL), with the mode any new file gets.
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            why = std::strerror(errno);
            temporary.clear();
            return nullptr;
        }
        TakeOwnerAndMode(fd, path);
        std::FILE* file = fdopen(fd, "wb");
        if (file == nullptr) {
            why = std::strerror(errno);
            close(fd);
            unlink(temporary.c_str());
            temporary.clear();
        }
        return file;
    }
    why = "no free temporary name beside it";
    temporary.clear();
    return nullptr;
}

bool SyncAndClose(std::FILE* file, bool toDisk, std::string& why) {
    int error = FlushWritten(file, toDisk);
    if (std::fclose(file) != 0 && error == 0) error = errno;
    if (error != 0) why = std::strerror(error);
    return error == 0;
}

bool LinkAndClose(std::FILE* file, const std::string& to, bool toDisk, std::string& why) {
    int error = FlushWritten(file, toDisk);
#if defined(__linux__)
    // The open file by its descriptor's name: linking it needs no privilege
    // that way, and fails if the name has been taken.
    const std::string self = "/proc/self/fd/" + std::to_string(fileno(file));
    if (error == 0 && linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) != 0) error = errno;
#else
    (void)to;
    if (error == 0) error = ENOSYS;
#endif
    if (std::fclose(file) != 0 && error == 0) error = errno;
    if (error != 0) why = std::strerror(error);
    return error == 0;
}

void WriteBackPiece(std::FILE* file, long long from, long long to, long long waitFrom) {
#if defined(__linux__)
    // Only hints: a failure here shows again, and is reported, at the flush
    // to the disk.
    const int descriptor = fileno(file);
    if (waitFrom < from)
        sync_file_range(descriptor, waitFrom, from - waitFrom,
                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    if (from < to) sync_file_range(descriptor, from, to - from, SYNC_FILE_RANGE_WRITE);
#else
    (void)file;
    (void)from;
    (void)to;
    (void)waitFrom;
#endif
}

bool ReserveSpace(std::FILE* file, long long bytes) {
#if defined(__linux__)
    return posix_fallocate(fileno(file), 0, static_cast<off_t>(bytes)) == 0;
#else
    (void)file;
    (void)bytes;
    return false;   // the writer then hands each part to the system as it comes
#endif
}

bool ReplaceWith(const std::string& from, const std::string& to, bool replace, std::string& why) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (!replace) {
        if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
        if (errno != EINVAL && errno != ENOSYS) {
            why = std::strerror(errno);
            return false;
        }
        // A file system without the flag: looked at, then renamed.
    }
#endif
    struct stat info;
    if (!replace && lstat(to.c_str(), &info) == 0) {
        why = std::strerror(EEXIST);
        return false;
    }
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    why = std::strerror(errno);
    return false;
}

long RemovalRefused(const std::vector<std::string>& paths, std::string& why) {
    std::string folder;
    struct stat inFolder;
    bool sticky = false;
    const uid_t self = geteuid();
    for (std::size_t k = 0; k < paths.size(); ++k) {
        const std::string& path = paths[k];
        const std::size_t slash = path.rfind('/');
        const std::string holder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        if (k == 0 || holder != folder) {
            folder = holder;
            if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0 ||
                stat(folder.c_str(), &inFolder) != 0) {
                why = std::strerror(errno);
                return static_cast<long>(k);
            }
            // In a sticky folder (/tmp) only the file's owner, the folder's
            // or root may remove it.
            sticky = (inFolder.st_mode & S_ISVTX) != 0 && self != 0 && inFolder.st_uid != self;
        }
        struct stat entry;
        if (sticky && lstat(path.c_str(), &entry) == 0 && entry.st_uid != self) {
            why = std::strerror(EPERM);
            return static_cast<long>(k);
        }
    }
    return -1;
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code aFailed, bFailed;
    const std::filesystem::path first = std::filesystem::weakly_canonical(a, aFailed);
    const std::filesystem::path second = std::filesystem::weakly_canonical(b, bFailed);
    if (!aFailed && !bFailed && first == second) return true;
    struct stat one, other;
    return stat(a.c_str(), &one) == 0 && stat(b.c_str(), &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

FolderLock::~FolderLock() {
    if (handle >= 0) close(static_cast<int>(handle));
}

bool FolderLock::Take(const std::string& folder, std::string& why) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    // An advisory lock of the open folder, which goes with the process. A
    // file system without locks holds nothing, and the run goes on as it
    // would have.
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) break;
        why = errno == EWOULDBLOCK ? "in use by another process" : std::strerror(errno);
        close(fd);
        return false;
    }
    if (handle >= 0) close(static_cast<int>(handle));
    handle = fd;
    return true;
}

}   // namespace os
