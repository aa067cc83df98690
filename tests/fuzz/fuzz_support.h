// What the loader targets share: each input becomes a file in a private
// temporary folder, so that the loaders read it through their own file
// calls; and a check that names the broken property before aborting.
#pragma once
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

inline std::string folder;
inline std::string inputPath;

inline void RemoveFolder() {
    std::remove(inputPath.c_str());
    rmdir(folder.c_str());
}

// Creates the private folder once per run of a target.
inline void MakeFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/intro-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("intro fuzz: mkdtemp");
        std::abort();
    }
    folder = pattern;
    inputPath = folder + "/input";
    std::atexit(RemoveFolder);
}

// Writes the input to the file the loader is given.
inline const char* WriteInput(const unsigned char* data, std::size_t size) {
    std::FILE* file = std::fopen(inputPath.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        std::perror("intro fuzz: writing the input file");
        std::abort();
    }
    return inputPath.c_str();
}

[[noreturn]] inline void Broken(const char* what, long at) {
    std::fprintf(stderr, "intro fuzz: %s (at %ld)\n", what, at);
    std::abort();
}

// The byte a single-byte read at `offset` gives: the file's, or 255 past its end.
inline unsigned char ByteOr255(const unsigned char* data, std::size_t size, std::size_t offset) {
    return offset < size ? data[offset] : 255;
}

}   // namespace fuzz
