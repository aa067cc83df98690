// A capture as PNG files and their list: see hw/capture/capture_sink.h.
//
// Each picture is written whole through the one file writer
// (hw/output_file.h) before its line goes to frames.tsv, whose own file
// becomes the list on disk only at the end, flushed to the disk: at any end
// of a run, frames.tsv names exactly the pictures that are whole beside it.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "hw/capture/capture_sink.h"
#include "hw/frame_png.h"
#include "hw/os.h"
#include "hw/output_file.h"

namespace fs = std::filesystem;

namespace {

bool AllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// A picture's name as PathOf makes it: six digits, or more without a
// leading zero ("%06ld"), and ".png".
bool IsPictureName(const std::string& name) {
    if (name.size() < 10 || name.compare(name.size() - 4, 4, ".png") != 0) return false;
    const std::string number = name.substr(0, name.size() - 4);
    return AllDigits(number) && (number.size() == 6 || number[0] != '0');
}

// What a capture writes in its folder, by name: its pictures, their list,
// the command lines, and the temporaries of each (which a run that was
// killed may have left).
enum class Own { NONE, PICTURE, LIST, OTHER, TEMPORARY };

Own OwnFile(std::string name) {
    bool temporary = false;
    if (name.size() > 1 && name[0] == '.') {
        name = os::NameOfTemporary(name);
        if (name.empty()) return Own::NONE;
        temporary = true;
    }
    Own own = Own::NONE;
    if (name == "frames.tsv") own = Own::LIST;
    else if (name == "commands.txt") own = Own::OTHER;
    else if (IsPictureName(name)) own = Own::PICTURE;
    return temporary && own != Own::NONE ? Own::TEMPORARY : own;
}

// Makes `folder` and each folder above it that is missing; those it made,
// outermost first, in `made`.
bool MakeFolder(const std::string& folder, std::vector<fs::path>& made, std::string& error) {
    std::error_code ec;
    const fs::path path = os::PathOf(folder);
    for (fs::path up = path; !up.empty() && !fs::exists(fs::symlink_status(up, ec)); up = up.parent_path()) {
        made.insert(made.begin(), up);
        if (up == up.parent_path()) break;
    }
    fs::create_directories(path, ec);
    if (ec) {
        made.clear();
        error = "cannot create " + folder + ": " + ec.message();
        return false;
    }
    return true;
}

// Looks through `folder` for what a capture of its own would meet there,
// before anything is written or removed: an entry of a capture file's name
// that is not a file is refused (a picture's name too, which the run would
// meet half way); another run's pictures are refused, unless `replace`,
// which takes that run's files (its pictures, the list, the command lines
// and the temporaries) for removal. An earlier list is taken in any case,
// so that no list but this run's is ever beside its pictures. The list
// comes first in `remove`; each removal is checked to be allowed.
bool LookThroughFolder(const std::string& folder, bool replace, std::vector<std::string>& remove, std::string& error) {
    std::error_code ec;
    long pictures = 0;
    std::string example;
    for (fs::directory_iterator entry(os::PathOf(folder), ec), end; !ec && entry != end; entry.increment(ec)) {
        const std::string name = os::Utf8Of(entry->path().filename());
        const Own own = OwnFile(name);
        if (own == Own::NONE) continue;
        const std::string path = folder + "/" + name;
        // A link to a file, or to nothing, is a file to the writer; what
        // another kind of entry a temporary's name has is no run's. (The
        // kind comes with the folder's listing where the system gives it.)
        const fs::file_type type = entry->symlink_status(ec).type();
        if (ec) break;
        if (const std::string kind = type == fs::file_type::regular ? "" : os::RefusedDestination(path);
            !kind.empty()) {
            if (own == Own::TEMPORARY) continue;
            error = "cannot write " + path + ": not a regular file but " + kind;
            return false;
        }
        if (own == Own::PICTURE && pictures++ == 0) example = name;
        if (own == Own::LIST) remove.insert(remove.begin(), path);
        else if (replace) remove.push_back(path);
    }
    if (ec) {
        error = "cannot read " + folder + ": " + ec.message();
        return false;
    }
    if (pictures > 0 && !replace) {
        error = folder + " holds another capture's pictures (" + std::to_string(pictures) + ", such as " + example +
                "): give another --out, or --force to remove that capture's files and capture anew";
        return false;
    }
    std::string why;
    if (const long refused = os::RemovalRefused(remove, why); refused >= 0) {
        error = "cannot remove " + remove[static_cast<std::size_t>(refused)] + ": " + why;
        return false;
    }
    return true;
}

class PngFiles : public CaptureSink {
public:
    explicit PngFiles(std::string outFolder) : folder(std::move(outFolder)) {}

    // A run refused before its start leaves no folder it made.
    ~PngFiles() override {
        list.Abandon();
        if (started) return;
        std::error_code ec;
        for (auto up = made.rbegin(); up != made.rend(); ++up) fs::remove(*up, ec);   // only while empty
    }

    // Everything but removing: the folder made and held for the run, looked
    // through, and the list started.
    bool Open(bool replace, const std::string& header, std::string& error) {
        if (!MakeFolder(folder, made, error)) return false;
        std::string why;
        if (!held.Take(folder, why)) {
            error = "cannot capture into " + folder + ": " + why +
                    (why == "in use by another process" ? " (another capture is writing into it)" : "");
            return false;
        }
        if (!LookThroughFolder(folder, replace, earlier, error)) return false;
        if (!list.Open(folder + "/frames.tsv", error)) return false;
        if (!list.Print("%s", header.c_str())) return Failed(error);
        listed = static_cast<long long>(header.size());
        return Reserve() || Failed(error);
    }

    // Once every output is open: the earlier capture's files go, the list
    // first, so that at no moment does a list name a picture that is gone.
    std::string Start() override {
        for (const std::string& path : earlier)
            if (const int failed = os::RemoveFile(path); failed != 0 && failed != ENOENT)
                return "cannot remove " + path + ": " + std::strerror(failed);
        started = true;
        return "";
    }

    std::string Encode(const CapturePicture& picture, std::vector<unsigned char>& png) override {
        return EncodeFramePng(picture.pixels, picture.colourTable, png) ? "" : "cannot encode " + PathOf(picture);
    }

    std::string Write(const CapturePicture& picture, const std::vector<unsigned char>& png) override {
        std::string error;
        const std::string path = PathOf(picture);
        // A picture's name is this run's alone: one that something else
        // took during the run is a failure, never replaced.
        if (!WriteWholeFile(path, png, error, OutputFile::Flush::TO_SYSTEM, OutputFile::Existing::REFUSED))
            return error;
        char line[48];
        const int length = std::snprintf(line, sizeof line, "%ld\t%ld\n", picture.number, picture.second);
        if (!list.Write(line, static_cast<std::size_t>(length)) || (lineByLine && !list.FlushNow())) {
            // Not listed, so not left. Handed over line by line, the list
            // keeps the lines before it; a buffer of lines that could not be
            // written leaves no list that could be trusted.
            error = list.Failure();
            os::RemoveFile(path);
            if (lineByLine) list.Rewind(listed);
            else list.Abandon();
            return error;
        }
        listed += length;
        if (!Reserve()) {
            error = list.Failure();
            list.Abandon();
            return error;
        }
        return "";
    }

    std::string Finish() override {
        if (!list.IsOpen()) return "";
        std::string error;
        // The room taken ahead given back: the list is its lines alone.
        if (!list.FlushNow() || !list.Rewind(listed) || !list.Commit(error)) {
            if (error.empty()) error = list.Failure();
            list.Abandon();
            return error;
        }
        return "";
    }

private:
    std::string PathOf(const CapturePicture& picture) const {
        char name[32];
        std::snprintf(name, sizeof name, "/%06ld.png", picture.number);
        return folder + name;
    }

    bool Failed(std::string& error) const {
        error = list.Failure();
        return false;
    }

    // The list's room on the disk is taken ahead of its lines, so that on a
    // full disk it is a picture that fails and the list as it stands still
    // fits when it is made whole. Where no room can be taken (a system
    // without the call, a disk already full), each line goes to the system
    // as it comes instead, which takes its room as the run goes. False
    // when the lines so far cannot be handed over: the list is not to be
    // trusted.
    bool Reserve() {
        constexpr long long AHEAD = 64 * 1024, MARGIN = 8 * 1024;
        if (lineByLine || listed + MARGIN < reserved) return true;
        if (os::ReserveSpace(list.Stream(), listed + AHEAD)) {
            reserved = listed + AHEAD;
            return true;
        }
        lineByLine = true;
        return list.FlushNow();
    }

    std::string folder;
    std::vector<fs::path> made;         // the folders this run made, outermost first
    os::FolderLock held;                // the folder, this run's alone
    std::vector<std::string> earlier;   // an earlier capture's files, to go at the start
    bool started = false;
    OutputFile list;           // frames.tsv
    long long listed = 0;      // its bytes so far, every line whole
    long long reserved = 0;    // room taken for it on the disk
    bool lineByLine = false;   // no room could be taken: each line flushed
};

}   // namespace

std::unique_ptr<CaptureSink> OpenPngFiles(const std::string& folder, const std::string& header, bool replace,
                                          std::string& error) {
    auto sink = std::make_unique<PngFiles>(folder);
    if (!sink->Open(replace, header, error)) return nullptr;
    return sink;
}

bool IsCaptureFileName(const std::string& name) {
    const Own own = OwnFile(name);
    return own == Own::PICTURE || own == Own::LIST || own == Own::OTHER;
}
