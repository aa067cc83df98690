// MMI's player process on Linux: see tools/mmi/player_process.h.
//
//   Runs on     Linux (a kernel without pidfds signals by pid instead)
//   Depends on  what is Linux's own: pidfds, signalfd, close_range and /proc; and
//               flock and POSIX record locks
//   Proven by   tests/mmi_tests.cpp, tests/e2e_music_watch.sh, player_process_only_in_mmi
//
// The player's identity lives in a private folder: $XDG_RUNTIME_DIR/mmi when
// $XDG_RUNTIME_DIR is a directory of ours that no one else may write, else
// /tmp/mmi-UID. The folder must be a real directory (not a symlink) owned by
// us with mode 0700, or the commands refuse to use it. In it, player.lock
// holds the player's pid, and the player keeps a POSIX write lock on that
// file for as long as it lives; player.show, "PLAYER-PID SHOW-PID
// SHOW-START", names the show it plays for, if any (SHOW-START in clock
// ticks since boot, as /proc/PID/stat gives it). A stop asks the kernel who
// holds the lock (F_GETLK) and signals only that process; a record that
// nobody holds is stale and is just removed, whatever pid it names, with the
// show file beside it. Starts and stops of the same user take an flock on
// the folder in turn, so they never interleave.
//
// The player is a grandchild of the starting command (fork, setsid, fork):
// alone in its own session, which it does not lead, so it can never gain a
// controlling terminal, with its standard streams on /dev/null, no other
// descriptor of the caller, and "/" as its working folder. It inherits the
// checked music from the fork, and opens its audio device itself: the start
// has not touched the audio library, whose sound server clients refuse to
// work in a child forked after their parent used them. It tells the start
// over the ready pipe whether its device opened. Its main thread sleeps in
// poll until a stop signal comes (through a signalfd) or the show it plays
// for ends (through its pidfd).
#include "tools/mmi/player_process.h"

#if !defined(__linux__)
// clang-format off
#error "MMI's player process is Linux's here: write tools/mmi/player_process_<system>.cpp (StartPlayer, StopPlayer, ShowOfThisCommand, RunPlayerIfAsked, PlayerRecordPlace) for this system"
// clang-format on
#endif

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>

namespace mmi {

namespace {

// A command's failure, with its reason, carried from deep in the work to
// the operation that reports it.
struct PlayerFailure {
    std::string why;
};

[[noreturn]] void Fail(const std::string& why) { throw PlayerFailure{why}; }

// A descriptor that closes itself, so that a command that fails part way
// (a thrown PlayerFailure) lets go of everything it opened.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd, other.fd);
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
    int get() const { return fd; }
    explicit operator bool() const { return fd >= 0; }

private:
    int fd;
};

constexpr int STOP_WAIT_MS = 5000;      // for the player to end after SIGTERM
constexpr int KILL_WAIT_MS = 2000;      // and after SIGKILL
constexpr int READY_WAIT_MS = 5000;     // for a new player to take its lock and try its device
constexpr unsigned DEVICE_WAIT_S = 4;   // for the player's audio device to open or fail
// What the player tells its start once it has tried its audio device.
constexpr char HEARD = 'H';
constexpr char SILENT = 'S';

// The player's two files in the private folder: the locked record of its
// pid, and for a player of a show, "PLAYER-PID SHOW-PID SHOW-START".
constexpr const char* RECORD_FILE = "player.lock";
constexpr const char* SHOW_FILE = "player.show";

// ---- the private folder -------------------------------------------------

bool UsableRuntimeDir(const char* path) {
    struct stat st = {};
    return path != nullptr && path[0] == '/' && stat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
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

// Opens the folder and takes the command lock on it. None when it does not
// exist and `create` is false. Refuses (status 1) a folder that is not private.
Descriptor OpenFolder(const std::string& path, bool create) {
    if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        Fail("cannot create " + path + ": " + std::strerror(errno));
    struct stat named = {};
    if (lstat(path.c_str(), &named) != 0) {
        if (errno == ENOENT && !create) return Descriptor();
        Fail("cannot use " + path + ": " + std::strerror(errno));
    }
    const std::string refusal = "refusing to use " + path + ": it must be a directory (not a symlink) owned by uid " +
                                std::to_string(static_cast<unsigned long>(getuid())) + " with mode 0700";
    if (!Private(named)) Fail(refusal);
    Descriptor fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened = {};
    if (!fd || fstat(fd.get(), &opened) != 0 || !Private(opened) || opened.st_ino != named.st_ino ||
        opened.st_dev != named.st_dev)
        Fail(refusal);
    while (flock(fd.get(), LOCK_EX) != 0)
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
PlayerShow ShowFromEnvironment() {
    const char* text = std::getenv("MMI_SHOW_PID");
    if (text == nullptr || text[0] == '\0') return {};
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || errno != 0 || value <= 1 || value > 0x7FFFFFFF) return {};
    PlayerShow show;
    show.pid = value;
    show.watch = syscall(SYS_pidfd_open, show.pid, 0);   // -1: not watched
    show.start = StartTime(static_cast<pid_t>(show.pid));
    if (show.start == 0 || !IsOurAncestor(static_cast<pid_t>(show.pid))) {
        if (show.watch >= 0) close(static_cast<int>(show.watch));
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
        show.pid = pid;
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
    return StartTime(static_cast<pid_t>(owner.pid)) != owner.start;
}

// ---- finding and stopping the player ------------------------------------

// The pid holding the player's lock on `fd`, 0 when no one holds it.
pid_t LockHolder(int fd) {
    struct flock lock = {};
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
    const Descriptor pidfd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    if (pidfd) {
        if (LockHolder(lockFd) == pid) syscall(SYS_pidfd_send_signal, pidfd.get(), signalNumber, nullptr, 0);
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
void StopHolder(int folderFd, const std::string& folder, const PlayerShow& sender) {
    {
        const Descriptor record(openat(folderFd, RECORD_FILE, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!record) {
            if (errno == ENOENT) return;
            Fail("cannot open " + folder + "/" + RECORD_FILE + ": " + std::strerror(errno));
        }
        const int lockFd = record.get();
        const pid_t holder = LockHolder(lockFd);
        if (holder != 0 && !StopEnds(folderFd, holder, sender)) return;
        if (holder != 0) {
            SignalHolder(lockFd, holder, SIGTERM);
            if (!WaitForRelease(lockFd, STOP_WAIT_MS)) {
                const pid_t still = LockHolder(lockFd);
                if (still == holder) SignalHolder(lockFd, holder, SIGKILL);
                if (!WaitForRelease(lockFd, KILL_WAIT_MS))
                    Fail("the player (pid " + std::to_string(holder) + ") does not end");
            }
        }
    }
    // A stale record, or one that a killed player could not remove.
    for (const char* file : {SHOW_FILE, RECORD_FILE})
        if (unlinkat(folderFd, file, 0) != 0 && errno != ENOENT)
            Fail("cannot remove " + folder + "/" + file + ": " + std::strerror(errno));
}

// Takes the write lock on the record and writes our pid in it. -1 when the
// lock is held by someone else or the file cannot be used.
int TakeRecord(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_SETLK, &lock) != 0) {
        close(fd);
        return -1;
    }
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%ld\n", static_cast<long>(getpid()));
    if (ftruncate(fd, 0) != 0 || pwrite(fd, text, static_cast<std::size_t>(n), 0) != n) {
        close(fd);
        return -1;
    }
    return fd;
}

// Writes down the show this player plays for, beside the record.
bool WriteShow(const std::string& path, const PlayerShow& show) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    char text[80];
    const int n = std::snprintf(text, sizeof text, "%ld %ld %llu\n", static_cast<long>(getpid()),
                                static_cast<long>(show.pid), show.start);
    const bool written = write(fd, text, static_cast<std::size_t>(n)) == n;
    return close(fd) == 0 && written;
}

// Is `path` the file open on `fd`?
bool Names(const std::string& path, int fd) {
    struct stat held = {}, named = {};
    return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// Removes the player's files if they are still its own: the show file when
// it names this process, the record when the path still names the file we
// hold. The lock itself is released when the process ends.
void DropRecord(const std::string& folder, int fd) {
    const std::string showPath = folder + "/" + SHOW_FILE;
    if (std::FILE* in = std::fopen(showPath.c_str(), "re")) {
        long named = 0;
        const bool ours = std::fscanf(in, "%ld", &named) == 1 && named == static_cast<long>(getpid());
        std::fclose(in);
        if (ours) unlink(showPath.c_str());
    }
    const std::string recordPath = folder + "/" + RECORD_FILE;
    if (Names(recordPath, fd)) unlink(recordPath.c_str());
}

// Sleeps until a stop signal is pending or the show has ended.
void WaitForTheEnd(const sigset_t& stopSignals, int showFd) {
    // Only an interrupted wait is waited again: any other failure lasts, and
    // ends the playing rather than spin.
    const Descriptor signals(signalfd(-1, &stopSignals, SFD_CLOEXEC));
    if (!signals) {   // cannot happen on a kernel we run on; the signal alone then
        int signalNumber = 0;
        while (sigwait(&stopSignals, &signalNumber) == EINTR) {
        }
        return;
    }
    struct pollfd ends[2] = {{signals.get(), POLLIN, 0}, {showFd, POLLIN, 0}};
    while (poll(ends, showFd >= 0 ? 2 : 1, -1) < 0 && errno == EINTR) {
    }
}

// Runs in the detached player process. Takes the player's lock on the
// record in `folder` (and writes the process id into it), writes down its
// show, then opens its audio device through `play`; once it knows whether
// the device opened it writes one byte to `readyFd`, HEARD or SILENT, and
// closes it. Then plays until SIGTERM or SIGINT, or until `show.watch` (a
// pidfd) says the show has ended; without a device it ends at once,
// quietly. Removes its files on the way out; the lock goes with the
// process. Never returns.
[[noreturn]] void RunPlayer(const PlayMusic& play, const std::string& folder, const PlayerShow& show, int readyFd) {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Blocked before SDL starts its audio thread, so that every thread
    // inherits the mask and the signals wait for sigwait below.
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGHUP, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);

    const int record = TakeRecord(folder + "/" + RECORD_FILE);
    if (record < 0) _exit(1);   // the parent sees the ready pipe close empty
    if (show.pid != 0 && !WriteShow(folder + "/" + SHOW_FILE, show)) {
        DropRecord(folder, record);
        _exit(1);
    }
    // A sound server that takes the connection and never answers would hold
    // the player, and the start waiting for it, for ever: SIGALRM's default
    // action ends the player first, and the start says it could not start.
    alarm(DEVICE_WAIT_S);
    const auto started = [&](bool heard) {
        alarm(0);
        const char answer = heard ? HEARD : SILENT;
        const bool told = write(readyFd, &answer, 1) == 1;
        close(readyFd);
        if (!told) {   // the start has given up on us
            DropRecord(folder, record);
            _exit(1);
        }
    };
    play(started, [&] { WaitForTheEnd(stopSignals, static_cast<int>(show.watch)); });
    DropRecord(folder, record);
    _exit(0);
}

// Starts the detached player and returns once it holds its lock and has
// tried its audio device: whether the device opened.
bool StartDetached(const PlayMusic& play, const std::string& folder, PlayerShow show) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) Fail(std::string("cannot start the player: ") + std::strerror(errno));
    const Descriptor readyIn(ends[0]);
    Descriptor readyOut(ends[1]);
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
        const int readyAbove = fcntl(readyOut.get(), F_DUPFD_CLOEXEC, 10);
        const int showAbove = show.watch >= 0 ? fcntl(static_cast<int>(show.watch), F_DUPFD_CLOEXEC, 10) : -1;
        if (readyAbove < 0 || (show.watch >= 0 && showAbove < 0) || dup2(readyAbove, 3) < 0) _exit(1);
        if (show.watch >= 0) {
            if (dup2(showAbove, 4) < 0) _exit(1);
            show.watch = 4;
        }
        close_range(show.watch >= 0 ? 5 : 4, ~0U, 0);   // no descriptor of the caller, the folder's lock included
        umask(077);
        if (chdir("/") != 0) _exit(1);
        RunPlayer(play, folder, show, 3);
    }
    readyOut = Descriptor();   // the player's end alone: its end closes the pipe
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    char byte = 0;
    pollfd wait{readyIn.get(), POLLIN, 0};
    const bool started =
        poll(&wait, 1, READY_WAIT_MS) == 1 && read(readyIn.get(), &byte, 1) == 1 && (byte == HEARD || byte == SILENT);
    if (!started) Fail("cannot start the player");
    return byte == HEARD;
}

}   // namespace

const char* PlayerRecordPlace() { return "$XDG_RUNTIME_DIR/mmi, or /tmp/mmi-UID when that is not usable"; }

// The player is a forked child here, never a new run of the program.
void RunPlayerIfAsked(const std::vector<std::string>&, const LoadMusic&) {}

PlayerShow ShowOfThisCommand() { return ShowFromEnvironment(); }

bool StopPlayer(const PlayerShow& sender, std::string& why) {
    try {
        const std::string folder = FolderPath();
        const Descriptor folderFd = OpenFolder(folder, false);
        if (folderFd) StopHolder(folderFd.get(), folder, sender);
        return true;
    } catch (const PlayerFailure& failure) {
        why = failure.why;
        return false;
    }
}

bool StartPlayer(const std::string&, const PlayMusic& play, const PlayerShow& show, bool& heard, std::string& why) {
    try {
        const std::string folder = FolderPath();
        const Descriptor folderFd = OpenFolder(folder, true);
        StopHolder(folderFd.get(), folder, PlayerShow{});
        heard = StartDetached(play, folder, show);
        return true;
    } catch (const PlayerFailure& failure) {
        why = failure.why;
        return false;
    }
}

}   // namespace mmi
