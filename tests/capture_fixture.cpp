/*
 * Writes synthetic picture, font and text files, runs the capture program on them and gathers the
 * results for checks. A folder from MakeDataFolder goes to RunCapture, which builds one shell
 * command, waits for it and fills a Run from the redirected output and the files in the capture
 * subfolder. OnSmallDisk supplies an optional command prefix that puts a folder of that run on a
 * size-limited mount. The data folders are deleted at normal process exit, so their files must be
 * read before then.
 */
#include "tests/capture_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/bmp_file.h"

namespace fixture {

namespace fs = std::filesystem;

Palette6 MakePalette(const std::function<std::array<int, 3>(int)>& entry) {
    Palette6 palette{};
    for (int n = 0; n < 256; ++n) {
        const auto rgb = entry(n);
        for (int c = 0; c < 3; ++c) palette[3 * n + c] = static_cast<std::uint8_t>(rgb[c]);
    }
    return palette;
}

Palette6 FondPalette() {
    return MakePalette([](int n) { return std::array<int, 3>{n / 4, 63 - n / 4, 7}; });
}
Palette6 DebutPalette() {
    return MakePalette([](int n) { return std::array<int, 3>{3, n & 63, 11}; });
}
Palette6 TitlePalette(int k) {
    return MakePalette([k](int n) { return std::array<int, 3>{k, n & 63, 40 + k}; });
}
// Values stay in 128..255 and repeat along the diagonals: (319, 199) gives 518 & 127 = 6, so 134.
std::uint8_t FondPixel(int x, int y) { return static_cast<std::uint8_t>(128 + ((x + y) & 127)); }

std::vector<std::uint8_t> PictureFile(const std::vector<std::uint8_t>& pixels, const Palette6& palette, long length) {
    std::uint8_t rgb[768];
    // Six-bit components move to the top of the byte: 63 becomes 252, so no six-bit value
    // overflows, and a shift right by 2 gives 63 back.
    for (int k = 0; k < 768; ++k) rgb[k] = static_cast<std::uint8_t>(palette[k] * 4);
    std::vector<std::uint8_t> bytes = testfiles::BmpFile(pixels, rgb);
    // A length below the full size cuts the file, 0 leaves it empty, and a longer one pads it with
    // zero bytes.
    if (length >= 0) bytes.resize(static_cast<std::size_t>(length));
    return bytes;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open also ends here, since writing to a failed stream does nothing and leaves it
    // failed.
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test process keeps its folders under one of its own, removed at exit.
static fs::path ProcessFolder() {
    static const fs::path folder = fs::temp_directory_path() / ("intro-tests-" + std::to_string(getpid()));
    // Declared after folder, so destroyed before it while the path is still valid; the error_code
    // overload reports a failed removal without throwing out of the destructor.
    static const struct Cleanup {
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } cleanup;
    return folder;
}

std::string MakeDataFolder(const std::string& name) {
    const fs::path folder = ProcessFolder() / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string dir = folder.string();
    std::vector<std::uint8_t> fond(64000);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) fond[y * 320 + x] = FondPixel(x, y);
    WriteFile(dir + "/fond.bmp", PictureFile(fond, FondPalette()));
    WriteFile(dir + "/debut.bmp", PictureFile(std::vector<std::uint8_t>(64000, 200), DebutPalette()));
    for (int k = 0; k < 10; ++k)
        WriteFile(dir + "/tb" + std::to_string(k) + ".bmp",
                  PictureFile(std::vector<std::uint8_t>(64000, static_cast<std::uint8_t>(10 + k)), TitlePalette(k)));
    WriteFile(dir + "/fclairl.bmp", std::vector<std::uint8_t>(364, 251));
    WriteFile(dir + "/fsmbrl.bmp", std::vector<std::uint8_t>(364, 252));
    std::vector<std::uint8_t> font(1399, 0);
    for (int k = 0; k < 7680; ++k) {
        // The sheet is 320 wide and 24 high, in 8x8 cells: k = 321 is column 1, row 1 and gets 90,
        // while k = 2240 starts row 7 and gets 0.
        const int column = (k % 320) % 8, row = (k / 320) % 8;
        font.push_back(column == 0 || row == 7 ? 0 : 90);
    }
    WriteFile(dir + "/font-4.bmp", font);
    std::string french, english;
    for (int line = 0; line < 60; ++line) {
        french += "Bonjour " + std::to_string(line) + "\n";
        english += "Hello " + std::to_string(line) + "\n";
    }
    WriteFile(dir + "/francais.txt", std::vector<std::uint8_t>(french.begin(), french.end()));
    WriteFile(dir + "/anglais.txt", std::vector<std::uint8_t>(english.begin(), english.end()));
    return dir;
}

// Single quotes stop the shell from interpreting the word; an embedded quote closes the string,
// adds an escaped quote and reopens it, so it's becomes 'it'\''s'.
static std::string Quote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

Run RunCapture(const std::string& folder, const std::string& keys, const std::string& options,
               const std::vector<std::string>& showArgs, bool showArgsGiven, const std::string& prefix) {
    Run run;
    run.dir = folder + "/capture";
    // An earlier run's frames.tsv or commands.txt would otherwise be read as this run's if the new
    // one wrote none.
    fs::remove_all(run.dir);
    // A show that never reaches its end must fail the test, not hang it.
    std::string command = "cd " + Quote(folder) + " && " + prefix + "timeout -k 5 120 " + Quote(INTRO_CAPTURE);
    if (!keys.empty()) {
        WriteFile(folder + "/keys.txt", std::vector<std::uint8_t>(keys.begin(), keys.end()));
        command += " --keys keys.txt";
    }
    // Options go in unquoted so that the shell splits them into words, unlike the show's
    // arguments, which Quote keeps whole.
    if (!options.empty()) command += " " + options;
    if (showArgsGiven || !showArgs.empty()) {
        command += " --";
        for (const auto& arg : showArgs) command += " " + Quote(arg);
    }
    command += " >" + Quote(folder + "/out.txt") + " 2>" + Quote(folder + "/err.txt") + " </dev/null";
    const int raw = std::system(command.c_str());
    // A shell that could not start or was itself killed gives -1; a status above 128 is read
    // further down as 128 plus a signal number, so 139 is signal 11.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadText(folder + "/out.txt");
    run.err = ReadText(folder + "/err.txt");
    // What the checks print with standard error when the run itself went
    // wrong: the time limit, a signal, or no shell to start it in.
    if (raw == -1) run.err += "(the shell could not be started: " + std::string(std::strerror(errno)) + ")\n";
    else if (run.status == 124 || run.status == 137) run.err += "(intro-capture was stopped after 120 s)\n";
    else if (run.status > 128) run.err += "(intro-capture ended by signal " + std::to_string(run.status - 128) + ")\n";
    std::istringstream frames(ReadText(run.dir + "/frames.tsv"));
    std::string line;
    std::getline(frames, line);   // header
    while (std::getline(frames, line)) {
        long present = 0, retraces = 0;
        // Rows that do not start with two numbers are skipped; a missing frames.tsv gives no rows
        // at all.
        if (std::sscanf(line.c_str(), "%ld\t%ld", &present, &retraces) == 2) run.frames.emplace_back(present, retraces);
    }
    std::istringstream commands(ReadText(run.dir + "/commands.txt"));
    while (std::getline(commands, line)) run.commands.push_back(line);
    return run;
}

// Tries the mount once in a throwaway namespace, then returns a prefix that repeats it for the
// real run.
std::string OnSmallDisk(const std::string& dir, int kib) {
    fs::create_directories(dir);
    // Root can make a mount namespace directly; other users need -r, which maps them to root in a
    // new user namespace.
    const std::string user = getuid() == 0 ? "" : " -r";
    const std::string mount =
        "mount -t tmpfs -o size=" + std::to_string(kib) + "k,mode=0777 small-disk " + Quote(dir) + " || exit 125";
    if (std::system(("unshare" + user + " -m sh -c " + Quote(mount) + " >/dev/null 2>&1").c_str()) != 0) return "";
    // The run, then what it left copied from under the mount into the folder.
    const std::string script = mount + "; \"$@\"; status=$?; kept=$(mktemp -d) && cp -a " + Quote(dir) +
                               "/. \"$kept\"/ && umount " + Quote(dir) + " && cp -a \"$kept\"/. " + Quote(dir) +
                               "/ && rm -rf \"$kept\"; exit $status";
    // The word small-disk becomes $0 of the inner shell, so "$@" is exactly the command that
    // RunCapture appends after the prefix; the script ends with that command's status, saved
    // before the copying.
    return "unshare" + user + " -m sh -c " + Quote(script) + " small-disk ";
}

std::string FramePath(const std::string& dir, long number) {
    char name[32];
    std::snprintf(name, sizeof name, "/%06ld.png", number);
    return dir + name;
}

std::string FramePath(const Run& run, long present) { return FramePath(run.dir, present); }

Png ReadPng(const std::string& path) {
    Png png;
    testfiles::ReadPng(path, png);
    return png;
}

}   // namespace fixture
