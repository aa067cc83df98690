// The music player MMI from the outside: started and stopped as the show
// does it, each test with a private runtime folder of its own. This process
// is a child subreaper, so a player that detaches is re-parented to us and
// its end can be seen exactly (waitpid) rather than guessed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/mmi_tiny_module.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct Result {
    int status = -1;   // exit status, -1 if it did not end in time
    std::string out, err;
};

// Runs MMI with `args`, and reads its output until both streams close: a
// player that kept them open would hold the show's `system` call up.
Result RunMmi(const std::vector<std::string>& args) {
    int out[2], err[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        std::vector<char*> argv{const_cast<char*>(MMI_PROGRAM)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(MMI_PROGRAM, argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    Result r;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    int open = 2;
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        if (poll(fds, 2, 100) <= 0) continue;
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0) continue;
            char block[4096];
            const ssize_t n = read(fds[k].fd, block, sizeof block);
            if (n <= 0) {
                close(fds[k].fd);
                fds[k].fd = -1;
                --open;
            } else {
                (k == 0 ? r.out : r.err).append(block, static_cast<std::size_t>(n));
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    if (open > 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        ADD_FAILURE() << "MMI kept its output open";
        return r;
    }
    waitpid(child, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

const std::vector<std::string> STOP = {"-MD", "STOP", "ENDMD"};

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Alive(pid_t pid) { return pid > 0 && kill(pid, 0) == 0; }

// Waits (bounded) for a re-parented player to end and reaps it.
bool Ended(pid_t pid) {
    for (int k = 0; k < 300; ++k) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD && !Alive(pid))) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// No process of ours is left: no child, re-parented or not.
bool NoChildren() {
    int status = 0;
    for (int k = 0; k < 300; ++k) {
        const pid_t r = waitpid(-1, &status, WNOHANG);
        if (r < 0 && errno == ECHILD) return true;
        if (r == 0) std::this_thread::sleep_for(10ms);
    }
    return false;
}

class Mmi : public ::testing::Test {
protected:
    fs::path root, runtime, folder, record, module, sound;

    void SetUp() override {
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        char name[] = "/tmp/mmi-test-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root = name;
        runtime = root / "runtime";
        fs::create_directory(runtime);
        chmod(runtime.c_str(), 0700);
        folder = runtime / "mmi";
        record = folder / "player.lock";
        module = root / "tune.mod";
        sound = root / "sound.raw";
        WriteBytes(module, TinyModule());
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", sound.c_str(), 1);
    }
    void TearDown() override {
        RunMmi(STOP);
        NoChildren();
        fs::remove_all(root);
    }

    pid_t Player() {
        const std::string text = ReadText(record);
        return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
    }
    pid_t Start(const fs::path& file) {
        const Result r = RunMmi({file.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out + r.err, "");
        return Player();
    }
    // Runs MMI on `file`, which it must refuse: status 1, one message on
    // standard error "MMI: cannot play PATH: ...", nothing else, no player
    // left behind. Returns the message for the reason to be checked.
    std::string Refused(const fs::path& file) {
        SCOPED_TRACE(file.filename().string());
        const Result r = RunMmi({file.string()});   // fails the test if MMI does not end
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("MMI: cannot play " + file.string() + ": ", 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(record));
        EXPECT_TRUE(NoChildren());
        return r.err;
    }
};

std::string Link(pid_t pid, const std::string& what) {
    std::error_code ec;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/" + what, ec).string();
}

// Fields of /proc/PID/stat after the command name: state, ppid, pgrp, session, tty_nr.
std::vector<long> StatFields(pid_t pid) {
    const std::string text = ReadText("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream in(text.substr(text.rfind(')') + 2));
    std::string state;
    long ppid = 0, pgrp = 0, session = 0, tty = 0;
    in >> state >> ppid >> pgrp >> session >> tty;
    return {ppid, pgrp, session, tty};
}

TEST_F(Mmi, StartReturnsAtOnceWithADetachedPlayer) {
    // A descriptor the show might have open; the player must not keep it.
    int marker[2];
    ASSERT_EQ(pipe(marker), 0);
    const pid_t player = Start(module);
    ASSERT_TRUE(Alive(player));
    const auto stat = StatFields(player);
    // A session of its own, which it does not lead, so it can never gain a
    // controlling terminal.
    EXPECT_NE(stat[2], getsid(0));
    EXPECT_NE(stat[2], player);
    EXPECT_EQ(stat[3], 0) << "has a controlling terminal";
    EXPECT_EQ(Link(player, "cwd"), "/");
    std::vector<std::string> fds;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(player) + "/fd"))
        fds.push_back(entry.path().filename().string() + " " + fs::read_symlink(entry.path()).string());
    std::sort(fds.begin(), fds.end());
    // Standard streams on /dev/null, then only its own lock and the sound file.
    ASSERT_GE(fds.size(), 3u);
    EXPECT_EQ(fds[0], "0 /dev/null");
    EXPECT_EQ(fds[1], "1 /dev/null");
    EXPECT_EQ(fds[2], "2 /dev/null");
    for (std::size_t k = 3; k < fds.size(); ++k) {
        const std::string target = fds[k].substr(fds[k].find(' ') + 1);
        EXPECT_TRUE(target == record.string() || target == sound.string() || target.rfind("anon_inode:", 0) == 0 ||
                    target.rfind("socket:", 0) == 0)
            << fds[k];
        EXPECT_EQ(target.find("pipe:"), std::string::npos) << fds[k];
    }
    close(marker[0]);
    close(marker[1]);
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
}

TEST_F(Mmi, PlaysSoundUntilStoppedAndLeavesNothing) {
    const pid_t player = Start(module);
    std::this_thread::sleep_for(600ms);
    std::vector<std::uint8_t> bytes;
    {
        std::ifstream in(sound, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(bytes.size(), 4u * 48000 / 10) << "less than 0.1 s of sound in 0.6 s";
    int loudest = 0;
    for (std::size_t k = 0; k + 1 < bytes.size(); k += 2)
        loudest = std::max(loudest, std::abs(static_cast<std::int16_t>(bytes[k] | bytes[k + 1] << 8)));
    EXPECT_GT(loudest, 1000);

    const Result stop = RunMmi(STOP);
    EXPECT_EQ(stop.status, 0) << stop.err;
    EXPECT_EQ(stop.out + stop.err, "");
    // The stop returns once the player has ended: it is gone (or a zombie
    // waiting for us) at once.
    EXPECT_TRUE(Ended(player));
    EXPECT_FALSE(fs::exists(record));
    EXPECT_TRUE(NoChildren());
    const auto size = fs::file_size(sound);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(fs::file_size(sound), size) << "sound goes on after the stop";
}

TEST_F(Mmi, StopWithNothingPlaying) {
    for (int round = 0; round < 2; ++round) {   // no folder yet, then an empty one
        const Result r = RunMmi(STOP);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out + r.err, "");
        fs::create_directory(folder);
        chmod(folder.c_str(), 0700);
    }
}

TEST_F(Mmi, StaleRecordIsRemovedAndItsPidLeftAlone) {
    // The record names a live process that is not our player (a reused pid).
    const pid_t stranger = fork();
    if (stranger == 0) {
        pause();
        _exit(0);
    }
    fs::create_directory(folder);
    chmod(folder.c_str(), 0700);
    for (pid_t named : {stranger, getpid()}) {
        std::ofstream(record) << named << "\n";
        const Result r = RunMmi(STOP);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(fs::exists(record));
        EXPECT_TRUE(Alive(stranger));
        int status = 0;
        EXPECT_EQ(waitpid(stranger, &status, WNOHANG), 0) << "the stranger was signalled";
    }
    // And a start over a stale record works.
    std::ofstream(record) << stranger << "\n";
    const pid_t player = Start(module);
    EXPECT_NE(player, stranger);
    EXPECT_TRUE(Alive(player));
    kill(stranger, SIGKILL);
    waitpid(stranger, nullptr, 0);
}

TEST_F(Mmi, StartWhilePlayingReplacesThePlayer) {
    const pid_t first = Start(module);
    const pid_t second = Start(module);
    EXPECT_NE(first, second);
    EXPECT_TRUE(Ended(first));
    EXPECT_TRUE(Alive(second));
    // A file that cannot be played leaves the player as it is.
    const Result bad = RunMmi({(root / "missing.mod").string()});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(Player(), second);
    EXPECT_TRUE(Alive(second));
    EXPECT_EQ(RunMmi(STOP).status, 0);
    EXPECT_TRUE(Ended(second));
}

TEST_F(Mmi, SigintEndsThePlayerCleanly) {
    const pid_t player = Start(module);
    kill(player, SIGINT);
    EXPECT_TRUE(Ended(player));
    EXPECT_FALSE(fs::exists(record));
}

TEST_F(Mmi, FilesThatCannotBePlayed) {
    const std::vector<std::uint8_t> good = TinyModule();
    fs::create_directory(root / "folder.mod");
    std::ofstream(root / "text.mod") << "This is a text file.\nIt is not a module at all.\n";
    const auto cut = [&](std::size_t n) { return std::vector<std::uint8_t>(good.begin(), good.begin() + n); };
    WriteBytes(root / "header.mod", cut(1000));          // cut before the layout tag
    WriteBytes(root / "pattern.mod", cut(1084 + 600));   // cut inside the pattern
    WriteBytes(root / "samples.mod", cut(good.size() - 1));
    WriteBytes(root / "empty.mod", {});
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"missing.mod", "No such file or directory"},
        {"folder.mod", "not a regular file"},
        {"text.mod", "not a module"},
        {"empty.mod", "not a module"},
        {"header.mod", "not a module"},
        {"pattern.mod", "truncated"},
        {"samples.mod", "truncated"},
    };
    for (const auto& c : cases) {
        const std::string err = Refused(root / c.file);
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    }
}

// Names that lead to something other than a regular file are refused by
// what they are, at once: a FIFO without a writer would block an ordinary
// open for ever, and a device such as /dev/zero has no end. A file larger
// than any four-channel module is refused unread; one of exactly that size
// still plays.
TEST_F(Mmi, RefusesWhatIsNotARegularFileOfAModulesSize) {
    ASSERT_EQ(mkfifo((root / "fifo.mod").c_str(), 0600), 0);
    fs::create_symlink(root / "fifo.mod", root / "to-fifo.mod");
    fs::create_directory(root / "dir.mod");
    fs::create_symlink("/dev/zero", root / "zero.mod");
    fs::create_symlink(root / "nowhere.mod", root / "dangling.mod");
    constexpr std::uintmax_t largest = 1084 + 128 * 1024 + 31 * 2 * 65535;
    std::vector<std::uint8_t> padded = TinyModule();
    padded.resize(largest, 0);
    WriteBytes(root / "largest.mod", padded);
    padded.push_back(0);
    WriteBytes(root / "larger.mod", padded);
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"fifo.mod", "not a regular file but a FIFO"},
        {"to-fifo.mod", "not a regular file but a FIFO"},
        {"dir.mod", "not a regular file but a directory"},
        {"zero.mod", "not a regular file but a character device"},
        {"dangling.mod", "a symbolic link to a file that does not exist"},
        {"larger.mod", "larger than any four-channel module (4195326 bytes at most)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Refused(root / c.file), "MMI: cannot play " + (root / c.file).string() + ": " + c.reason + "\n");
    EXPECT_TRUE(Alive(Start(root / "largest.mod")));
}

TEST_F(Mmi, RefusesAFolderThatIsNotPrivate) {
    fs::create_directory(root / "elsewhere");
    chmod((root / "elsewhere").c_str(), 0700);
    const std::vector<std::function<void()>> spoil = {
        [&] { fs::create_directory_symlink(root / "elsewhere", folder); },
        [&] { fs::create_directory(folder), chmod(folder.c_str(), 0755); },
        [&] { fs::create_directory(folder), chmod(folder.c_str(), 0777); },
        [&] { std::ofstream(folder) << "x"; },
    };
    for (std::size_t k = 0; k < spoil.size(); ++k) {
        fs::remove_all(folder);
        spoil[k]();
        for (const auto& args : {std::vector<std::string>{module.string()}, STOP}) {
            const Result r = RunMmi(args);
            EXPECT_EQ(r.status, 1) << "case " << k;
            EXPECT_NE(r.err.find("MMI: refusing to use " + folder.string()), std::string::npos) << r.err;
        }
        EXPECT_TRUE(NoChildren());
        EXPECT_FALSE(fs::exists(root / "elsewhere" / "player.lock"));
    }
    fs::remove_all(folder);
}

// No driver that starts, or a real driver with no card behind it: the
// start succeeds and says so in one line, the audio library's own words
// kept off the console; the player ends quietly.
TEST_F(Mmi, WithoutAnAudioDeviceTheStartSaysSoAndThePlayerEndsQuietly) {
    for (const char* driver : {"no-such-driver", "alsa"}) {
        SCOPED_TRACE(driver);
        setenv("SDL_AUDIODRIVER", driver, 1);
        setenv("ALSA_CONFIG_PATH", (root / "no-card.conf").c_str(), 1);   // no card, whatever the machine has
        std::ofstream(root / "no-card.conf") << "pcm.!default { type hw card 99 }\n";
        const Result r = RunMmi({module.string()});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "MMI: no audio device: playing silent\n");
        EXPECT_TRUE(Ended(Player()));
        EXPECT_FALSE(fs::exists(record));
        EXPECT_EQ(RunMmi(STOP).status, 0);
    }
    unsetenv("ALSA_CONFIG_PATH");
}

// As the show does it: through the command interpreter, with the folder of
// the staged programs first on PATH and the module in the current folder.
TEST_F(Mmi, ThroughTheCommandInterpreterAsTheShowDoes) {
    const fs::path cwd = fs::current_path();
    fs::current_path(root);
    WriteBytes(root / "saturne.MOD", TinyModule());
    const std::string path = fs::path(MMI_PROGRAM).parent_path().string() + ":" + std::getenv("PATH");
    setenv("PATH", path.c_str(), 1);
    const auto started = std::chrono::steady_clock::now();
    const int start = std::system("MMI saturne.MOD");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "the start command did not return";
    EXPECT_EQ(start, 0);
    const pid_t player = Player();
    EXPECT_TRUE(Alive(player));
    EXPECT_EQ(std::system("MMI -MD STOP ENDMD"), 0);
    EXPECT_TRUE(Ended(player));
    fs::current_path(cwd);
}

// The show that cannot open a data file stops the player it started, and
// leaves nothing of ours running. fond.bmp is the first load, before any
// window opens, so no display is needed. Without an audio device the
// player's start says so once on the show's standard error.
TEST_F(Mmi, ShowWithAMissingDataFileStopsItsPlayer) {
    WriteBytes(root / "saturne.MOD", TinyModule());
    const std::string command = "cd '" + root.string() + "' && '" + INTRO_PROGRAM + "' >out.txt 2>err.txt </dev/null";
    const std::string missing = "intro: cannot open fond.bmp in " + root.string() + ": No such file or directory\n";
    for (const char* driver : {"disk", "no-such-driver"}) {
        SCOPED_TRACE(driver);
        setenv("SDL_AUDIODRIVER", driver, 1);
        const int raw = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), 1) << ReadText(root / "err.txt");
        EXPECT_EQ(ReadText(root / "out.txt"), "Erreur fichier.\n");
        EXPECT_EQ(ReadText(root / "err.txt"),
                  (driver == std::string("disk") ? "" : "MMI: no audio device: playing silent\n") + missing);
        EXPECT_FALSE(fs::exists(record)) << "a player is still on record";
        EXPECT_TRUE(NoChildren()) << "a player is still running";
    }
}

// When process `pid` started, in clock ticks since boot (field 22 of its stat).
unsigned long long StartTime(pid_t pid) {
    const std::string text = ReadText("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream in(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int k = 3; k < 22; ++k) in >> field;
    unsigned long long start = 0;
    in >> start;
    return start;
}

// A stand-in for the show: a child of the test that puts its own pid in
// MMI_SHOW_PID, as the show's host does, and runs MMI's two commands through
// the command interpreter when asked. Killed at the end of its scope.
class FakeShow {
public:
    explicit FakeShow(const fs::path& module) {
        int ask[2], answer[2];
        EXPECT_EQ(pipe(ask), 0);
        EXPECT_EQ(pipe(answer), 0);
        pid = fork();
        if (pid == 0) {
            close(ask[1]);
            close(answer[0]);
            setenv("MMI_SHOW_PID", std::to_string(getpid()).c_str(), 1);
            const std::string start = std::string("'") + MMI_PROGRAM + "' '" + module.string() + "'";
            const std::string stop = std::string("'") + MMI_PROGRAM + "' -MD STOP ENDMD";
            char what = 0;
            while (read(ask[0], &what, 1) == 1) {
                const int raw = std::system((what == 's' ? start : stop).c_str());
                const char status = WIFEXITED(raw) ? static_cast<char>(WEXITSTATUS(raw)) : char(-1);
                if (write(answer[1], &status, 1) != 1) break;
            }
            _exit(0);
        }
        close(ask[0]);
        close(answer[1]);
        to = ask[1];
        from = answer[0];
    }
    ~FakeShow() {
        close(to);
        close(from);
        End();
    }
    int Start() { return Run('s'); }
    int Stop() { return Run('x'); }
    void End() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = 0;
    }
    pid_t pid = 0;

private:
    int Run(char what) {
        char status = -1;
        pollfd reply{from, POLLIN, 0};
        if (write(to, &what, 1) != 1 || poll(&reply, 1, 10000) != 1 || read(from, &status, 1) != 1)
            ADD_FAILURE() << "the stand-in show did not answer";
        return status;
    }
    int to = -1, from = -1;
};

// However the show ends (here by SIGKILL, which leaves it no chance to send
// the stop), the player it started notices at once and ends, removing its
// record. A player started from a shell is not tied to the shell.
TEST_F(Mmi, ThePlayerOfAShowEndsWhenTheShowIsGone) {
    FakeShow show(module);
    ASSERT_EQ(show.Start(), 0);
    const pid_t player = Player();
    ASSERT_TRUE(Alive(player));
    EXPECT_EQ(ReadText(folder / "player.show"), std::to_string(player) + " " + std::to_string(show.pid) + " " +
                                                    std::to_string(StartTime(show.pid)) + "\n");
    show.End();
    EXPECT_TRUE(Ended(player)) << "the player outlived its show";
    EXPECT_FALSE(fs::exists(record));
    EXPECT_FALSE(fs::exists(folder / "player.show"));
}

// Two shows: the second takes the music over; the first one's stop, and its
// end, leave the second's player playing; the second's stop ends it. A stop
// from a shell still ends any player.
TEST_F(Mmi, AStopForOneShowLeavesThePlayerOfAnother) {
    FakeShow first(module), second(module);
    ASSERT_EQ(first.Start(), 0);
    const pid_t firsts = Player();
    ASSERT_EQ(second.Start(), 0);
    const pid_t seconds = Player();
    EXPECT_TRUE(Ended(firsts));
    EXPECT_EQ(first.Stop(), 0);
    first.End();
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(Alive(seconds)) << "the first show's end silenced the second";
    EXPECT_EQ(Player(), seconds);
    EXPECT_EQ(second.Stop(), 0);
    EXPECT_TRUE(Ended(seconds));
    EXPECT_FALSE(fs::exists(record));

    ASSERT_EQ(second.Start(), 0);
    const pid_t again = Player();
    EXPECT_EQ(RunMmi(STOP).status, 0);
    EXPECT_TRUE(Ended(again));
}

// Which player a show's stop ends, by what the player wrote down: its own
// show's, or one whose show is gone; not one of another live show, nor one
// started from a shell, nor one the file does not belong to.
TEST_F(Mmi, WhatAShowsStopEndsByTheRecordedShow) {
    FakeShow sender(module);
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    const unsigned long long goneStart = StartTime(gone);
    waitpid(gone, nullptr, 0);
    const std::string self = std::to_string(getpid()) + " " + std::to_string(StartTime(getpid()));
    const std::string senders = std::to_string(sender.pid) + " " + std::to_string(StartTime(sender.pid));
    // clang-format off
    const struct {
        const char* what;
        std::function<std::string(pid_t)> file;   // of the player's pid; "" for no file
        bool ends;
    } cases[] = {
        {"its own show", [&](pid_t p) { return std::to_string(p) + " " + senders + "\n"; }, true},
        {"a show that is gone", [&](pid_t p) { return std::to_string(p) + " " + std::to_string(gone) + " " +
                                                      std::to_string(goneStart) + "\n"; }, true},
        {"another live show", [&](pid_t p) { return std::to_string(p) + " " + self + "\n"; }, false},
        {"no show", [](pid_t) { return std::string(); }, false},
        {"a file of another player", [&](pid_t p) { return std::to_string(p + 1) + " " + senders + "\n"; }, false},
    };
    // clang-format on
    for (const auto& c : cases) {
        const pid_t player = Start(module);
        const std::string text = c.file(player);
        if (!text.empty()) std::ofstream(folder / "player.show") << text;
        EXPECT_EQ(sender.Stop(), 0) << c.what;
        if (c.ends) {
            EXPECT_TRUE(Ended(player)) << c.what;
            EXPECT_FALSE(fs::exists(record)) << c.what;
        } else {
            EXPECT_TRUE(Alive(player)) << c.what;
            EXPECT_EQ(Player(), player) << c.what;
            EXPECT_EQ(RunMmi(STOP).status, 0);
            EXPECT_TRUE(Ended(player)) << c.what;
        }
    }
}

// MMI_SHOW_PID counts only when it names a process MMI runs under: a value
// left in a shell's environment, naming some other process or none, leaves
// MMI as it is from a shell.
TEST_F(Mmi, AShowPidThatIsNotAnAncestorIsIgnored) {
    const pid_t stranger = fork();
    if (stranger == 0) {
        pause();
        _exit(0);
    }
    for (const std::string& value : {std::to_string(stranger), std::string("1"), std::string("0"), std::string("-7"),
                                     std::string("12x"), std::string("99999999999")}) {
        setenv("MMI_SHOW_PID", value.c_str(), 1);
        const pid_t player = Start(module);
        EXPECT_FALSE(fs::exists(folder / "player.show")) << value;
        if (value == std::to_string(stranger)) {
            kill(stranger, SIGKILL);
            waitpid(stranger, nullptr, 0);
            std::this_thread::sleep_for(300ms);
        }
        EXPECT_TRUE(Alive(player)) << value;
        EXPECT_EQ(RunMmi(STOP).status, 0);   // a stop as from a shell
        EXPECT_TRUE(Ended(player)) << value;
    }
    unsetenv("MMI_SHOW_PID");
}

TEST(MmiUsage, HelpAndWrongArguments) {
    const Result help = RunMmi({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("MMI -MD STOP ENDMD"), std::string::npos);
    EXPECT_EQ(help.err, "");
    for (const auto& args : std::vector<std::vector<std::string>>{
             {}, {"-MD"}, {"-MD", "STOP"}, {"-MD", "STOP", "ENDMD", "x"}, {"a.mod", "b.mod"}, {"--frobnicate"}}) {
        const Result r = RunMmi(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "MMI: expects a module FILE, or -MD STOP ENDMD\nTry 'MMI --help' for more information.\n");
    }
}

}   // namespace
