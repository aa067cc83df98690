// MMI's player process on 64-bit Windows: see tools/mmi/player_process.h.
// Strings become UTF-16 at the system's interface through the helpers the
// system seam shares with other Windows sources (hw/os_windows.h).
//
//   Runs on     64-bit Windows, and Wine
//   Depends on  the Windows API, hw/os_windows.h
//   Proven by   windows_mmi under Wine (tests/mmi_windows_tests.cpp)
//
// One player per user session, through names in the session's own
// namespace:
//   Local\MMI.commands  a mutex that every start and stop holds while it
//                       works, so that they never interleave
//   Local\MMI.player    a mutex the player holds for as long as it lives:
//                       held, a player plays; free or abandoned, none does
//   Local\MMI.stop      an event the player waits on; a stop sets it
// The record, %TEMP%\mmi\player.txt, is one line "PLAYER-PID SHOW-PID
// SHOW-START" (0 0 for a player started from a shell; SHOW-START is the
// show's creation time in 100 ns units since 1601, as GetProcessTimes gives
// it). The player writes it once it holds its mutex and removes it on the
// way out; a stop removes one that a killed player left behind.
//
// The player is a new run of this program, made by CreateProcessW with a
// private first argument: detached from any console (DETACHED_PROCESS), in
// a process group of its own (so Ctrl+C in the show's console does not
// reach it), without a window, inheriting no handle of the caller, working
// in the system folder. It loads its music again from the full path and
// opens its audio device itself. A start returns once the player says,
// through an event named after the starting process, that it holds its
// mutex and its record and has tried its device; a second such event, set
// first, says that the device did not open.
//
// The player of a show opens the show's process, checks its creation time
// against the one the start found, so that a pid reused in between is not
// taken for it, and waits on it and on the stop event together: whichever
// comes first ends it. A stop waits on the player's process handle, and
// ends it by force after STOP_WAIT_MS.
#include "tools/mmi/player_process.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "hw/os_windows.h"

namespace mmi {

using os::windows::OwnFile;
using os::windows::SystemFolder;
using os::windows::SystemWords;
using os::windows::Utf8;
using os::windows::Wide;

namespace {

// A command's failure, with its reason, carried from deep in the work to
// the operation that reports it.
struct PlayerFailure {
    std::string why;
};

[[noreturn]] void Fail(const std::string& why) { throw PlayerFailure{why}; }

constexpr DWORD STOP_WAIT_MS = 5000;    // for the player to end after its stop event
constexpr DWORD KILL_WAIT_MS = 2000;    // and after TerminateProcess
constexpr DWORD READY_WAIT_MS = 5000;   // for a new player to take its mutex

constexpr const wchar_t* COMMANDS_MUTEX = L"Local\\MMI.commands";
constexpr const wchar_t* PLAYER_MUTEX = L"Local\\MMI.player";
constexpr const wchar_t* STOP_EVENT = L"Local\\MMI.stop";
constexpr const char* PLAYER_FLAG = "--player-process";

[[noreturn]] void FailWith(const std::string& what) { Fail(what + ": " + SystemWords(GetLastError())); }

// One argument quoted so that CommandLineToArgvW gives it back unchanged.
std::wstring Quoted(const std::wstring& argument) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

// ---- processes ------------------------------------------------------------

// A handle that closes itself.
struct Handle {
    HANDLE value = nullptr;
    Handle() = default;
    explicit Handle(HANDLE h) : value(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : value(other.value) { other.value = nullptr; }
    Handle& operator=(Handle&& other) noexcept {
        std::swap(value, other.value);
        return *this;
    }
    ~Handle() {
        if (value != nullptr) CloseHandle(value);
    }
    explicit operator bool() const { return value != nullptr; }
};

// When the process behind `process` was created; 0 when it cannot be told.
unsigned long long CreationTime(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

Handle OpenToWatch(DWORD pid) {
    return Handle(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
}

bool HasEnded(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }

// Is process `pid`, created at `start`, still running?
bool Running(long long pid, unsigned long long start) {
    const Handle process = OpenToWatch(static_cast<DWORD>(pid));
    return process && CreationTime(process.value) == start && !HasEnded(process.value);
}

// Is process `pid` an ancestor of this one? Each step up goes to the parent
// the system recorded, and counts only if that parent was created before its
// child: a parent that has ended may have left its pid to a later process.
bool IsOurAncestor(DWORD pid) {
    const Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return false;
    std::vector<std::pair<DWORD, DWORD>> parents;   // (pid, parent pid)
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.value, &entry); more; more = Process32NextW(snapshot.value, &entry))
        parents.emplace_back(entry.th32ProcessID, entry.th32ParentProcessID);
    const auto parentOf = [&](DWORD child) -> DWORD {
        for (const auto& [p, parent] : parents)
            if (p == child) return parent;
        return 0;
    };
    DWORD child = GetCurrentProcessId();
    unsigned long long childStart = CreationTime(GetCurrentProcess());
    for (int depth = 0; depth < 1000; ++depth) {
        const DWORD parent = parentOf(child);
        if (parent == 0 || parent == child) return false;
        const Handle process = OpenToWatch(parent);
        const unsigned long long parentStart = process ? CreationTime(process.value) : 0;
        if (parentStart == 0 || parentStart > childStart) return false;
        if (parent == pid) return true;
        child = parent;
        childStart = parentStart;
    }
    return false;
}

// ---- the record -----------------------------------------------------------

std::wstring RecordFolder() {
    wchar_t temp[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH) FailWith("cannot find the folder for temporary files");
    return std::wstring(temp, n) + L"mmi";
}

std::wstring RecordPath() { return RecordFolder() + L"\\player.txt"; }

struct Record {
    long long player = 0;
    PlayerShow show;   // pid 0: a player from a shell
};

// The record as written; player 0 when there is none that can be read.
Record ReadRecord() {
    Record record;
    std::FILE* in = _wfopen(RecordPath().c_str(), L"rb");
    if (in == nullptr) return record;
    long long player = 0, pid = 0;
    unsigned long long start = 0;
    if (std::fscanf(in, "%lld %lld %llu", &player, &pid, &start) == 3 && player > 0 && pid >= 0) {
        record.player = player;
        record.show.pid = pid;
        record.show.start = start;
    }
    std::fclose(in);
    return record;
}

bool WriteRecord(const PlayerShow& show) {
    const std::wstring folder = RecordFolder();
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    std::FILE* out = _wfopen(RecordPath().c_str(), L"wb");
    if (out == nullptr) return false;
    const bool written = std::fprintf(out, "%lu %lld %llu\n", GetCurrentProcessId(), show.pid, show.start) > 0;
    return std::fclose(out) == 0 && written;
}

void RemoveRecord() {
    if (!DeleteFileW(RecordPath().c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND &&
        GetLastError() != ERROR_PATH_NOT_FOUND)
        FailWith("cannot remove " + Utf8(RecordPath().c_str()));
}

// ---- the commands' side -----------------------------------------------------

// Holds Local\MMI.commands for as long as it lives.
class CommandTurn {
public:
    CommandTurn() : mutex(CreateMutexW(nullptr, FALSE, COMMANDS_MUTEX)) {
        if (!mutex) FailWith("cannot create the mutex of MMI's commands");
        const DWORD waited = WaitForSingleObject(mutex.value, INFINITE);
        if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) FailWith("cannot take the mutex of MMI's commands");
    }
    ~CommandTurn() { ReleaseMutex(mutex.value); }

private:
    Handle mutex;
};

// Does a player hold Local\MMI.player? Taking the mutex for a moment tells:
// one that is free, or abandoned by a player that was killed, is held by no one.
bool PlayerHoldsItsMutex() {
    const Handle mutex(OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, PLAYER_MUTEX));
    if (!mutex) return false;
    const DWORD waited = WaitForSingleObject(mutex.value, 0);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        ReleaseMutex(mutex.value);
        return false;
    }
    return true;
}

// Does a stop sent for `sender` end the player of `record`? From a shell
// (and for a start) any player; from a show, the one it started, or one
// whose show is gone.
bool StopEnds(const Record& record, const PlayerShow& sender) {
    if (sender.pid == 0) return true;
    const PlayerShow& owner = record.show;
    if (owner.pid == 0) return false;
    if (owner.pid == sender.pid && owner.start == sender.start) return true;
    return !Running(owner.pid, owner.start);
}

// Ends the player, if one plays and a stop for `sender` ends it; with the
// commands' mutex held.
void StopHolder(const PlayerShow& sender) {
    if (!PlayerHoldsItsMutex()) {
        RemoveRecord();   // stale, or none
        return;
    }
    const Record record = ReadRecord();
    if (record.player == 0) Fail("a player plays but its record " + Utf8(RecordPath().c_str()) + " cannot be read");
    if (!StopEnds(record, sender)) return;
    // Opened while the player holds its mutex: the pid is still its own.
    const Handle player(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                    static_cast<DWORD>(record.player)));
    if (!player) FailWith("cannot open the player (pid " + std::to_string(record.player) + ")");
    if (!PlayerHoldsItsMutex()) {   // it ended meanwhile
        RemoveRecord();
        return;
    }
    if (const Handle stop(OpenEventW(EVENT_MODIFY_STATE, FALSE, STOP_EVENT)); stop) SetEvent(stop.value);
    if (WaitForSingleObject(player.value, STOP_WAIT_MS) != WAIT_OBJECT_0) {
        TerminateProcess(player.value, 1);
        if (WaitForSingleObject(player.value, KILL_WAIT_MS) != WAIT_OBJECT_0)
            Fail("the player (pid " + std::to_string(record.player) + ") does not end");
    }
    RemoveRecord();   // one that a player ended by force could not remove
}

std::wstring ReadyEventName(DWORD starter) { return L"Local\\MMI.ready." + std::to_wstring(starter); }
// Set by the player, before the ready event, when its audio device did not open.
std::wstring SilentEventName(DWORD starter) { return L"Local\\MMI.silent." + std::to_wstring(starter); }

std::wstring FullPath(const std::wstring& path) {
    const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring full(n, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    full.resize(written);
    return full;
}

// Starts the detached player of `path` for `show` and returns once it
// holds its mutex and its record and has tried its audio device: whether
// the device opened. With the commands' mutex held.
bool StartDetached(const std::string& path, const PlayerShow& show) {
    const Handle ready(CreateEventW(nullptr, TRUE, FALSE, ReadyEventName(GetCurrentProcessId()).c_str()));
    const Handle silent(CreateEventW(nullptr, TRUE, FALSE, SilentEventName(GetCurrentProcessId()).c_str()));
    if (!ready || !silent) FailWith("cannot start the player");
    const std::wstring program = OwnFile();
    if (program.empty()) FailWith("cannot find this program");
    std::wstring commandLine = Quoted(program) + L" " + Wide(PLAYER_FLAG) + L" " +
                               std::to_wstring(GetCurrentProcessId()) + L" " + std::to_wstring(show.pid) + L" " +
                               std::to_wstring(show.start) + L" " + Quoted(FullPath(Wide(path)));
    const std::wstring system = SystemFolder();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION created{};
    std::fflush(nullptr);
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, nullptr,
                        system.empty() ? nullptr : system.c_str(), &startup, &created))
        FailWith("cannot start the player");
    CloseHandle(created.hThread);
    const Handle player(created.hProcess);
    const HANDLE either[2] = {ready.value, player.value};
    if (WaitForMultipleObjects(2, either, FALSE, READY_WAIT_MS) != WAIT_OBJECT_0) {
        if (!HasEnded(player.value)) TerminateProcess(player.value, 1);
        Fail("cannot start the player");
    }
    return WaitForSingleObject(silent.value, 0) != WAIT_OBJECT_0;
}

// ---- the player's side ------------------------------------------------------

// The player's own run: `MMI --player-process STARTER SHOW-PID SHOW-START PATH`.
[[noreturn]] void RunPlayer(const std::vector<std::string>& args, const LoadMusic& load) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);   // never a dialog box
    if (args.size() != 5) std::exit(2);
    const DWORD starter = static_cast<DWORD>(std::strtoul(args[1].c_str(), nullptr, 10));
    PlayerShow show;
    show.pid = std::strtoll(args[2].c_str(), nullptr, 10);
    show.start = std::strtoull(args[3].c_str(), nullptr, 10);
    const PlayMusic play = load(args[4]);

    // The one player: a mutex that no one else may hold.
    const Handle mutex(CreateMutexW(nullptr, FALSE, PLAYER_MUTEX));
    if (!mutex) std::exit(1);
    const DWORD taken = WaitForSingleObject(mutex.value, 0);
    if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED) std::exit(1);
    const Handle stop(CreateEventW(nullptr, TRUE, FALSE, STOP_EVENT));
    if (!stop) std::exit(1);
    ResetEvent(stop.value);   // one left set by the stop of an earlier player

    // The show, when it is still the process the start found.
    Handle watched;
    bool showGone = false;
    if (show.pid != 0) {
        watched = OpenToWatch(static_cast<DWORD>(show.pid));
        showGone = !watched || CreationTime(watched.value) != show.start || HasEnded(watched.value);
    }
    if (!WriteRecord(show)) std::exit(1);
    // Tells the start that the player holds its mutex and its record, and
    // whether its audio device opened.
    const auto started = [starter](bool heard) {
        if (!heard)
            if (const Handle silent(OpenEventW(EVENT_MODIFY_STATE, FALSE, SilentEventName(starter).c_str())); silent)
                SetEvent(silent.value);
        if (const Handle ready(OpenEventW(EVENT_MODIFY_STATE, FALSE, ReadyEventName(starter).c_str())); ready)
            SetEvent(ready.value);
    };
    if (showGone) {
        started(true);   // nothing to play, and no one to hear it
    } else {
        play(started, [&] {
            const HANDLE ends[2] = {stop.value, watched.value};
            WaitForMultipleObjects(watched ? 2 : 1, ends, FALSE, INFINITE);
        });
    }
    // Our record only: after a forced end a newer player may have written its own.
    if (ReadRecord().player == static_cast<long long>(GetCurrentProcessId())) DeleteFileW(RecordPath().c_str());
    ReleaseMutex(mutex.value);
    std::exit(0);
}

}   // namespace

const char* PlayerRecordPlace() { return "%TEMP%\\mmi\\player.txt"; }

void RunPlayerIfAsked(const std::vector<std::string>& args, const LoadMusic& load) {
    if (args.empty() || args[0] != PLAYER_FLAG) return;
    try {
        RunPlayer(args, load);
    } catch (const PlayerFailure&) {
        std::exit(1);   // no one to tell: the player has no console
    }
}

// The show this command runs for, from MMI_SHOW_PID; pid 0 for none. The
// show's process is opened before it is checked to be our ancestor, and the
// handle is kept until the player has started: the pid cannot pass to
// another process while a handle to the show is open.
PlayerShow ShowOfThisCommand() {
    const char* text = std::getenv("MMI_SHOW_PID");
    if (text == nullptr || text[0] == '\0') return {};
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (*end != '\0' || value <= 0 || value > 0xFFFFFFFFLL) return {};
    Handle process = OpenToWatch(static_cast<DWORD>(value));
    if (!process || HasEnded(process.value) || !IsOurAncestor(static_cast<DWORD>(value))) return {};
    PlayerShow show;
    show.pid = value;
    show.start = CreationTime(process.value);
    if (show.start == 0) return {};
    show.watch = reinterpret_cast<std::intptr_t>(process.value);
    process.value = nullptr;   // kept for the life of this command
    return show;
}

bool StopPlayer(const PlayerShow& sender, std::string& why) {
    try {
        const CommandTurn turn;
        StopHolder(sender);
        return true;
    } catch (const PlayerFailure& failure) {
        why = failure.why;
        return false;
    }
}

bool StartPlayer(const std::string& path, const PlayMusic&, const PlayerShow& show, bool& heard, std::string& why) {
    try {
        const CommandTurn turn;
        StopHolder(PlayerShow{});
        heard = StartDetached(path, show);
        return true;
    } catch (const PlayerFailure& failure) {
        why = failure.why;
        return false;
    }
}
}   // namespace mmi
