// The operating system seam on 64-bit Windows: see hw/os.h.
//
// Strings are UTF-8 everywhere else in the program; here they become UTF-16
// for the wide ("W") functions of the system and the C runtime, and come back
// as UTF-8. Interrupts are console control events, which the system brings
// on a thread of its own.
#include "hw/os.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <timeapi.h>
#include <tlhelp32.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace os {

namespace {

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return L"";
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string Utf8(const wchar_t* wide, int length = -1) {
    if (wide == nullptr) return "";
    if (length < 0) length = static_cast<int>(std::wcslen(wide));
    if (length == 0) return "";
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, length, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

// The C library's errno for a system error code, for its words.
int ErrnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    default: return EIO;
    }
}

// The full path of this program's file, "" if it cannot be told.
std::wstring OwnFile() {
    std::vector<wchar_t> name(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) return L"";
        if (length < name.size()) return std::wstring(name.data(), length);
        if (name.size() >= 32768) return L"";
        name.resize(name.size() * 2);
    }
}

// A variable of the system's environment, "" when it is not set. Read there,
// not through the C runtime, whose wide copy a program with a narrow main
// may have made from the narrow one, in the local code page, losing what that
// page cannot write.
std::wstring EnvironmentVariable(const wchar_t* name) {
    std::vector<wchar_t> value(256);
    for (;;) {
        const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) return L"";
        if (length < value.size()) return std::wstring(value.data(), length);
        value.resize(length);
    }
}

// The system folder, "" if it cannot be told.
std::wstring SystemFolder() {
    wchar_t system[MAX_PATH + 1];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH + 1);
    return length > 0 && length <= MAX_PATH ? std::wstring(system, length) : L"";
}

}  // namespace

// Time.
//
// The wait is a waitable timer, of the high-resolution kind where the system
// has one (else the system's timer period is set to 1 ms), together with the
// event an interrupt sets, so that an interrupt ends it. Under Wine a timer
// object only wakes on its server's millisecond, while the thread's own delay
// (NtDelayExecution, which needs no object) is kept to the microsecond: there
// the last stretch of each sleep is that delay.

namespace {

HANDLE timer;
HANDLE interruptEvent;   // auto-reset: one interrupt ends one sleep
bool underWine;
using DelayFunction = LONG(WINAPI*)(BOOLEAN alertable, PLARGE_INTEGER interval);
DelayFunction delayExecution;
constexpr std::int64_t LAST_STRETCH_NS = 2000000;

HANDLE InterruptEvent() {
    static const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return event;
}

}  // namespace

std::int64_t NowNs() {
    static const std::int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<std::int64_t>(f.QuadPart);
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    const std::int64_t ticks = counter.QuadPart;
    return ticks / frequency * 1000000000LL + ticks % frequency * 1000000000LL / frequency;
}

void PrepareSleeps() {
    if (timer != nullptr) return;
    interruptEvent = InterruptEvent();
    timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (timer == nullptr) {
        timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        timeBeginPeriod(1);
    }
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    underWine = ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    if (underWine)
        delayExecution = reinterpret_cast<DelayFunction>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "NtDelayExecution")));
}

bool SleepUntilNs(std::int64_t t) {
    PrepareSleeps();
    const std::int64_t stretch = delayExecution != nullptr ? LAST_STRETCH_NS : 0;
    std::int64_t left = t - NowNs();
    if (left > stretch) {
        LARGE_INTEGER due;
        due.QuadPart = -((left - stretch + 99) / 100);   // relative, in units of 100 ns
        if (timer != nullptr && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
            const HANDLE both[2] = {timer, interruptEvent};
            const DWORD woken = WaitForMultipleObjects(2, both, FALSE, INFINITE);
            if (woken == WAIT_OBJECT_0 + 1) {
                CancelWaitableTimer(timer);
                return false;
            }
        } else if (WaitForSingleObject(interruptEvent, static_cast<DWORD>((left - stretch + 999999) / 1000000)) ==
                   WAIT_OBJECT_0) {
            return false;
        }
    }
    left = t - NowNs();
    if (left > 0 && delayExecution != nullptr) {
        LARGE_INTEGER interval;
        interval.QuadPart = -((left + 99) / 100);
        delayExecution(FALSE, &interval);
    }
    return true;
}

bool LocalTime(std::time_t t, std::tm& out) { return localtime_s(&out, &t) == 0; }

// Interrupts: console control events. The system calls the handler on a
// thread of its own; after a close, logoff or shutdown event it ends the
// process as soon as the handler returns, so the handler then waits for the
// program's own ending (the system allows some seconds).

namespace {

InterruptCatching catching;
volatile LONG pendingStatus;
volatile LONG pendingEvent = -1;
std::mutex wakeLock;   // held while wake() runs
void (*wakeCall)();

BOOL WINAPI OnConsoleEvent(DWORD event) {
    const bool interruptKey = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    const LONG status = interruptKey ? 130 : 143;
    if (catching.secondEndsAtOnce && pendingStatus == status) return FALSE;   // the system's own end, at once
    pendingEvent = static_cast<LONG>(event);
    pendingStatus = status;
    SetEvent(InterruptEvent());
    {
        const std::lock_guard<std::mutex> lock(wakeLock);
        if (wakeCall != nullptr) wakeCall();
        wakeCall = nullptr;
    }
    if (!interruptKey) Sleep(INFINITE);
    return TRUE;
}

}  // namespace

void CatchInterrupts(const InterruptCatching& how) {
    catching = how;
    interruptEvent = InterruptEvent();
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

int InterruptStatus() { return static_cast<int>(pendingStatus); }

const char* InterruptName() {
    switch (pendingEvent) {
    case -1: return "";
    case CTRL_C_EVENT: return "Ctrl+C";
    case CTRL_BREAK_EVENT: return "Ctrl+Break";
    case CTRL_CLOSE_EVENT: return "the console's closing";
    case CTRL_LOGOFF_EVENT: return "the user's logging off";
    case CTRL_SHUTDOWN_EVENT: return "the system's shutting down";
    default: return "a console event";
    }
}

void ArmWaker(void (*wake)()) {
    const std::lock_guard<std::mutex> lock(wakeLock);
    wakeCall = wake;
}

void DisarmWaker() {
    const std::lock_guard<std::mutex> lock(wakeLock);
    wakeCall = nullptr;
}

InterruptsHeld::InterruptsHeld() : previous{} {}
InterruptsHeld::~InterruptsHeld() = default;

// Files

std::FILE* OpenFile(const std::string& path, const char* mode) {
    std::string binary = mode;
    if (binary.find('b') == std::string::npos) binary += 'b';
    return _wfopen(Wide(path).c_str(), Wide(binary).c_str());
}

std::FILE* OpenRegularFile(const char* path, char* why, std::size_t whySize) {
    const std::wstring wide = Wide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        std::snprintf(why, whySize, "%s", std::strerror(ErrnoOf(GetLastError())));
        return nullptr;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        std::snprintf(why, whySize, "not a regular file but a directory");
        return nullptr;
    }
    // Shared with every writer, as a POSIX open would be; a pipe opens at
    // once whether or not anyone writes to it, and is then refused.
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && ErrnoOf(error) == ENOENT)
            std::snprintf(why, whySize, "a symbolic link to a file that does not exist");
        else
            std::snprintf(why, whySize, "%s", std::strerror(ErrnoOf(error)));
        return nullptr;
    }
    const DWORD type = GetFileType(handle);
    if (type != FILE_TYPE_DISK) {
        std::snprintf(why, whySize, "not a regular file but %s",
                      type == FILE_TYPE_PIPE ? "a pipe" : type == FILE_TYPE_CHAR ? "a character device" : "not a file");
        CloseHandle(handle);
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        std::snprintf(why, whySize, "%s", std::strerror(errno));
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "rb");
    if (file == nullptr) {
        std::snprintf(why, whySize, "%s", std::strerror(errno));
        _close(fd);
    }
    return file;
}

long long FileSize(std::FILE* file) {
    LARGE_INTEGER size;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(handle, &size)) return -1;
    return static_cast<long long>(size.QuadPart);
}

bool EntryExists(const std::string& path) { return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

int RemoveFile(const std::string& path) { return _wremove(Wide(path).c_str()) == 0 ? 0 : errno; }

bool TruncateFile(std::FILE* file, long long bytes) {
    std::fflush(file);
    return _chsize_s(_fileno(file), bytes) == 0;
}

std::filesystem::path PathOf(const std::string& utf8) { return std::filesystem::path(Wide(utf8)); }

std::string Utf8Of(const std::filesystem::path& path) { return Utf8(path.c_str()); }

std::string CurrentFolder() {
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    if (length == 0) return "";
    std::vector<wchar_t> folder(length);
    const DWORD got = GetCurrentDirectoryW(length, folder.data());
    return got > 0 && got < length ? Utf8(folder.data(), static_cast<int>(got)) : "";
}

bool EnterFolder(const std::string& path) { return SetCurrentDirectoryW(Wide(path).c_str()) != 0; }

std::string ProgramFolder() {
    const std::wstring file = OwnFile();
    if (file.empty()) return "";
    return Utf8Of(std::filesystem::path(file).parent_path());
}

const char* ProgramName() {
    static const std::string name = [] {
        const std::wstring file = OwnFile();
        return file.empty() ? std::string("intro") : Utf8Of(std::filesystem::path(file).stem());
    }();
    return name.c_str();
}

char** Utf8Arguments(int argc, char** argv) {
    static std::vector<std::string> words;
    static std::vector<char*> pointers;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr || count != argc) {
        if (wide != nullptr) LocalFree(wide);
        return argv;
    }
    words.clear();
    for (int k = 0; k < count; ++k) words.push_back(Utf8(wide[k]));
    LocalFree(wide);
    pointers.clear();
    for (std::string& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers.data();
}

// The environment and the process

std::string PicturesFolder() {
    PWSTR folder = nullptr;
    std::string pictures;
    if (SHGetKnownFolderPath(FOLDERID_Pictures, KF_FLAG_DEFAULT, nullptr, &folder) == S_OK) pictures = Utf8(folder);
    CoTaskMemFree(folder);
    return pictures;
}

void SetEnvironment(const char* name, const std::string& value) {
    // Both the system's copy (which child processes inherit) and the C
    // runtime's (which getenv reads).
    const std::wstring wideName = Wide(name), wideValue = Wide(value);
    SetEnvironmentVariableW(wideName.c_str(), wideValue.c_str());
    _wputenv_s(wideName.c_str(), wideValue.c_str());
}

void PutFirstOnPath(const std::string& folder) {
    const std::wstring path = EnvironmentVariable(L"PATH");
    std::string joined = folder;
    if (!path.empty()) joined.append(";").append(Utf8(path.c_str()));
    SetEnvironment("PATH", joined);
}

long ProcessId() { return static_cast<long>(GetCurrentProcessId()); }

int RunCommandLine(const char* line) {
    std::fflush(nullptr);
    std::wstring interpreter = EnvironmentVariable(L"ComSpec");
    if (interpreter.empty()) {
        const std::wstring system = SystemFolder();
        interpreter = (system.empty() ? L"" : system + L"\\") + L"cmd.exe";
    }
    std::wstring command = L"\"" + interpreter + L"\" /c " + Wide(line);
    // The interpreter writes where this program's C streams do (a console
    // reopened by AttachParentConsole, a file, a pipe), as std::system has it.
    const auto streamHandle = [](std::FILE* stream, DWORD which) {
        const intptr_t handle = _get_osfhandle(_fileno(stream));
        return handle != -1 && handle != -2 ? reinterpret_cast<HANDLE>(handle) : GetStdHandle(which);
    };
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = streamHandle(stdin, STD_INPUT_HANDLE);
    startup.hStdOutput = streamHandle(stdout, STD_OUTPUT_HANDLE);
    startup.hStdError = streamHandle(stderr, STD_ERROR_HANDLE);
    // A window program started from the desktop has no console: the
    // interpreter would open one of its own, a window that flashes up.
    const DWORD flags = GetConsoleWindow() == nullptr ? CREATE_NO_WINDOW : 0;
    PROCESS_INFORMATION created{};
    if (!CreateProcessW(interpreter.c_str(), command.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup,
                        &created))
        return -1;
    CloseHandle(created.hThread);
    WaitForSingleObject(created.hProcess, INFINITE);
    DWORD status = 0;
    const bool known = GetExitCodeProcess(created.hProcess, &status) != 0;
    CloseHandle(created.hProcess);
    return known ? static_cast<int>(status) : -1;
}

void AttachParentConsole() {
    // Only the streams that lead nowhere: one redirected to a file or a pipe
    // by whoever started the program stays as it is. The C runtime's own
    // streams tell, for it took its handles when the program started:
    // attaching gives the process the console's standard handles
    // (GetStdHandle), but the runtime's streams stay unconnected until
    // reopened.
    const auto leadsNowhere = [](std::FILE* stream) {
        const intptr_t handle = _get_osfhandle(_fileno(stream));
        return handle == -1 || handle == -2;
    };
    const bool outputNowhere = leadsNowhere(stdout), errorNowhere = leadsNowhere(stderr);
    if (GetConsoleWindow() != nullptr || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
    if (outputNowhere && std::freopen("CONOUT$", "w", stdout) != nullptr) std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (errorNowhere && std::freopen("CONOUT$", "w", stderr) != nullptr) std::setvbuf(stderr, nullptr, _IONBF, 0);
}

// Libraries

void* OpenLibrary(const char* name, int version, std::string& why) {
    const std::string file = std::string("lib") + name + "-" + std::to_string(version) + ".dll";
    const HMODULE library = LoadLibraryW(Wide(file).c_str());
    if (library == nullptr) why = "cannot load " + file + " (system error " + std::to_string(GetLastError()) + ")";
    return reinterpret_cast<void*>(library);
}

void* FindFunction(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

// Memory: the system offers no single call for it; pages come as touched.

void PrefaultProgramData() {}

// The music player's process (see hw/os.h).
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
// in the system folder. It loads its music again from the full path. A
// start returns once the player says, through an event named after the
// starting process, that it holds its mutex and its record.
//
// The player of a show opens the show's process, checks its creation time
// against the one the start found, so that a pid reused in between is not
// taken for it, and waits on it and on the stop event together: whichever
// comes first ends it. A stop waits on the player's process handle, and
// ends it by force after STOP_WAIT_MS.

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

// ---- text -----------------------------------------------------------------

// The system's words for error `code`, without the line break it ends with.
std::string Reason(DWORD code) {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring words = text != nullptr ? text : L"";
    LocalFree(text);
    while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L'.'))
        words.pop_back();
    return words.empty() ? "error " + std::to_string(code) : Utf8(words.c_str());
}

[[noreturn]] void FailWith(const std::string& what) { Fail(what + ": " + Reason(GetLastError())); }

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
    const Handle player(
        OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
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

std::wstring FullPath(const std::wstring& path) {
    const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring full(n, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    full.resize(written);
    return full;
}

// SDL's disk audio driver names its file relative to the working folder,
// which the player does not share: a relative name is made full here.
void AnchorDiskAudioFile() {
    wchar_t name[MAX_PATH + 1];
    const DWORD n = GetEnvironmentVariableW(L"SDL_DISKAUDIOFILE", name, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH) return;
    SetEnvironmentVariableW(L"SDL_DISKAUDIOFILE", FullPath(name).c_str());
}

// Starts the detached player of `path` for `show` and returns once it
// holds its mutex and its record; with the commands' mutex held.
void StartDetached(const std::string& path, const PlayerShow& show) {
    const Handle ready(CreateEventW(nullptr, TRUE, FALSE, ReadyEventName(GetCurrentProcessId()).c_str()));
    if (!ready) FailWith("cannot start the player");
    AnchorDiskAudioFile();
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
    if (const Handle ready(OpenEventW(EVENT_MODIFY_STATE, FALSE, ReadyEventName(starter).c_str())); ready)
        SetEvent(ready.value);

    if (!showGone) {
        play([&] {
            const HANDLE ends[2] = {stop.value, watched.value};
            WaitForMultipleObjects(watched ? 2 : 1, ends, FALSE, INFINITE);
        });
    }
    // Our record only: after a forced end a newer player may have written its own.
    if (ReadRecord().player == static_cast<long long>(GetCurrentProcessId())) DeleteFileW(RecordPath().c_str());
    ReleaseMutex(mutex.value);
    std::exit(0);
}

}  // namespace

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

bool StartPlayer(const std::string& path, const PlayMusic&, const PlayerShow& show, std::string& why) {
    try {
        const CommandTurn turn;
        StopHolder(PlayerShow{});
        StartDetached(path, show);
        return true;
    } catch (const PlayerFailure& failure) {
        why = failure.why;
        return false;
    }
}

// Files written whole

namespace {

// The system's words for a system error code, without the line break and
// full stop it ends with.
std::string SystemWords(DWORD code) {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring words = text != nullptr ? text : L"";
    LocalFree(text);
    while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L'.'))
        words.pop_back();
    return words.empty() ? "error " + std::to_string(code) : Utf8(words.c_str());
}

}  // namespace

std::string RefusedDestination(const std::string& path) {
    const std::wstring wide = Wide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "a directory";
    // A device ("NUL", "CON", "\\.\pipe\x") is told by its handle's type;
    // opened for no access at all, so that nothing is read or written.
    const HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return "";
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    if (type == FILE_TYPE_DISK) return "";
    return type == FILE_TYPE_PIPE ? "a pipe" : type == FILE_TYPE_CHAR ? "a character device" : "not a file";
}

std::FILE* CreateFileBeside(const std::string& path, std::string& temporary, std::string& why) {
    static std::atomic<unsigned> made{0};
    const std::size_t slash = path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folder + "." + name + ".tmp-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(made++);
        const HANDLE handle = CreateFileW(Wide(temporary).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            why = SystemWords(error);
            temporary.clear();
            return nullptr;
        }
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
        std::FILE* file = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
        if (file == nullptr) {
            why = std::strerror(errno);
            if (fd >= 0) _close(fd);
            else CloseHandle(handle);
            DeleteFileW(Wide(temporary).c_str());
            temporary.clear();
        }
        return file;
    }
    why = "no free temporary name beside it";
    temporary.clear();
    return nullptr;
}

bool SyncAndClose(std::FILE* file, std::string& why) {
    bool synced = true;
    if (std::fflush(file) != 0) {
        why = std::strerror(errno);
        synced = false;
    } else if (!FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))))) {
        why = SystemWords(GetLastError());
        synced = false;
    }
    if (std::fclose(file) != 0 && synced) {
        why = std::strerror(errno);
        synced = false;
    }
    return synced;
}

bool ReplaceWith(const std::string& from, const std::string& to, std::string& why) {
    if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    why = SystemWords(GetLastError());
    return false;
}

}  // namespace os
