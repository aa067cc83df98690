// What differs between operating systems, for the hosts and the tools: one
// header, one source per system (hw/os_posix.cpp, hw/os_windows.cpp). The
// show, its scenes and its loaders never include it; the data file checks,
// the data folder, the hosts and the tools do. The music player's process is
// MMI's own (tools/mmi/player_process.h).
//
// Paths are UTF-8 in every std::string and char* here; the Windows source
// turns them into wide strings at the system's interface, so a folder named
// "Café" or "Документы" works. Every file is opened in binary mode.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace os {

// --- Time

// A monotonic clock, in nanoseconds.
std::int64_t NowNs();
// Before the first SleepUntilNs: Linux asks for a timer slack of 1 µs (not
// 50); Windows makes the thread's high-resolution waitable timer (the timer
// period at 1 ms where that kind of timer is missing).
void PrepareSleeps();
// Sleeps until NowNs() reaches t, never spinning; false when an interrupt cut
// the sleep short.
bool SleepUntilNs(std::int64_t t);
// The calendar time of t in the local zone.
bool LocalTime(std::time_t t, std::tm& out);

// --- Interrupts: SIGINT and SIGTERM (and SIGHUP when asked for) on Linux; on
// Windows Ctrl+C and Ctrl+Break (as SIGINT), closing the console, logging off
// and shutting down (as SIGTERM). A handler only records which came and wakes
// the sleeper; the program looks at InterruptStatus() and ends its own way.

struct InterruptCatching {
    bool hangUp = false;             // SIGHUP too (Linux)
    bool restartCalls = false;       // interrupted system calls resume (SA_RESTART)
    bool secondEndsAtOnce = false;   // a second interrupt of a kind ends the program
};
// Installs the handlers (see InterruptCatching).
void CatchInterrupts(const InterruptCatching& how);
// 0 before any; else the exit status that says which, the first one's (later
// ones change nothing): 130 (SIGINT, Ctrl+C, Ctrl+Break), 143 (SIGTERM,
// console closed, logoff, shutdown), 129 (SIGHUP).
int InterruptStatus();
// What came first, in words ("SIGINT", "Ctrl+C", ...).
const char* InterruptName();
// From now on the first interrupt also calls wake(), once, on a thread other
// than the program's (for a wait in a library that an interrupt does not end,
// such as SDL's event wait).
void ArmWaker(void (*wake)());
// wake() is not called any more; when this returns no call of it is under way.
void DisarmWaker();

// While one lives, this thread takes no interrupt; threads started meanwhile
// inherit that, so the program's own thread, whose sleeps they cut short, gets
// them (nothing to hold on Windows, where a thread of their own brings them).
class InterruptsHeld {
public:
    InterruptsHeld();
    ~InterruptsHeld();
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

private:
    alignas(8) unsigned char previous[128];   // the thread's earlier signal mask
};

// --- Files

// fopen, in binary mode whatever `mode` says.
std::FILE* OpenFile(const std::string& path, const char* mode);
// Opens for binary reading only a regular file (after links), never waiting in
// the open (a FIFO with no writer is refused at once); nullptr with the reason
// in `why`: the system's words for a missing file, "not a regular file but a
// directory" (a FIFO, a character device, ...), "a symbolic link to a file
// that does not exist".
std::FILE* OpenRegularFile(const char* path, char* why, std::size_t whySize);
constexpr int FIFO_WRITER_WAIT_MS = 5000;
// The whole of a regular file, or of a pipe or FIFO read once to its end (so
// /dev/stdin fed by a pipe works, and a socket on standard input too), into
// `bytes`, never more than `most` bytes ("larger than 16 MiB"); a FIFO's
// writer is waited for up to FIFO_WRITER_WAIT_MS ("a FIFO with no writer:
// nothing came in 5 s"), a pipe or FIFO that ends before any byte is "no
// data", and any other kind of file is refused without being opened. Reading
// stops as soon as the first bytes are not `signature` (those read are then in
// `bytes`, for the caller to refuse). False with the reason in `why`, worded
// as OpenRegularFile's (Windows: regular files only).
bool ReadInput(const std::string& path, std::vector<unsigned char>& bytes, std::string& why, std::size_t most,
               const std::string& signature = "");
// The open file's size in bytes, -1 if unknown.
long long FileSize(std::FILE* file);
// FileOffset(file), SeekFile(file, offset, whence): ftell and fseek with
// 64-bit offsets (ftello and fseeko, _ftelli64 and _fseeki64), for files past
// 2 GiB; -1 and false on failure, with errno.
long long FileOffset(std::FILE* file);
bool SeekFile(std::FILE* file, long long offset, int whence);

// While one lives, whatever writes to the process's standard error (a
// library's own complaints, such as an audio library's about a missing card)
// goes nowhere; the program's stream is flushed first.
class StandardErrorHushed {
public:
    StandardErrorHushed();
    ~StandardErrorHushed();
    StandardErrorHushed(const StandardErrorHushed&) = delete;
    StandardErrorHushed& operator=(const StandardErrorHushed&) = delete;

private:
    int saved = -1;   // a copy of the standard error descriptor
};

// An entry of any kind is there (a dangling link too).
bool EntryExists(const std::string& path);
// 0, else the errno value (ENOENT: there was none).
int RemoveFile(const std::string& path);
// Cuts an open file to n bytes; false on failure.
bool TruncateFile(std::FILE* file, long long bytes);
// PathOf(utf8), Utf8Of(path): std::filesystem::path and UTF-8, both ways.
std::filesystem::path PathOf(const std::string& utf8);
std::string Utf8Of(const std::filesystem::path& path);
// The working folder, "" if it cannot be told.
std::string CurrentFolder();
// Makes it the working folder; false on failure.
bool EnterFolder(const std::string& path);
// The running program's folder, "" if unknown.
std::string ProgramFolder();
// The name the program was called by, for its texts: its argv[0]'s last part
// (Windows: its file's name without .exe).
const char* ProgramName();
// The command line with every argument in UTF-8.
char** Utf8Arguments(int argc, char** argv);

// --- The environment and the process

// Whether the open stream leads to a terminal (a console on Windows), where a
// person may be watching what is written to it.
bool IsTerminal(std::FILE* stream);

// Where the user keeps pictures: on Linux as the desktop finds it,
// $XDG_PICTURES_DIR (may be relative), else XDG_PICTURES_DIR of
// $XDG_CONFIG_HOME/user-dirs.dirs (~/.config/...; hw/user_dirs.h), else
// ~/Pictures if it exists; Windows' Pictures known folder; "" when none.
std::string PicturesFolder();
// Folder before the rest of PATH, with the system's separator.
void PutFirstOnPath(const std::string& folder);
void SetEnvironment(const char* name, const std::string& value);
long ProcessId();
// From now on a write to a pipe that nobody reads, or past the file-size limit
// (ulimit -f), fails with its error (EPIPE, EFBIG: "File too large") like any
// other, instead of ending the program (SIGPIPE and SIGXFSZ ignored; nothing
// to do on Windows). Every program calls it first, so that a closed standard
// output never costs a file; RunCommandLine's commands get both signals back
// at their defaults.
void IgnoreWriteSignals();
// Hands the line to the command interpreter and waits for it to end: /bin/sh
// -c LINE on Linux, as std::system runs it, with the wait status it would
// give; on Windows %ComSpec% /c LINE, with the program's standard streams, and
// no console window of its own when the program has no console (a window
// program started from the desktop). What std::system returns, the
// interpreter's exit status on Windows; -1 when it could not be started.
int RunCommandLine(const char* line);
// A program without a console of its own (a Windows GUI program) writes its
// standard output and error to the console it was started from, if any.
void AttachParentConsole();

// --- Libraries

// The shared library of that name and major version in the system's form
// ("libopenmpt.so.0", "libopenmpt-0.dll"), or nullptr with why.
void* OpenLibrary(const char* name, int version, std::string& why);
// An entry point, or nullptr.
void* FindFunction(void* library, const char* name);
// The entry point `name` as a pointer of the function's own type, the one way
// an optional library's functions are taken (the capture's module library and
// FFmpeg's): false, `function` null, when the library lacks it.
template <typename Function>
bool FindFunctionAs(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(FindFunction(library, name));
    return function != nullptr;
}

// --- Memory

// The program's zero-initialised data faulted in with one call rather than
// page by page, where the system offers that; else nothing.
void PrefaultProgramData();

// --- Files written whole (hw/output_file.h builds on these; each `why` is the
// system's own words)

// "" when nothing is at `path` or a regular file is (after links); else what
// is there, in words ("a directory", "a FIFO", "a character device", ...).
// `exists`, when given, tells whether any entry is there (a dangling link too).
std::string RefusedDestination(const std::string& path, bool* exists = nullptr);
// A new, empty file in the folder of `path` under a name no other file has
// (".NAME.tmp-PID-N", TemporaryName's, given back in `temporary`), opened for
// binary writing; nullptr with why. Where a regular file is at `path`, the new
// one takes its permissions, never wider, and its owner and group where the
// system allows (POSIX; on Windows a new file takes its folder's). With
// `unnamed`, where the system can (Linux: O_TMPFILE, when /proc is there to
// give it its name after), a file with no name at all, `temporary` then "":
// nothing is left of it should the program be killed.
std::FILE* CreateFileBeside(const std::string& path, bool unnamed, std::string& temporary, std::string& why);

// The name CreateFileBeside gives the n-th temporary of a file called `name`
// made by process `process`, never longer than `most` bytes (the system's
// limit on a name, 255 on the common file systems): a name too long for
// that is cut, at the start of a character, so that any file that can be
// made can be written. And the other way: the file name a temporary's name
// stands for (cut, for a name that was), "" if it is no temporary's, that
// is, not ".NAME.tmp-DIGITS-DIGITS".
inline std::string TemporaryName(const std::string& name, unsigned long process, unsigned n, std::size_t most = 255) {
    const std::string tail = ".tmp-" + std::to_string(process) + "-" + std::to_string(n);
    std::size_t keep = name.size();
    if (1 + keep + tail.size() > most) {
        keep = most > 1 + tail.size() ? most - 1 - tail.size() : 0;
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    }
    return "." + name.substr(0, keep) + tail;
}
inline std::string NameOfTemporary(const std::string& temporary) {
    const std::size_t tmp = temporary.rfind(".tmp-");
    if (temporary.size() < 2 || temporary[0] != '.' || tmp == std::string::npos || tmp < 1) return "";
    const std::string numbers = temporary.substr(tmp + 5);
    const std::size_t dash = numbers.find('-');
    const auto digits = [](const std::string& text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    };
    if (dash == std::string::npos || !digits(numbers.substr(0, dash)) || !digits(numbers.substr(dash + 1))) return "";
    return temporary.substr(1, tmp - 1);
}
// Flushes the stream, then (toDisk) the system's buffers to the disk (fsync,
// FlushFileBuffers), and closes it in any case; false with the first failure's
// why.
bool SyncAndClose(std::FILE* file, bool toDisk, std::string& why);
// For an unnamed file: flushes it as SyncAndClose does, gives it the name `to`
// (failing if anything has that name) and closes it in any case; false with
// the first failure's why.
bool LinkAndClose(std::FILE* file, const std::string& to, bool toDisk, std::string& why);
// Takes room on the disk for the open file's first `bytes` bytes (its size
// grows to that, with zeros past what was written); false where the system
// cannot, or the disk has no such room.
bool ReserveSpace(std::FILE* file, long long bytes);
// Starts the disk's writing of bytes [from, to) of a file already handed to
// the system, after waiting for those of [waitFrom, from) started before: a
// large file's flush to the disk at its end then finds little left, and what
// waits in memory stays a piece or two (Linux: sync_file_range; nothing
// elsewhere).
void WriteBackPiece(std::FILE* file, long long from, long long to, long long waitFrom);
// Renames the file `from` to `to` in one step, replacing a file there when
// `replace`, else failing if anything has taken the name; false with why.
bool ReplaceWith(const std::string& from, const std::string& to, bool replace, std::string& why);
// The index of the first of `paths` that something the system says beforehand
// stops this process from removing, -1 when none; its words in `why`
// ("Permission denied" for a folder it may not write, "Operation not
// permitted" for another user's file in a sticky folder, "Read-only file
// system"), so that a set of files is removed whole or not at all. Each folder
// is looked at once.
long RemovalRefused(const std::vector<std::string>& paths, std::string& why);
// Whether two paths name one file: the same place once every link is followed
// (a file not there yet by its folder's), or one file by two links.
bool SameFile(const std::string& a, const std::string& b);

// Take(folder, why) holds the folder against every other process's FolderLock
// of it (a lock on the open folder; on Windows a named mutex of its file ID)
// until the lock ends or the program does, however; false with why ("in use by
// another process") when another holds it (a file system without locks holds
// nothing, and says yes).
class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool Take(const std::string& folder, std::string& why);

private:
    std::intptr_t handle = -1;   // the open folder (POSIX) or the mutex (Windows); -1: none
};

}   // namespace os
