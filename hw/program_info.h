// What every program answers alike, before anything else it does: --help
// (how it is called) and --version (which release it is), each given as the
// only argument, printed on standard output, status 0; and how it refuses
// a wrong call. A program names itself by the name it was called by
// (os::ProgramName(): `saturne` for the show installed under that name), so
// its texts are written with its build name, which is replaced on output.
//
//   AnswerHelpOrVersion(argc, argv, name, usage)
//       true once it has printed `usage` for "--help", or "CALLED VERSION"
//       for "--version", when that is the program's only argument; false,
//       having printed nothing, for any other arguments
//   PrintUsage(to, usage, name)  `usage` with every whole word `name` (the
//       build name) written as the name the program was called by
//   PrintVersion()       "CALLED VERSION" and a newline
//   UsageError(message)  "CALLED: MESSAGE", then a line naming --help, on
//       standard error, as GNU tools do; exit status 2
//
// The release comes from the build (intro_version.h, INTRO_VERSION).
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hw/os.h"
#include "intro_version.h"

inline void PrintVersion() { std::printf("%s %s\n", os::ProgramName(), INTRO_VERSION); }

inline void PrintUsage(std::FILE* to, const char* usage, const char* name) {
    const std::string text = usage, word = name, called = os::ProgramName();
    // A word is bounded by what cannot be part of a program's name, so that
    // "intro" is not taken out of "intro-capture".
    const auto inName = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.';
    };
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) {
        const bool whole =
            (at == 0 || !inName(text[at - 1])) && (at + word.size() == text.size() || !inName(text[at + word.size()]));
        if (!whole) continue;
        out.append(text, from, at - from).append(called);
        from = at + word.size();
    }
    out.append(text, from, std::string::npos);
    std::fputs(out.c_str(), to);
}

[[noreturn]] inline void UsageError(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", os::ProgramName(), message.c_str(),
                 os::ProgramName());
    std::exit(2);
}

inline bool AnswerHelpOrVersion(int argc, char* const* argv, const char* name, const char* usage) {
    if (argc != 2) return false;
    if (std::strcmp(argv[1], "--help") == 0) {
        PrintUsage(stdout, usage, name);
    } else if (std::strcmp(argv[1], "--version") == 0) {
        PrintVersion();
    } else {
        return false;
    }
    std::fflush(stdout);
    return true;
}
