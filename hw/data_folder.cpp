// Choosing the folder the show runs in: the current one if it holds any of the
// show's files, else the program's data folder.
#include "hw/data_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

// What the loaders read, and the module the player is told to play.
const char* const SHOW_DATA_FILES[] = {
    "fond.bmp", "fclairl.bmp", "fsmbrl.bmp", "debut.bmp",
    "tb0.bmp",  "tb1.bmp",     "tb2.bmp",    "tb3.bmp",   "tb4.bmp",
    "tb5.bmp",  "tb6.bmp",     "tb7.bmp",    "tb8.bmp",   "tb9.bmp",
    "font-4.bmp", "francais.txt", "anglais.txt", "saturne.MOD",
};
const int SHOW_DATA_FILE_COUNT = static_cast<int>(sizeof SHOW_DATA_FILES / sizeof SHOW_DATA_FILES[0]);

bool HoldsShowData(const std::string& folder) {
    for (int k = 0; k < SHOW_DATA_FILE_COUNT; ++k) {
        struct stat entry;
        if (lstat((folder + "/" + SHOW_DATA_FILES[k]).c_str(), &entry) == 0) return true;
    }
    return false;
}

std::string ChooseDataFolder(const std::string& current, const std::string& programFolder) {
    if (HoldsShowData(current) || programFolder.empty()) return "";
    const std::filesystem::path program(programFolder);
    for (const auto& candidate : {program, program / ".." / "share" / "saturne"}) {
        const std::string folder = candidate.lexically_normal().string();
        if (HoldsShowData(folder)) return folder;
    }
    return "";
}

std::string RunningProgramFolder() {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "";
    self[length] = '\0';
    return std::filesystem::path(self).parent_path().string();
}

namespace {

// The folder of the running program: the system's own record of it, else the
// folder part of argv0 (a program found on the PATH gives none).
std::string ProgramFolder(const char* argv0) {
    if (std::string folder = RunningProgramFolder(); !folder.empty()) return folder;
    if (argv0 == nullptr || std::strchr(argv0, '/') == nullptr) return "";
    std::error_code error;
    const std::filesystem::path program = std::filesystem::weakly_canonical(argv0, error);
    if (error) return "";
    return program.parent_path().string();
}

std::string startFolder;

}  // namespace

void EnterDataFolder(const char* argv0) {
    char current[PATH_MAX];
    if (getcwd(current, sizeof current) == nullptr) return;
    startFolder = current;
    const std::string folder = ChooseDataFolder(current, ProgramFolder(argv0));
    if (folder.empty()) return;
    // A folder that cannot be entered leaves the current one, where the first
    // load then says what is missing.
    if (chdir(folder.c_str()) != 0) return;
}

std::string StartFolder() {
    if (!startFolder.empty()) return startFolder;
    char current[PATH_MAX];
    return getcwd(current, sizeof current) != nullptr ? current : ".";
}
