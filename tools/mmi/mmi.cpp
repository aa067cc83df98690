// MMI: the music player that the show starts and stops through the command
// interpreter.
//
//   MMI FILE             check that FILE is a module we can play, start a
//                        player that loops it in the background, return 0 at once
//   MMI -MD STOP ENDMD   stop the player; returns once it has ended (0 also
//                        when none was playing)
//   MMI --help           this text
//
// One player per user. A new start replaces the player that is playing; a
// FILE that cannot be played leaves everything as it was and gives status 1.
// Usage errors give status 2.
//
// Run by the show. The show puts its pid in MMI_SHOW_PID; it counts only
// while that process is an ancestor of this one (a value left over in a
// shell's environment is ignored). A player started for a show watches it
// through a pidfd and ends, removing its record, as soon as the show has
// gone, however it ended. A stop on behalf of a show ends only the player
// that show started (or one whose show has ended), so a second show that
// took the music over keeps it when the first one ends; a stop from a shell
// ends whatever plays, as does any start. A show is known by its pid and
// its start time, so a later process with the same pid is not taken for it.
//
// The player's identity lives in a private folder: $XDG_RUNTIME_DIR/mmi when
// $XDG_RUNTIME_DIR is a directory of ours that no one else may write, else
// /tmp/mmi-UID. The folder must be a real directory (not a symlink) owned by
// us with mode 0700, or MMI refuses to use it. In it, player.lock holds the
// player's pid, and the player keeps a POSIX write lock on that file for as
// long as it lives; player.show names the show it plays for, if any. A stop
// asks the kernel who holds the lock (F_GETLK) and signals only that
// process; a record that nobody holds is stale and is just removed, whatever
// pid it names, with the show file beside it. Starts and stops of the same
// user take an flock on the folder in turn, so they never interleave.
//
// The player runs in its own session, without a controlling terminal, with
// its standard streams on /dev/null, no other descriptor of the caller, and
// "/" as its working folder. It plays through SDL's default audio device
// (SDL_AUDIODRIVER and friends apply); with no device it ends quietly.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <libopenmpt/libopenmpt.hpp>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "hw/module_file.h"
#include "tools/mmi/player.h"
#include "hw/module_render.h"

namespace {

constexpr const char* USAGE =
    "usage: MMI FILE\n"
    "       MMI -MD STOP ENDMD\n"
    "  MMI FILE plays the module FILE in a loop in the background and returns at once;\n"
    "  a player already playing is replaced. MMI -MD STOP ENDMD stops the player and\n"
    "  returns once it has ended. One player per user; its record is kept in\n"
    "  $XDG_RUNTIME_DIR/mmi, or /tmp/mmi-UID when that is not usable.\n"
    "  Run by a program that puts its pid in MMI_SHOW_PID, the player ends when that\n"
    "  program ends, and a stop from it leaves alone a player that another started.\n";

constexpr int STOP_WAIT_MS = 5000;   // for the player to end after SIGTERM
constexpr int KILL_WAIT_MS = 2000;   // and after SIGKILL
constexpr int READY_WAIT_MS = 5000;  // for a new player to take its lock

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "MMI: %s\n", message.c_str());
    std::exit(1);
}

// ---- the private folder -------------------------------------------------

bool UsableRuntimeDir(const char* path) {
    struct stat st {};
    return path != nullptr && path[0] == '/' && stat(path, &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == getuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string FolderPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (UsableRuntimeDir(runtime)) return std::string(runtime) + "/mmi";
    return "/tmp/mmi-" + std::to_string(static_cast<unsigned long>(getuid()));
}

// Is this the folder we trust: a real directory of ours, mode exactly 0700?
bool Private(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 07777) == 0700;
}

// Opens the folder and takes the command lock on it. -1 when it does not
// exist and `create` is false. Refuses (status 1) a folder that is not private.
int OpenFolder(const std::string& path, bool create) {
    if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        Fail("cannot create " + path + ": " + std::strerror(errno));
    struct stat named {};
    if (lstat(path.c_str(), &named) != 0) {
        if (errno == ENOENT && !create) return -1;
        Fail("cannot use " + path + ": " + std::strerror(errno));
    }
    const std::string refusal = "refusing to use " + path +
                                ": it must be a directory (not a symlink) owned by uid " +
                                std::to_string(static_cast<unsigned long>(getuid())) + " with mode 0700";
    if (!Private(named)) Fail(refusal);
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat opened {};
    if (fd < 0 || fstat(fd, &opened) != 0 || !Private(opened) || opened.st_ino != named.st_ino ||
        opened.st_dev != named.st_dev)
        Fail(refusal);
    while (flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) Fail("cannot lock " + path + ": " + std::strerror(errno));
    return fd;
}

// ---- the show a command is run for --------------------------------------

// The fields of /proc/PID/stat from the third (the state) on, after the
// command name, which may itself hold spaces and parentheses. Empty when
// the process is gone.
std::vector<std::string> StatFields(pid_t pid) {
    const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char text[1024];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return {};
    const std::string line(text, static_cast<std::size_t>(n));
    const std::size_t name = line.rfind(')');
    if (name == std::string::npos) return {};
    std::istringstream in(line.substr(name + 1));
    std::vector<std::string> fields;
    for (std::string field; in >> field;) fields.push_back(field);
    return fields;
}

// When process `pid` started, in clock ticks since boot; 0 when it is gone.
unsigned long long StartTime(pid_t pid) {
    const std::vector<std::string> fields = StatFields(pid);
    return fields.size() > 19 ? std::strtoull(fields[19].c_str(), nullptr, 10) : 0;   // field 22
}

pid_t ParentOf(pid_t pid) {
    const std::vector<std::string> fields = StatFields(pid);
    return fields.size() > 1 ? static_cast<pid_t>(std::atol(fields[1].c_str())) : 0;   // field 4
}

bool IsOurAncestor(pid_t pid) {
    pid_t p = getppid();
    for (int depth = 0; p > 1 && depth < 1000; ++depth, p = ParentOf(p))
        if (p == pid) return true;
    return false;
}

// The show this command runs for, from MMI_SHOW_PID; pid 0 for none. The
// pidfd is taken before the process is checked to be our ancestor: a pid
// reused in between names a process that cannot be one, so the pidfd, when
// kept, is always that of the show (readable at once if it has just ended).
PlayerShow ShowOfThisCommand() {
    const char* text = std::getenv("MMI_SHOW_PID");
    if (text == nullptr || text[0] == '\0') return {};
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || errno != 0 || value <= 1 || value > 0x7FFFFFFF) return {};
    PlayerShow show;
    show.pid = static_cast<pid_t>(value);
    show.pidfd = static_cast<int>(syscall(SYS_pidfd_open, show.pid, 0));   // -1: not watched
    show.start = StartTime(show.pid);
    if (show.start == 0 || !IsOurAncestor(show.pid)) {
        if (show.pidfd >= 0) close(show.pidfd);
        return {};
    }
    return show;
}

// The show that player `holder` plays for, as it wrote it down; pid 0 when
// it plays for none (or the file is not its own).
PlayerShow RecordedShow(int folderFd, pid_t holder) {
    PlayerShow show;
    const int fd = openat(folderFd, SHOW_FILE, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return show;
    char text[96];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    long player = 0, pid = 0;
    unsigned long long start = 0;
    if (n > 0) text[n] = '\0';
    if (n > 0 && std::sscanf(text, "%ld %ld %llu", &player, &pid, &start) == 3 && player == holder && pid > 1) {
        show.pid = static_cast<pid_t>(pid);
        show.start = start;
    }
    return show;
}

// Does a stop sent for `sender` end the player `holder`? From a shell (and
// for a start) any player; from a show, the one it started, or one whose
// show is gone (a player that could not watch it).
bool StopEnds(int folderFd, pid_t holder, const PlayerShow& sender) {
    if (sender.pid == 0) return true;
    const PlayerShow owner = RecordedShow(folderFd, holder);
    if (owner.pid == 0) return false;
    if (owner.pid == sender.pid && owner.start == sender.start) return true;
    return StartTime(owner.pid) != owner.start;
}

// ---- finding and stopping the player ------------------------------------

// The pid holding the player's lock on `fd`, 0 when no one holds it.
pid_t LockHolder(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_GETLK, &lock) != 0) Fail(std::string("cannot query the player's lock: ") + std::strerror(errno));
    if (lock.l_type == F_UNLCK) return 0;
    // A holder in another pid namespace shows as 0; we cannot signal it.
    if (lock.l_pid <= 0) Fail("the player's lock is held by a process this namespace cannot see");
    return lock.l_pid;
}

// Sends a signal to `pid` only while it still holds the lock: through a
// pidfd taken while it held it, so a pid reused in between cannot be hit.
void SignalHolder(int lockFd, pid_t pid, int signalNumber) {
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        if (LockHolder(lockFd) == pid) syscall(SYS_pidfd_send_signal, pidfd, signalNumber, nullptr, 0);
        close(pidfd);
        return;
    }
    if (errno == ESRCH) return;   // already gone
    // Kernels without pidfds: the lock was held by pid a moment ago.
    if (LockHolder(lockFd) == pid) kill(pid, signalNumber);
}

// Waits until no one holds the lock; false on timeout.
bool WaitForRelease(int lockFd, int milliseconds) {
    for (int waited = 0; waited <= milliseconds; waited += 10) {
        if (LockHolder(lockFd) == 0) return true;
        poll(nullptr, 0, 10);
    }
    return false;
}

// Stops the user's player, if one plays and the stop sent for `sender`
// ends it. Called with the folder locked.
void StopPlayer(int folderFd, const std::string& folder, const PlayerShow& sender) {
    const int lockFd = openat(folderFd, RECORD_FILE, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (lockFd < 0) {
        if (errno == ENOENT) return;
        Fail("cannot open " + folder + "/" + RECORD_FILE + ": " + std::strerror(errno));
    }
    const pid_t holder = LockHolder(lockFd);
    if (holder != 0 && !StopEnds(folderFd, holder, sender)) {
        close(lockFd);
        return;
    }
    if (holder != 0) {
        SignalHolder(lockFd, holder, SIGTERM);
        if (!WaitForRelease(lockFd, STOP_WAIT_MS)) {
            const pid_t still = LockHolder(lockFd);
            if (still == holder) SignalHolder(lockFd, holder, SIGKILL);
            if (!WaitForRelease(lockFd, KILL_WAIT_MS))
                Fail("the player (pid " + std::to_string(holder) + ") does not end");
        }
    }
    close(lockFd);
    // A stale record, or one that a killed player could not remove.
    for (const char* file : {SHOW_FILE, RECORD_FILE})
        if (unlinkat(folderFd, file, 0) != 0 && errno != ENOENT)
            Fail("cannot remove " + folder + "/" + file + ": " + std::strerror(errno));
}

// ---- starting one -------------------------------------------------------

// The size a module of the classic 31-sample layout (tag at byte 1080)
// needs: header, patterns, sample data. 0 for files of other layouts, which
// are left to the loader alone. Players are lenient with a cut file and play
// silence where its end is missing; we refuse it instead, so that a damaged
// file shows up as one.
std::size_t ClassicModuleSize(const std::vector<char>& bytes) {
    if (bytes.size() < 1084) return 0;
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    const std::string tag(bytes.data() + 1080, 4);
    int channels = 0;
    if (tag == "M.K." || tag == "M!K!" || tag == "FLT4" || tag == "4CHN") channels = 4;
    else if (tag == "FLT8") channels = 8;
    else if (tag[0] >= '1' && tag[0] <= '9' && tag.substr(1) == "CHN") channels = tag[0] - '0';
    else if (tag[0] >= '1' && tag[0] <= '9' && tag[1] >= '0' && tag[1] <= '9' && tag.substr(2) == "CH")
        channels = 10 * (tag[0] - '0') + (tag[1] - '0');
    if (channels == 0) return 0;
    int patterns = 0;
    for (int k = 0; k < 128; ++k) patterns = std::max(patterns, byte(952 + k) + 1);
    std::size_t size = 1084 + static_cast<std::size_t>(patterns) * 64 * channels * 4;
    for (int s = 0; s < 31; ++s) size += 2u * ((byte(20 + 30 * s + 22) << 8) | byte(20 + 30 * s + 23));
    return size;
}

std::unique_ptr<openmpt::module> LoadModule(const std::string& path) {
    std::vector<char> bytes;
    if (const std::string why = ReadModuleFile(path, bytes); !why.empty()) Fail("cannot play " + path + ": " + why);
    std::ostringstream log;   // the loader's warnings are not for the show's console
    std::unique_ptr<openmpt::module> music;
    try {
        music = std::make_unique<openmpt::module>(bytes, log);
    } catch (const std::exception&) {
        Fail("cannot play " + path + ": not a module this player can read");
    }
    if (const std::size_t needed = ClassicModuleSize(bytes); bytes.size() < needed)
        Fail("cannot play " + path + ": truncated (" + std::to_string(bytes.size()) + " bytes of " +
             std::to_string(needed) + ")");
    if (music->get_num_orders() <= 0 || !(music->get_duration_seconds() > 0.0))
        Fail("cannot play " + path + ": the module has nothing to play");
    PrepareForPlaying(*music);
    return music;
}

// Starts the detached player and returns once it holds its lock.
void StartPlayer(openmpt::module& music, const std::string& folder, PlayerShow show) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) Fail(std::string("cannot start the player: ") + std::strerror(errno));
    std::fflush(nullptr);
    const pid_t middle = fork();
    if (middle < 0) Fail(std::string("cannot start the player: ") + std::strerror(errno));
    if (middle == 0) {
        // First child: a new session, then a grandchild that is not a session
        // leader and so can never gain a controlling terminal.
        setsid();
        const pid_t player = fork();
        if (player != 0) _exit(player < 0 ? 1 : 0);
        const int devNull = open("/dev/null", O_RDWR);
        if (devNull < 0 || dup2(devNull, 0) < 0 || dup2(devNull, 1) < 0 || dup2(devNull, 2) < 0) _exit(1);
        // The ready pipe goes to 3 and the show's pidfd to 4, by way of
        // numbers above both so that neither move overwrites the other.
        const int readyAbove = fcntl(ready[1], F_DUPFD_CLOEXEC, 10);
        const int showAbove = show.pidfd >= 0 ? fcntl(show.pidfd, F_DUPFD_CLOEXEC, 10) : -1;
        if (readyAbove < 0 || (show.pidfd >= 0 && showAbove < 0) || dup2(readyAbove, 3) < 0) _exit(1);
        if (show.pidfd >= 0) {
            if (dup2(showAbove, 4) < 0) _exit(1);
            show.pidfd = 4;
        }
        close_range(show.pidfd >= 0 ? 5 : 4, ~0U, 0);   // no descriptor of the caller, the folder's lock included
        umask(077);
        // SDL's disk driver names its file relative to the working folder.
        if (const char* disk = std::getenv("SDL_DISKAUDIOFILE"); disk != nullptr && disk[0] != '/') {
            char cwd[4096];
            if (getcwd(cwd, sizeof cwd) != nullptr) setenv("SDL_DISKAUDIOFILE", (std::string(cwd) + "/" + disk).c_str(), 1);
        }
        if (chdir("/") != 0) _exit(1);
        RunPlayer(music, folder, show, 3);
    }
    close(ready[1]);
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    char byte = 0;
    struct pollfd wait {ready[0], POLLIN, 0};
    const bool started = poll(&wait, 1, READY_WAIT_MS) == 1 && read(ready[0], &byte, 1) == 1 && byte == 'R';
    close(ready[0]);
    if (!started) Fail("cannot start the player");
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    const bool stop = args == std::vector<std::string>{"-MD", "STOP", "ENDMD"};
    const bool start = args.size() == 1 && !args[0].empty() && args[0][0] != '-';
    if (!stop && !start) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    const std::string folder = FolderPath();
    const PlayerShow show = ShowOfThisCommand();
    if (stop) {
        const int folderFd = OpenFolder(folder, false);
        if (folderFd >= 0) StopPlayer(folderFd, folder, show);
        return 0;
    }
    // Check the file before touching a player that may be playing.
    std::unique_ptr<openmpt::module> music = LoadModule(args[0]);
    const int folderFd = OpenFolder(folder, true);
    StopPlayer(folderFd, folder, PlayerShow{});
    StartPlayer(*music, folder, show);
    return 0;
}
