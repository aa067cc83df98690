// What every program answers alike, before anything else it does: --help
// (how it is called) and --version (which release it is), each given as the
// only argument, printed on standard output, status 0.
//
//   AnswerHelpOrVersion(argc, argv, name, usage)
//       true once it has printed `usage` for "--help", or "NAME VERSION" for
//       "--version", when that is the program's only argument; false, having
//       printed nothing, for any other arguments
//   PrintVersion(name)   "NAME VERSION" and a newline
//
// The release comes from the build (intro_version.h, INTRO_VERSION).
#pragma once
#include <cstdio>
#include <cstring>

#include "intro_version.h"

inline void PrintVersion(const char* name) { std::printf("%s %s\n", name, INTRO_VERSION); }

inline bool AnswerHelpOrVersion(int argc, char* const* argv, const char* name, const char* usage) {
    if (argc != 2) return false;
    if (std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
    } else if (std::strcmp(argv[1], "--version") == 0) {
        PrintVersion(name);
    } else {
        return false;
    }
    std::fflush(stdout);
    return true;
}
