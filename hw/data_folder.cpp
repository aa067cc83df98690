// Choosing the folder the show runs in: the current one if it holds any of the
// show's files, else the program's data folder.
#include "hw/data_folder.h"

#include <cstring>
#include <filesystem>

#include "hw/os.h"

// What the loaders read, and the module the player is told to play.
const char* const SHOW_DATA_FILES[] = {
    "fond.bmp", "fclairl.bmp", "fsmbrl.bmp", "debut.bmp",    "tb0.bmp",     "tb1.bmp",
    "tb2.bmp",  "tb3.bmp",     "tb4.bmp",    "tb5.bmp",      "tb6.bmp",     "tb7.bmp",
    "tb8.bmp",  "tb9.bmp",     "font-4.bmp", "francais.txt", "anglais.txt", "saturne.MOD",
};
const int SHOW_DATA_FILE_COUNT = static_cast<int>(sizeof SHOW_DATA_FILES / sizeof SHOW_DATA_FILES[0]);

// Where an installation puts the data files, seen from the installed program's
// folder; the install layout chosen at configure time sets it (dist/).
#ifndef INTRO_DATA_FROM_PROGRAM
#define INTRO_DATA_FROM_PROGRAM "../../share/saturne"
#endif

bool HoldsShowData(const std::string& folder) {
    for (int k = 0; k < SHOW_DATA_FILE_COUNT; ++k)
        if (os::EntryExists(folder + "/" + SHOW_DATA_FILES[k])) return true;
    return false;
}

std::string ChooseDataFolder(const std::string& current, const std::string& programFolder) {
    if (HoldsShowData(current) || programFolder.empty()) return "";
    const std::filesystem::path program = os::PathOf(programFolder);
    for (const auto& candidate : {program, program / INTRO_DATA_FROM_PROGRAM}) {
        const std::string folder = os::Utf8Of(candidate.lexically_normal());
        if (HoldsShowData(folder)) return folder;
    }
    return "";
}

std::string RunningProgramFolder() { return os::ProgramFolder(); }

namespace {

// What may part a folder from a file's name in a path.
constexpr const char* FOLDER_SEPARATORS = std::filesystem::path::preferred_separator == '/' ? "/" : "/\\";

// The folder of the running program: the system's own record of it, else the
// folder part of argv0 (a program found on the PATH gives none).
std::string ProgramFolder(const char* argv0) {
    if (std::string folder = RunningProgramFolder(); !folder.empty()) return folder;
    if (argv0 == nullptr || std::strpbrk(argv0, FOLDER_SEPARATORS) == nullptr) return "";
    std::error_code error;
    const std::filesystem::path program = std::filesystem::weakly_canonical(os::PathOf(argv0), error);
    if (error) return "";
    return os::Utf8Of(program.parent_path());
}

std::string startFolder;

}   // namespace

void EnterDataFolder(const char* argv0) {
    const std::string current = os::CurrentFolder();
    if (current.empty()) return;
    startFolder = current;
    const std::string folder = ChooseDataFolder(current, ProgramFolder(argv0));
    if (folder.empty()) return;
    // A folder that cannot be entered leaves the current one, where the first
    // load then says what is missing.
    os::EnterFolder(folder);
}

std::string StartFolder() {
    if (!startFolder.empty()) return startFolder;
    const std::string current = os::CurrentFolder();
    return !current.empty() ? current : ".";
}
