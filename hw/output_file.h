// The one way the programs write a file (capture pictures, frames.tsv,
// commands.txt, the WAV, a video, screenshots, png2bmp's BMP, the generator's
// files): whole or not at all, never over something that is not a file.
//
//   OutputFile out;
//   if (!out.Open(path, error)) ...      // nothing written, nothing removed
//   out.Write(bytes, size); out.Print("%ld\t%ld\n", a, b);
//   if (!out.Commit(error)) ...          // the destination is as it was
//
// Open refuses a destination that exists and is not a regular file (after
// links: a folder, a FIFO, a device, a socket) and removes nothing; else it
// creates a new file beside the destination, in the same folder, under a
// temporary name of its own (".NAME.tmp-PID-N"). Writes go there. Commit
// flushes the stream and the system's buffers to the disk (fsync on Linux,
// FlushFileBuffers on Windows), closes, every step checked, and only then
// renames the temporary over the destination in one step: readers see the
// old file or the whole new one, never a part. A destination that is a
// symbolic link is replaced by the file, its target left alone, as every
// tool that writes by renaming does. The file replaced passes its
// permissions (never wider) and, where the system allows, its owner on to
// the new one. Existing::REFUSED is for a file that must be new (a picture
// of a capture, whose folder was cleared for it): anything at the
// destination, or put there meanwhile, fails it with "File exists", and
// nothing is replaced.
//
// Flush::TO_SYSTEM leaves out the flush to the disk: the file is whole for
// every reader once the system has taken it, but a machine that loses power
// may lose it. For the many pictures of a capture, whose list is flushed to
// the disk at the end, a disk flush each would cost several times the
// encoding. Such a file, where nothing was at its destination, is made with
// no name at all where the system can (Linux), and given the destination's
// name once whole: TemporaryPath() is then "".
//
// Abandon (and the destructor of an OutputFile not committed) removes the
// temporary; the destination stays as it was. After a failed Write or Print
// the later ones do nothing, and Commit reports the first failure and
// abandons. Every error reads "cannot write PATH: REASON", with PATH the
// destination and REASON the system's words ("No space left on device").
//
// An OutputFile is used by one thread at a time; different ones may be used
// on different threads at once.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    OutputFile(OutputFile&&) = delete;
    OutputFile& operator=(OutputFile&&) = delete;

    enum class Flush { TO_DISK, TO_SYSTEM };
    enum class Existing { REPLACED, REFUSED };

    // Starts a file for `path` (abandoning one started before). False with
    // `error` set when the destination is refused or the temporary cannot be
    // made.
    bool Open(const std::string& path, std::string& error, Flush flush = Flush::TO_DISK,
              Existing existing = Existing::REPLACED);

    // Append to the temporary; false once any write has failed (or nothing
    // is open). The reason comes with Commit.
    bool Write(const void* bytes, std::size_t size);
    bool Print(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

    // Hands what was written so far to the system now; false once a write
    // has failed. For a file flushed to the disk at its end, each further
    // WRITE_BACK_PIECE bytes handed over this way are also set going to the
    // disk, so that a large file (a video) leaves Commit's flush little to
    // wait for.
    bool FlushNow();
    static constexpr long long WRITE_BACK_PIECE = 4LL << 20;

    // For a file whose first `size` bytes are whole on their own (a list of
    // lines): drops what came after them, and the failure of writing it, so
    // that Commit keeps the rest. False when the file cannot be cut.
    bool Rewind(long long size);

    // The open stream, for a library that writes to a FILE* itself (libpng);
    // a failure there is seen at Commit through the stream's error flag.
    std::FILE* Stream() const { return file; }

    // Makes the file the destination; false with `error` set, the temporary
    // removed and the destination as it was, when any step failed.
    bool Commit(std::string& error);

    // Drops the temporary; the destination stays as it was.
    void Abandon();

    // "" while every write has succeeded; else the message Commit will give.
    std::string Failure() const;

    bool IsOpen() const { return file != nullptr; }
    const std::string& Path() const { return destination; }
    // The temporary's own path while open, for a library that reads back what
    // it wrote (an MP4 muxer moving its index to the front); "" otherwise.
    const std::string& TemporaryPath() const { return temporary; }

private:
    bool Fail(int errorNumber);
    std::string Message(const std::string& reason) const;

    std::FILE* file = nullptr;
    std::string destination;
    std::string temporary;
    int firstError = 0;   // errno of the first failed write; 0: none
    Flush flushTo = Flush::TO_DISK;
    bool replacing = false;        // something was at the destination when it was opened
    long long writeBackFrom = 0;   // the piece set going to the disk last: [writeBackFrom, writeBackTo)
    long long writeBackTo = 0;
};

// The whole of `bytes` as the file at `path`, through an OutputFile: true, or
// false with `error` set and the destination as it was.
bool WriteWholeFile(const std::string& path, const void* bytes, std::size_t size, std::string& error,
                    OutputFile::Flush flush = OutputFile::Flush::TO_DISK,
                    OutputFile::Existing existing = OutputFile::Existing::REPLACED);
bool WriteWholeFile(const std::string& path, const std::vector<unsigned char>& bytes, std::string& error,
                    OutputFile::Flush flush = OutputFile::Flush::TO_DISK,
                    OutputFile::Existing existing = OutputFile::Existing::REPLACED);
