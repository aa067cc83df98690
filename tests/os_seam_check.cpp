// The operating system seam (hw/os.h) on the system it is built for, as the
// hosts use it, with names that are not ASCII: built for Linux and for
// Windows (run under Wine) from the same source, each checks its own seam
// and says "FAIL: ..." for each check that does not hold (status 1), else
// "seam checks passed" (status 0).
//
//   os_seam_check FOLDER WORD
//     FOLDER  an empty scratch folder; WORD  a name that is not ASCII
//     ("Été", say), which the program should receive in UTF-8, and in which
//     folder the program itself should have been started from
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "hw/os.h"

namespace {

int failures;

void Check(bool holds, const std::string& what) {
    if (holds) return;
    std::printf("FAIL: %s\n", what.c_str());
    ++failures;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}   // namespace

int main(int argc, char* argv[]) {
    argv = os::Utf8Arguments(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: os_seam_check FOLDER WORD\n");
        return 2;
    }
    const std::string scratch = argv[1], word = argv[2];
    Check(word == "\xC3\x89t\xC3\xA9", "the argument 'Été' comes as UTF-8, not as '" + word + "'");

    // The program's own folder and name.
    Check(EndsWith(os::ProgramFolder(), word), "the program's folder " + os::ProgramFolder() + " ends in " + word);
    Check(std::strncmp(os::ProgramName(), "os_seam_check", 13) == 0,
          std::string("the program's name is ") + os::ProgramName());

    // Folders by UTF-8 names.
    const std::string folder = scratch + "/Café Документы";
    std::error_code error;
    std::filesystem::create_directories(os::PathOf(folder), error);
    Check(!error, "a folder named 'Café Документы' is made");
    Check(os::EntryExists(folder), "EntryExists of that folder");
    Check(os::EnterFolder(folder), "EnterFolder of that folder");
    Check(EndsWith(os::CurrentFolder(), "Café Документы"), "the current folder is " + os::CurrentFolder());
    Check(os::Utf8Of(os::PathOf("Été/Документы")) == "Été" + std::string(1, '/') + "Документы" ||
              os::Utf8Of(os::PathOf("Été/Документы")) == "Été\\Документы",
          "PathOf and Utf8Of give the same name back");

    // Files are binary both ways: every byte value, 0x1A and line ends too.
    unsigned char bytes[256];
    for (int k = 0; k < 256; ++k) bytes[k] = static_cast<unsigned char>(k);
    std::FILE* out = os::OpenFile("naïve.bin", "w");
    Check(out != nullptr, "OpenFile writes 'naïve.bin'");
    if (out != nullptr) {
        std::fwrite(bytes, 1, sizeof bytes, out);
        std::fclose(out);
    }
    char why[96] = "";
    std::FILE* in = os::OpenRegularFile("naïve.bin", why, sizeof why);
    Check(in != nullptr, std::string("OpenRegularFile reads 'naïve.bin': ") + why);
    if (in != nullptr) {
        unsigned char back[300];
        const std::size_t got = std::fread(back, 1, sizeof back, in);
        Check(got == 256 && std::memcmp(back, bytes, 256) == 0, "the 256 bytes read back as written");
        Check(os::FileSize(in) == 256, "FileSize is 256");
        std::fclose(in);
    }
    std::FILE* cut = os::OpenFile("naïve.bin", "r+");
    Check(cut != nullptr && os::TruncateFile(cut, 10) && os::FileSize(cut) == 10, "TruncateFile to 10 bytes");
    if (cut != nullptr) {
        Check(!os::IsTerminal(cut), "a file is no terminal");
        std::fclose(cut);
    }

    // What is refused, and how it is said.
    Check(os::OpenRegularFile("absent.bmp", why, sizeof why) == nullptr && std::strcmp(why, std::strerror(ENOENT)) == 0,
          std::string("a missing file is refused as missing: ") + why);
    std::filesystem::create_directory(os::PathOf("tb3.bmp"), error);
    Check(os::OpenRegularFile("tb3.bmp", why, sizeof why) == nullptr &&
              std::strcmp(why, "not a regular file but a directory") == 0,
          std::string("a folder is refused as one: ") + why);
    Check(!os::EntryExists("absent.bmp") && os::EntryExists("tb3.bmp"), "EntryExists tells them apart");
    Check(os::RemoveFile("naïve.bin") == 0 && os::RemoveFile("naïve.bin") == ENOENT,
          "RemoveFile removes, then finds none");

    // The environment, libraries, time.
    os::PutFirstOnPath(folder);
    const char* path = std::getenv("PATH");
    Check(path != nullptr && std::strlen(path) > folder.size() + 1, "PutFirstOnPath puts the folder before PATH");
    std::string why2;
    Check(os::OpenLibrary("absent-library", 7, why2) == nullptr && !why2.empty(),
          "a missing library is refused, saying why");
    os::PrepareSleeps();
    const std::int64_t until = os::NowNs() + 20000000;
    Check(os::SleepUntilNs(until) && os::NowNs() >= until, "SleepUntilNs sleeps to its moment");
    std::tm local{};
    Check(os::LocalTime(std::time(nullptr), local) && local.tm_year >= 120, "LocalTime gives this year");
    Check(os::InterruptStatus() == 0 && os::InterruptName()[0] == '\0', "no interrupt came");
    std::printf("pictures folder: %s\n", os::PicturesFolder().c_str());

    if (failures == 0) std::printf("seam checks passed\n");
    return failures == 0 ? 0 : 1;
}
