// The music player MMI.exe on Windows (run under Wine by tests/windows_mmi.sh),
// from the outside: started and stopped as the show does it, through the
// command interpreter with its folder first on PATH, with the show's pid in
// MMI_SHOW_PID. Sound goes through SDL's disk audio driver into a file, so a
// player that plays is seen writing it; the record is kept in a private
// %TEMP%.
//
//   mmi_windows_tests MMI.EXE MODULE SCRATCH     runs every case, prints one
//                                                line per case, status 1 if any failed
//   mmi_windows_tests --show NAME MMI.EXE MODULE a stand-in for the show (below)
//
// A plain Windows program with the system seam (hw/os_windows.cpp) and no
// library, built by the Linux build with mingw-w64's compiler.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "hw/os.h"

namespace {

// Each case drives MMI through one shared Fixture and collects its failures in a list, which wmain
// prints and counts. Fixture's constructor sets the process environment that the children inherit,
// so the players share one sound file and one record. Mmi runs a command to its end, ReadRecord
// tells which player it left, and OpenPlayer takes a handle to watch that process. Cases that need
// a show start this same program again with --show, and that copy waits in RunShow for the event
// Tell sets. Because record and sound file are shared, the cases run one after another, with a
// stop sent after each.
std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    // The first call only measures, the second fills. The length is passed explicitly, so no
    // terminating null is counted in n. A length of 0 is an error to this function, hence the
    // early return above.
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, nullptr, nullptr);
    return text;
}

// Only wraps: the argument must hold no quote of its own and must not end in a backslash, which
// the usual argument parsing would take as escaping the closing quote.
std::wstring Quoted(const std::wstring& argument) { return L"\"" + argument + L"\""; }

// The path must name a folder: without a separator find_last_of gives npos and the whole path
// comes back.
std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L"\\/")); }

// RunShow and Tell both build the event's name here, which is how two processes come to meet on
// the same event. Each show running at the same time needs a name of its own.
std::wstring ShowEventName(const std::wstring& name) { return L"Local\\mmi-test-show." + name; }

// The stand-in for the show, on the window host's road to the player: its
// pid in MMI_SHOW_PID, MMI's folder first on PATH, the commands through the
// command interpreter (hw/os.h). Starts the music, then waits for its event;
// once that is set it sends the stop and ends.
int RunShow(const std::wstring& name, const std::wstring& mmi, const std::wstring& module) {
    // Both changes to the environment come before the first command, since a child gets a copy of
    // it when it starts.
    os::SetEnvironment("MMI_SHOW_PID", std::to_string(os::ProcessId()));
    os::PutFirstOnPath(Utf8(FolderOf(mmi)));
    // The event must exist before the music starts: a case calls Tell after seeing the record, and
    // Tell opens the event but does not create it. It is a manual-reset event, so being set before
    // the wait below begins is not lost.
    const HANDLE told = CreateEventW(nullptr, TRUE, FALSE, ShowEventName(name).c_str());
    if (os::RunCommandLine(("MMI " + Utf8(Quoted(module))).c_str()) != 0) return 1;
    WaitForSingleObject(told, INFINITE);
    // The exit status covers both commands: 0 only if the start and the stop each returned 0. The
    // case about two shows reads it.
    return os::RunCommandLine("MMI -MD STOP ENDMD") == 0 ? 0 : 1;
}

// ---- the cases' tools --------------------------------------------------------

struct Run {
    // Stays 255 if the process could not be created, so a check for 0 or 1 fails in that case too.
    DWORD status = 255;
    std::string output;   // standard output and error together
    DWORD milliseconds = 0;
};

// Runs MMI and looks at what it leaves behind: its output, the record and the sound file. One
// object serves the whole run. The methods are const, but the environment its constructor sets
// belongs to the process, so a case that changes a variable has to put it back.
class Fixture {
public:
    Fixture(std::wstring mmiPath, std::wstring modulePath, const std::wstring& scratch)
        : mmi(std::move(mmiPath)), module(std::move(modulePath)), temp(scratch + L"\\temp"),
          sound(scratch + L"\\sound.raw"), outputFile(scratch + L"\\output.txt") {
        // Makes only the last level, so the scratch folder itself must exist. The result is
        // ignored: a folder left by an earlier run will do.
        CreateDirectoryW(temp.c_str(), nullptr);
        SetEnvironmentVariableW(L"TEMP", temp.c_str());
        // Windows looks at TMP before TEMP when asked for the temporary folder, so setting TEMP
        // alone could leave the record elsewhere.
        SetEnvironmentVariableW(L"TMP", temp.c_str());
        SetEnvironmentVariableW(L"SDL_AUDIODRIVER", L"disk");
        SetEnvironmentVariableW(L"SDL_DISKAUDIOFILE", sound.c_str());
        // A null value removes the variable. Starts made directly from the tests then belong to no
        // show, which the cases see as showPid 0.
        SetEnvironmentVariableW(L"MMI_SHOW_PID", nullptr);
    }

    const std::wstring mmi, module, temp, sound, outputFile;

    std::wstring RecordPath() const { return temp + L"\\mmi\\player.txt"; }

    // MMI.exe with `args`, its output into a file, bounded to 20 s.
    Run Mmi(const std::wstring& args) const {
        // The handle has to be inheritable, and CreateProcessW has to be told to pass handles on,
        // or the child could not write to the file.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        // CREATE_ALWAYS empties the file, so the output read below is that of this run alone.
        const HANDLE out = CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        // A std::wstring rather than a constant, because CreateProcessW may write into the command
        // line it is given.
        std::wstring command = Quoted(mmi) + L" " + args;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nullptr;
        startup.hStdOutput = out;
        startup.hStdError = out;
        PROCESS_INFORMATION created{};
        Run run;
        const DWORD began = GetTickCount();
        if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &created)) {
            CloseHandle(created.hThread);
            // A run still going after 20 s is ended, so a start that plays in the foreground fails
            // its case instead of holding up the rest.
            if (WaitForSingleObject(created.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(created.hProcess, 254);
            GetExitCodeProcess(created.hProcess, &run.status);
            CloseHandle(created.hProcess);
        }
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // it gives 32 ms.
        run.milliseconds = GetTickCount() - began;
        CloseHandle(out);
        run.output = ReadFile(outputFile);
        return run;
    }

    // A file that cannot be opened reads as an empty string, just like an empty one. Binary mode
    // keeps the line ends as MMI wrote them.
    static std::string ReadFile(const std::wstring& path) {
        std::string text;
        if (std::FILE* in = _wfopen(path.c_str(), L"rb")) {
            char block[4096];
            for (std::size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;) text.append(block, n);
            std::fclose(in);
        }
        return text;
    }

    // The record's three numbers; all 0 when there is none.
    struct Record {
        // Process ids are 32 bits wide, as unsigned long is on Windows. No case looks at
        // showStart; it is read so that a record without its third number is not accepted.
        unsigned long player = 0, showPid = 0;
        unsigned long long showStart = 0;
    };
    Record ReadRecord() const {
        Record record;
        const std::string text = ReadFile(RecordPath());
        // Numbers already read are thrown away unless all three are there, so a record caught half
        // written counts as none and the polling in WaitForPlayerOf goes on.
        if (std::sscanf(text.c_str(), "%lu %lu %llu", &record.player, &record.showPid, &record.showStart) != 3)
            return {};
        return record;
    }
    // Asks for the file itself, not its content: an empty or unreadable record still counts as
    // left behind, while ReadRecord would give zeros for it.
    bool RecordExists() const { return GetFileAttributesW(RecordPath().c_str()) != INVALID_FILE_ATTRIBUTES; }

    // Gives -1 for a missing file, which is less than the 0 of an empty one, so for SoundGrows a
    // file that appears during the wait has grown.
    long long SoundBytes() const {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExW(sound.c_str(), GetFileExInfoStandard, &data)) return -1;
        // Windows gives the size in two halves: high 1 and low 5 make 4294967301 bytes.
        return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    // Does the sound file grow over `ms`?
    bool SoundGrows(DWORD ms) const {
        const long long before = SoundBytes();
        Sleep(ms);
        return SoundBytes() > before;
    }

    // A stand-in for the show (RunShow), started from this process.
    HANDLE StartShow(const std::wstring& name) const {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        // These must be the five arguments wmain expects of a show, the program's own path
        // included. The name goes in without quotes, so it must hold no space.
        std::wstring command = Quoted(self) + L" --show " + name + L" " + Quoted(mmi) + L" " + Quoted(module);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION created{};
        // No environment is passed, so the show, and through it MMI, gets this process's temporary
        // folder and sound settings. The caller closes the returned handle; it is null if the
        // start failed.
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &created))
            return nullptr;
        CloseHandle(created.hThread);
        return created.hProcess;
    }
    // Waits (bounded) for the record to name a player for show `show`.
    Record WaitForPlayerOf(HANDLE show) const {
        // The pid has to match because the record may still name the player of an earlier show,
        // which a new one has yet to replace.
        const unsigned long pid = GetProcessId(show);
        // 200 tries 50 ms apart, about 10 s in all. After that the empty record comes back, and
        // callers test its player for 0.
        for (int k = 0; k < 200; ++k) {
            const Record record = ReadRecord();
            if (record.player != 0 && record.showPid == pid) return record;
            Sleep(50);
        }
        return {};
    }
};

// The caller closes the handle. While it is open Windows does not give the pid to another process,
// and the player's end can still be seen after it has gone. Null if there is no such process, as
// for the pid 0 of an empty record.
HANDLE OpenPlayer(unsigned long pid) {
    return OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
}

// With 0 ms it asks whether the process has ended already. A null handle gives false, so a check
// that a player is still running has to test the handle as well.
bool EndsWithin(HANDLE process, DWORD ms) {
    return process != nullptr && WaitForSingleObject(process, ms) == WAIT_OBJECT_0;
}

// Does nothing if the show is not there. The event stays set after this handle is closed, because
// the show holds one of its own.
void Tell(const std::wstring& show) {
    const HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, ShowEventName(show).c_str());
    if (event != nullptr) {
        SetEvent(event);
        CloseHandle(event);
    }
}

// One case: its failures, each a line.
struct Case {
    const char* name;
    // The second parameter must be called `failures` in each body, since CHECK writes to that
    // name.
    std::function<void(const Fixture&, std::vector<std::string>&)> body;
};

// Text beyond 1023 characters is cut off. Strings must be passed as c_str(), as a variadic
// function cannot take a std::string.
std::string Say(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return line;
}

// A failed check is noted and the case goes on, so later lines must cope with null handles and
// empty records. The detail is evaluated only on failure, so it costs nothing to read a file
// there. The do-while makes the macro a single statement.
#define CHECK(condition, detail)                                                         \
    do {                                                                                 \
        if (!(condition)) failures.push_back(std::string(#condition) + ": " + (detail)); \
    } while (0)

const Case CASES[] = {
    {"a start returns at once and its player plays until the stop ends it",
     [](const Fixture& f, std::vector<std::string>& failures) {
         const Run start = f.Mmi(Quoted(f.module));
         CHECK(start.status == 0, Say("status %lu, %s", start.status, start.output.c_str()));
         CHECK(start.output.empty(), Say("%s", start.output.c_str()));
         // At once: a start that played in the foreground would run into
         // Mmi's bound of 20 s. How long it takes is for the measurements.
         CHECK(start.milliseconds < 10000, Say("took %lu ms", start.milliseconds));
         const Fixture::Record record = f.ReadRecord();
         CHECK(record.player != 0 && record.showPid == 0, Say("record: %s", Fixture::ReadFile(f.RecordPath()).c_str()));
         // Opened before the stop: once the player has gone, its pid would no longer lead to it.
         const HANDLE player = OpenPlayer(record.player);
         CHECK(player != nullptr && !EndsWithin(player, 0), Say("no player process %lu", record.player));
         CHECK(f.SoundGrows(500), Say("no sound written"));
         const Run stop = f.Mmi(L"-MD STOP ENDMD");
         CHECK(stop.status == 0 && stop.output.empty(), Say("status %lu, %s", stop.status, stop.output.c_str()));
         // The stop returns once the player has ended.
         CHECK(EndsWithin(player, 0), Say("the player goes on after the stop returned"));
         CHECK(!f.RecordExists(), Say("the record is left"));
         CHECK(!f.SoundGrows(300), Say("sound goes on after the stop"));
         std::printf("  the start took %lu ms, the stop %lu ms\n", start.milliseconds, stop.milliseconds);
         // A stop with nothing to stop must succeed too, and say nothing.
         const Run again = f.Mmi(L"-MD STOP ENDMD");
         CHECK(again.status == 0 && again.output.empty(),
               Say("nothing playing: status %lu, %s", again.status, again.output.c_str()));
         if (player != nullptr) CloseHandle(player);
     }},
    {"a second start replaces the player",
     [](const Fixture& f, std::vector<std::string>& failures) {
         CHECK(f.Mmi(Quoted(f.module)).status == 0, "");
         const unsigned long first = f.ReadRecord().player;
         // Holding this handle keeps the first pid from being used again, so the comparison of the
         // two pids below really tells two processes apart.
         const HANDLE firstPlayer = OpenPlayer(first);
         CHECK(f.Mmi(Quoted(f.module)).status == 0, "");
         const unsigned long second = f.ReadRecord().player;
         CHECK(second != 0 && second != first, Say("first %lu, second %lu", first, second));
         // A wait of 0 ms: the first player must be gone by the time the second start returns.
         CHECK(EndsWithin(firstPlayer, 0), Say("the first player goes on"));
         const HANDLE secondPlayer = OpenPlayer(second);
         CHECK(secondPlayer != nullptr && !EndsWithin(secondPlayer, 0), Say("the second player is not running"));
         CHECK(f.Mmi(L"-MD STOP ENDMD").status == 0, "");
         CHECK(EndsWithin(secondPlayer, 0), Say("the second player goes on after the stop"));
         for (const HANDLE h : {firstPlayer, secondPlayer})
             if (h != nullptr) CloseHandle(h);
     }},
    {"the player of a killed show ends within a second",
     [](const Fixture& f, std::vector<std::string>& failures) {
         const HANDLE show = f.StartShow(L"killed");
         const Fixture::Record record = f.WaitForPlayerOf(show);
         CHECK(record.player != 0,
               Say("no player for the show (record: %s)", Fixture::ReadFile(f.RecordPath()).c_str()));
         const HANDLE player = OpenPlayer(record.player);
         CHECK(f.SoundGrows(300), Say("no sound written"));
         // The show gets no chance to send its stop, so the player has to notice the end by
         // itself.
         TerminateProcess(show, 9);
         const DWORD killed = GetTickCount();
         CHECK(EndsWithin(player, 1000), Say("still playing 1 s after the show was killed"));
         if (player != nullptr) std::printf("  the player ended %lu ms after its show\n", GetTickCount() - killed);
         Sleep(100);
         CHECK(!f.RecordExists(), Say("the record is left"));
         for (const HANDLE h : {show, player})
             if (h != nullptr) CloseHandle(h);
     }},
    {"a stop from one show leaves alone the music a second show started",
     [](const Fixture& f, std::vector<std::string>& failures) {
         const HANDLE first = f.StartShow(L"first");
         // The second show starts only after the first has its player; otherwise either of them
         // could end up replacing the other.
         CHECK(f.WaitForPlayerOf(first).player != 0, Say("no player for the first show"));
         const HANDLE second = f.StartShow(L"second");
         const Fixture::Record record = f.WaitForPlayerOf(second);
         CHECK(record.player != 0, Say("no player for the second show"));
         const HANDLE player = OpenPlayer(record.player);
         Tell(L"first");   // the first show ends, sending its stop
         CHECK(EndsWithin(first, 10000), Say("the first show does not end"));
         DWORD status = 255;
         GetExitCodeProcess(first, &status);
         // Status 0 shows that the stop was really sent and returned 0, so the checks below do not
         // pass merely because no stop ran.
         CHECK(status == 0, Say("the first show's commands failed: %lu", status));
         // Watches for 300 ms, so that a player ending shortly after the stop is caught as well.
         CHECK(player != nullptr && !EndsWithin(player, 300), Say("the first show's stop ended the second's music"));
         CHECK(f.ReadRecord().player == record.player, Say("the second show's record is gone"));
         Tell(L"second");
         CHECK(EndsWithin(second, 10000), Say("the second show does not end"));
         CHECK(EndsWithin(player, 0), Say("the second show's stop left its music playing"));
         for (const HANDLE h : {first, second, player})
             if (h != nullptr) CloseHandle(h);
     }},
    {"a show pid that is not an ancestor of MMI is ignored",
     [](const Fixture& f, std::vector<std::string>& failures) {
         // A live process that did not start MMI: a show of its own, which
         // keeps playing; its pid is then lent to a start from here.
         const HANDLE other = f.StartShow(L"stranger");
         CHECK(f.WaitForPlayerOf(other).player != 0, Say("no player for the stranger"));
         // The stranger is a child of this process, as MMI will be: a sibling of MMI, not an
         // ancestor.
         SetEnvironmentVariableW(L"MMI_SHOW_PID", std::to_wstring(GetProcessId(other)).c_str());
         const Run start = f.Mmi(Quoted(f.module));
         // Removed again at once, so that the stop below and the later cases run without a show.
         SetEnvironmentVariableW(L"MMI_SHOW_PID", nullptr);
         CHECK(start.status == 0, Say("status %lu, %s", start.status, start.output.c_str()));
         const Fixture::Record record = f.ReadRecord();
         CHECK(record.player != 0 && record.showPid == 0, Say("record: %s", Fixture::ReadFile(f.RecordPath()).c_str()));
         const HANDLE player = OpenPlayer(record.player);
         // If the player had taken the stranger for its show, this would end it, as in the case of
         // the killed show.
         TerminateProcess(other, 9);
         CHECK(player != nullptr && !EndsWithin(player, 500), Say("a stranger's end stopped the music"));
         CHECK(f.Mmi(L"-MD STOP ENDMD").status == 0, "");
         CHECK(EndsWithin(player, 0), Say("the stop left the music playing"));
         for (const HANDLE h : {other, player})
             if (h != nullptr) CloseHandle(h);
     }},
    {"without an audio device the start succeeds, says so in one line, and the player ends quietly",
     [](const Fixture& f, std::vector<std::string>& failures) {
         SetEnvironmentVariableW(L"SDL_AUDIODRIVER", L"no-such-driver");
         const Run start = f.Mmi(Quoted(f.module));
         // Put back before any check, for the cases that follow.
         SetEnvironmentVariableW(L"SDL_AUDIODRIVER", L"disk");
         const std::string line = "MMI: no audio device: playing silent";
         // rfind from position 0 tests for a beginning. Only line ends may follow the message, so
         // a second line of text fails while both \n and \r\n pass.
         CHECK(start.status == 0 && start.output.rfind(line, 0) == 0 &&
                   start.output.find_first_not_of("\r\n", line.size()) == std::string::npos,
               Say("status %lu, %s", start.status, start.output.c_str()));
         const HANDLE player = OpenPlayer(f.ReadRecord().player);
         // A null handle is fine here: the player may have ended before it could be opened.
         CHECK(player == nullptr || EndsWithin(player, 5000), "the player without a device goes on");
         Sleep(100);
         CHECK(!f.RecordExists(), "the record is left");
         if (player != nullptr) CloseHandle(player);
     }},
    {"files that cannot be played are refused with the player left as it was",
     [](const Fixture& f, std::vector<std::string>& failures) {
         CHECK(f.Mmi(Quoted(f.module)).status == 0, "");
         const unsigned long player = f.ReadRecord().player;
         const struct {
             std::wstring path;
             const char* why;
         } refused[] = {
             {f.temp + L"\\no such.mod", "No such file or directory"},
             {f.temp, "not a regular file but a directory"},
         };
         for (const auto& r : refused) {
             const Run run = f.Mmi(Quoted(r.path));
             // The path is expected back in UTF-8, followed by the reason, which is looked for
             // anywhere in the output.
             const std::string expected = "MMI: cannot play " + Utf8(r.path) + ": ";
             CHECK(run.status == 1, Say("%s: status %lu", Utf8(r.path).c_str(), run.status));
             CHECK(run.output.rfind(expected, 0) == 0, Say("%s", run.output.c_str()));
             CHECK(run.output.find(r.why) != std::string::npos, Say("%s", run.output.c_str()));
         }
         CHECK(f.ReadRecord().player == player, Say("a refused start touched the player"));
         CHECK(f.Mmi(L"-MD STOP ENDMD").status == 0, "");
     }},
};

}   // namespace

// Wide arguments keep paths whole that the current code page cannot express.
int wmain(int argc, wchar_t* argv[]) {
    // Tested first, as a show's five arguments would otherwise end in the usage message.
    if (argc == 5 && std::wstring(argv[1]) == L"--show") return RunShow(argv[2], argv[3], argv[4]);
    if (argc != 4) {
        std::fprintf(stderr, "usage: mmi_windows_tests MMI.EXE MODULE SCRATCH\n");
        return 2;
    }
    const Fixture fixture(argv[1], argv[2], argv[3]);
    int failed = 0;
    for (const Case& c : CASES) {
        std::vector<std::string> failures;
        c.body(fixture, failures);
        // Sent whatever the case found, so that a player left by a failed case does not play on
        // into the next one. Its result is not looked at.
        fixture.Mmi(L"-MD STOP ENDMD");
        std::printf("%s %s\n", failures.empty() ? "ok  " : "FAIL", c.name);
        for (const std::string& failure : failures) std::printf("  %s\n", failure.c_str());
        failed += failures.empty() ? 0 : 1;
        // Flushed after each case, so the results so far can be seen even if a later case hangs.
        std::fflush(stdout);
    }
    std::printf("%d of %zu cases failed\n", failed, sizeof CASES / sizeof CASES[0]);
    return failed == 0 ? 0 : 1;
}
