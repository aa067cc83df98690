// Files written whole or not at all: see hw/output_file.h. What differs
// between systems (the exclusive create, the flush to the disk, the replacing
// rename) is in hw/os.h.
#include "hw/output_file.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "hw/os.h"

OutputFile::~OutputFile() { Abandon(); }

std::string OutputFile::Message(const std::string& reason) const {
    return "cannot write " + destination + ": " + reason;
}

bool OutputFile::Open(const std::string& path, std::string& error, Flush flush, Existing existing) {
    Abandon();
    destination = path;
    flushTo = flush;
    writeBackFrom = writeBackTo = 0;
    const std::string refused = os::RefusedDestination(path, &replacing);
    if (!refused.empty()) {
        error = Message("not a regular file but " + refused);
        return false;
    }
    // A file that must be new: nothing replaced, and the rename (or link)
    // at Commit fails should the name be taken meanwhile.
    if (replacing && existing == Existing::REFUSED) {
        error = Message(std::strerror(EEXIST));
        return false;
    }
    std::string why;
    // A new picture of a capture, one of thousands, has no name until it is
    // whole: nothing of it is left should the program be killed, and it
    // takes one step in its folder instead of two.
    file = os::CreateFileBeside(path, flush == Flush::TO_SYSTEM && !replacing, temporary, why);
    if (file == nullptr) {
        error = Message(why);
        return false;
    }
    firstError = 0;
    return true;
}

bool OutputFile::Fail(int errorNumber) {
    if (firstError == 0) firstError = errorNumber != 0 ? errorNumber : EIO;
    return false;
}

bool OutputFile::Write(const void* bytes, std::size_t size) {
    if (file == nullptr) return false;
    if (firstError != 0) return false;
    errno = 0;
    if (size != 0 && std::fwrite(bytes, 1, size, file) != size) return Fail(errno);
    return true;
}

bool OutputFile::Print(const char* format, ...) {
    if (file == nullptr) return false;
    if (firstError != 0) return false;
    std::va_list arguments;
    va_start(arguments, format);
    errno = 0;
    const int printed = std::vfprintf(file, format, arguments);
    va_end(arguments);
    return printed >= 0 || Fail(errno);
}

std::string OutputFile::Failure() const { return firstError != 0 ? Message(std::strerror(firstError)) : ""; }

bool OutputFile::Commit(std::string& error) {
    if (file == nullptr) {
        error = Message("nothing was opened");
        return false;
    }
    if (firstError == 0 && std::ferror(file)) firstError = errno != 0 ? errno : EIO;
    if (firstError != 0) {
        error = Message(std::strerror(firstError));
        Abandon();
        return false;
    }
    std::string why;
    if (temporary.empty()) {
        const bool linked = os::LinkAndClose(file, destination, flushTo == Flush::TO_DISK, why);
        file = nullptr;
        if (!linked) error = Message(why);
        return linked;
    }
    const bool closed = os::SyncAndClose(file, flushTo == Flush::TO_DISK, why);
    file = nullptr;
    // Something other than a file may have taken the name while this one
    // was written, and a rename would remove it: looked at again where a
    // file was there to be replaced, and where there was none, renamed only
    // while there still is none.
    std::string refused;
    if (closed && replacing) refused = os::RefusedDestination(destination);
    if (!closed || !refused.empty() || !os::ReplaceWith(temporary, destination, replacing, why)) {
        error = Message(refused.empty() ? why : "not a regular file but " + refused);
        os::RemoveFile(temporary);
        temporary.clear();
        return false;
    }
    temporary.clear();
    return true;
}

bool OutputFile::FlushNow() {
    if (file == nullptr || firstError != 0) return false;
    errno = 0;
    if (std::fflush(file) != 0) return Fail(errno);
    if (flushTo == Flush::TO_DISK) {
        // Only what lies past the last piece: a writer that went back to
        // mend a header leaves that to the final flush.
        const long long handed = os::FileOffset(file);
        if (handed - writeBackTo >= WRITE_BACK_PIECE) {
            os::WriteBackPiece(file, writeBackTo, handed, writeBackFrom);
            writeBackFrom = writeBackTo;
            writeBackTo = handed;
        }
    }
    return true;
}

bool OutputFile::Rewind(long long size) {
    if (file == nullptr) return false;
    std::clearerr(file);
    if (!os::TruncateFile(file, size) || !os::SeekFile(file, size, SEEK_SET)) return Fail(errno);
    std::clearerr(file);
    firstError = 0;
    return true;
}

void OutputFile::Abandon() {
    if (file != nullptr) {
        std::fclose(file);
        file = nullptr;
    }
    if (!temporary.empty()) {
        os::RemoveFile(temporary);
        temporary.clear();
    }
    firstError = 0;
}

bool WriteWholeFile(const std::string& path, const void* bytes, std::size_t size, std::string& error,
                    OutputFile::Flush flush, OutputFile::Existing existing) {
    OutputFile out;
    if (!out.Open(path, error, flush, existing)) return false;
    out.Write(bytes, size);
    return out.Commit(error);
}

bool WriteWholeFile(const std::string& path, const std::vector<unsigned char>& bytes, std::string& error,
                    OutputFile::Flush flush, OutputFile::Existing existing) {
    return WriteWholeFile(path, bytes.data(), bytes.size(), error, flush, existing);
}
