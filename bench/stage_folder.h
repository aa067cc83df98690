// The staged programs and data files the benchmarks run the show on, and a
// private folder for what a run writes.
//
//   StageDir()   STAGE_DIR from the environment, else the stage folder beside
//                this program's folder
//   Scratch      a fresh folder under the temporary folder (`dir` empty when
//                none could be made), removed with everything in it when the
//                Scratch goes
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

inline std::filesystem::path StageDir() {
    if (const char* stage = std::getenv("STAGE_DIR"); stage != nullptr && *stage != 0) return stage;
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "stage";
}

struct Scratch {
    std::filesystem::path dir;
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "intro-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) dir = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
};
