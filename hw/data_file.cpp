// Opening the show's data files: regular files only, never a blocking open.
#include "hw/data_file.h"

#include <cstring>
#include <string>

#include "hw/os.h"

namespace {

// Why the last open failed.
char failure[96];

}   // namespace

std::FILE* OpenDataFile(const char* name) { return os::OpenRegularFile(name, failure, sizeof failure); }

void TellDataFileFailure(const char* name) {
    // The folder is the one the name is looked up in: the current folder, or
    // the name's own folder part taken from there.
    const char* slash = std::strrchr(name, '/');
    const char* base = slash != nullptr ? slash + 1 : name;
    std::string folder;
    if (slash == nullptr || name[0] != '/') {
        folder = os::CurrentFolder();
        if (folder.empty()) folder = "the current folder";
    }
    if (slash != nullptr) {
        if (!folder.empty()) folder += '/';
        folder.append(name, slash == name ? 1 : static_cast<std::size_t>(slash - name));
    }
    std::fprintf(stderr, "%s: cannot open %s in %s: %s\n", os::ProgramName(), base, folder.c_str(), failure);
    std::fflush(stderr);
}
