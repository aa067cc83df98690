// The operating system seam on 64-bit Windows: see hw/os.h.
//
//   Runs on     64-bit Windows, and Wine
//   Lacks       a signal mask (InterruptsHeld holds nothing: console events come on a
//               thread of their own) and the data faulted in at once
//   Depends on  the Windows API and OS_WINDOWS_LIBRARIES (cmake/show_sources.cmake)
//   Proven by   os_seam_windows (tests/mingw_checks.cmake), and every Windows test
//               under Wine (tests/windows.cmake, tests/windows_mmi.cmake)
//
// Strings are UTF-8 everywhere else in the program; here they become UTF-16
// for the wide ("W") functions of the system and the C runtime, and come back
// as UTF-8. Interrupts are console control events, which the system brings
// on a thread of its own.
#include "hw/os.h"
#include "hw/os_windows.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <timeapi.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace os {

namespace windows {

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return L"";
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string Utf8(const wchar_t* wide, int length) {
    if (wide == nullptr) return "";
    if (length < 0) length = static_cast<int>(std::wcslen(wide));
    if (length == 0) return "";
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, length, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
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

// The system folder, "" if it cannot be told.
std::wstring SystemFolder() {
    wchar_t system[MAX_PATH + 1];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH + 1);
    return length > 0 && length <= MAX_PATH ? std::wstring(system, length) : L"";
}

// The system's words for a system error code, without the line break and
// full stop it ends with.
std::string SystemWords(unsigned long code) {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring words = text != nullptr ? text : L"";
    LocalFree(text);
    while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L'.')) words.pop_back();
    return words.empty() ? "error " + std::to_string(code) : Utf8(words.c_str());
}

}   // namespace windows

using windows::OwnFile;
using windows::SystemFolder;
using windows::SystemWords;
using windows::Utf8;
using windows::Wide;

namespace {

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

}   // namespace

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

}   // namespace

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
        delayExecution =
            reinterpret_cast<DelayFunction>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtDelayExecution")));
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
std::mutex wakeLock;    // held while wake() runs
std::mutex firstLock;   // held while the first event is recorded
void (*wakeCall)();

BOOL WINAPI OnConsoleEvent(DWORD event) {
    const bool interruptKey = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    const LONG status = interruptKey ? 130 : 143;
    if (catching.secondEndsAtOnce && pendingStatus == status) return FALSE;   // the system's own end, at once
    // The first event decides how the program ends; each comes on a thread
    // of its own, so the two are set together, once.
    {
        const std::lock_guard<std::mutex> lock(firstLock);
        if (pendingStatus == 0) {
            pendingEvent = static_cast<LONG>(event);
            pendingStatus = status;
        }
    }
    SetEvent(InterruptEvent());
    {
        const std::lock_guard<std::mutex> lock(wakeLock);
        if (wakeCall != nullptr) wakeCall();
        wakeCall = nullptr;
    }
    if (!interruptKey) Sleep(INFINITE);
    return TRUE;
}

}   // namespace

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
    const HANDLE handle =
        CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && ErrnoOf(error) == ENOENT)
            std::snprintf(why, whySize, "a symbolic link to a file that does not exist");
        else std::snprintf(why, whySize, "%s", std::strerror(ErrnoOf(error)));
        return nullptr;
    }
    const DWORD type = GetFileType(handle);
    if (type != FILE_TYPE_DISK) {
        std::snprintf(why, whySize, "not a regular file but %s",
                      type == FILE_TYPE_PIPE   ? "a pipe"
                      : type == FILE_TYPE_CHAR ? "a character device"
                                               : "not a file");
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

bool ReadInput(const std::string& path, std::vector<unsigned char>& bytes, std::string& why, std::size_t most,
               const std::string& signature) {
    bytes.clear();
    char reason[96];
    std::FILE* file = OpenRegularFile(path.c_str(), reason, sizeof reason);
    if (file == nullptr) {
        why = reason;
        return false;
    }
    unsigned char chunk[65536];
    std::size_t got = 0;
    bool failed = false;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        if (bytes.size() + got > most) {
            why = most % (1u << 20) == 0 ? "larger than " + std::to_string(most >> 20) + " MiB"
                                         : "larger than " + std::to_string(most) + " bytes";
            failed = true;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (bytes.size() >= signature.size() && std::memcmp(bytes.data(), signature.data(), signature.size()) != 0)
            break;
    }
    if (!failed && std::ferror(file) != 0) {
        why = std::strerror(errno);
        failed = true;
    }
    std::fclose(file);
    if (failed) bytes.clear();
    return !failed;
}

StandardErrorHushed::StandardErrorHushed() {
    std::fflush(stderr);
    saved = _dup(2);
    const int nowhere = _open("NUL", _O_WRONLY | _O_BINARY);
    if (saved >= 0 && nowhere >= 0) _dup2(nowhere, 2);
    if (nowhere >= 0) _close(nowhere);
}

StandardErrorHushed::~StandardErrorHushed() {
    if (saved < 0) return;
    std::fflush(stderr);
    _dup2(saved, 2);
    _close(saved);
}

long long FileSize(std::FILE* file) {
    LARGE_INTEGER size;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(handle, &size)) return -1;
    return static_cast<long long>(size.QuadPart);
}

long long FileOffset(std::FILE* file) { return _ftelli64(file); }

bool SeekFile(std::FILE* file, long long offset, int whence) { return _fseeki64(file, offset, whence) == 0; }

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

// A write to a closed pipe fails with its error here anyway, and there is
// no file-size limit to pass.
void IgnoreWriteSignals() {}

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

bool IsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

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

// Files written whole

std::string RefusedDestination(const std::string& path, bool* exists) {
    const std::wstring wide = Wide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (exists != nullptr) *exists = attributes != INVALID_FILE_ATTRIBUTES;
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

std::FILE* CreateFileBeside(const std::string& path, bool, std::string& temporary, std::string& why) {
    static std::atomic<unsigned> made{0};
    const std::size_t slash = path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folder + TemporaryName(name, GetCurrentProcessId(), made++);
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

bool SyncAndClose(std::FILE* file, bool toDisk, std::string& why) {
    bool synced = true;
    if (std::fflush(file) != 0) {
        why = std::strerror(errno);
        synced = false;
    } else if (toDisk && !FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))))) {
        why = SystemWords(GetLastError());
        synced = false;
    }
    if (std::fclose(file) != 0 && synced) {
        why = std::strerror(errno);
        synced = false;
    }
    return synced;
}

// No file here is ever unnamed (CreateFileBeside always names it).
bool LinkAndClose(std::FILE* file, const std::string&, bool, std::string& why) {
    std::fclose(file);
    why = "a file without a name cannot be linked on this system";
    return false;
}

bool ReserveSpace(std::FILE*, long long) { return false; }            // the writer hands each part over as it comes
void WriteBackPiece(std::FILE*, long long, long long, long long) {}   // FlushFileBuffers takes the whole file only

bool ReplaceWith(const std::string& from, const std::string& to, bool replace, std::string& why) {
    const DWORD how = (replace ? MOVEFILE_REPLACE_EXISTING : 0) | MOVEFILE_WRITE_THROUGH;
    if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), how)) return true;
    why = SystemWords(GetLastError());
    return false;
}

long RemovalRefused(const std::vector<std::string>& paths, std::string& why) {
    // What the system tells beforehand: a read-only file is not removed.
    for (std::size_t k = 0; k < paths.size(); ++k) {
        const DWORD attributes = GetFileAttributesW(Wide(paths[k]).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            why = std::strerror(EACCES);
            return static_cast<long>(k);
        }
    }
    return -1;
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code aFailed, bFailed, compared;
    const std::filesystem::path first = std::filesystem::weakly_canonical(PathOf(a), aFailed);
    const std::filesystem::path second = std::filesystem::weakly_canonical(PathOf(b), bFailed);
    // Names differ by case alone in the same file on Windows' file systems.
    if (!aFailed && !bFailed && CompareStringOrdinal(first.c_str(), -1, second.c_str(), -1, TRUE) == CSTR_EQUAL)
        return true;
    return std::filesystem::equivalent(PathOf(a), PathOf(b), compared) && !compared;
}

FolderLock::~FolderLock() {
    if (handle != -1) CloseHandle(reinterpret_cast<HANDLE>(handle));
}

bool FolderLock::Take(const std::string& folder, std::string& why) {
    // The folder by its identity (volume and file index), whatever the path
    // that names it; the mutex lives while a process holds it.
    const HANDLE opened = CreateFileW(Wide(folder).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        why = SystemWords(GetLastError());
        return false;
    }
    BY_HANDLE_FILE_INFORMATION identity;
    const bool known = GetFileInformationByHandle(opened, &identity) != 0;
    const DWORD failed = GetLastError();
    CloseHandle(opened);
    if (!known) {
        why = SystemWords(failed);
        return false;
    }
    const std::wstring name = L"Local\\saturne-folder-" + std::to_wstring(identity.dwVolumeSerialNumber) + L"-" +
                              std::to_wstring(identity.nFileIndexHigh) + L"-" + std::to_wstring(identity.nFileIndexLow);
    const HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
    if (mutex == nullptr) {
        why = SystemWords(GetLastError());
        return false;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        why = "in use by another process";
        return false;
    }
    if (handle != -1) CloseHandle(reinterpret_cast<HANDLE>(handle));
    handle = reinterpret_cast<std::intptr_t>(mutex);
    return true;
}

}   // namespace os
