// The capture's picture writer: see hw/capture_writer.h.
//
// The queue is a ring of slots. A slot goes FREE -> QUEUED (filled by the
// show's thread) -> ENCODING (taken by an encoder) -> ENCODED -> FREE again
// once its file and line are written. Three counters, all under `lock`, keep
// the order: pictures queued, taken for encoding and written, each counting
// from 0; picture q lives in slot q % slots.size().
//
// A picture's PNG depends on its Frame and colour table alone, so the pool
// remembers the last few it encoded and copies the bytes of one shown again
// (the title animation shows ten pictures thirty times over) instead of
// encoding it anew.
#include "hw/capture_writer.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "hw/frame_png.h"
#include "hw/output_file.h"
#include "hw/os.h"
#include "hw/testa.h"

namespace {

enum class SlotState { FREE, QUEUED, ENCODING, ENCODED };

struct Slot {
    SlotState state = SlotState::FREE;
    long number = 0;
    long second = 0;
    unsigned char pixels[FRAME_BYTES];
    unsigned char colourTable[PALETTE_BYTES];
    std::vector<unsigned char> png;
    bool encoded = false;   // false: the encoder failed
};

constexpr int SLOTS_PER_ENCODER = 4;

struct Remembered {
    bool used = false;
    std::uint64_t hash = 0;
    unsigned char pixels[FRAME_BYTES];
    unsigned char colourTable[PALETTE_BYTES];
    std::vector<unsigned char> png;
};
constexpr std::size_t REMEMBERED = 16;

std::string folder;
std::FILE* frames;
std::vector<std::thread> encoders;
std::vector<Slot> slots;   // empty: no pool (yet)
int threadsWanted;
std::vector<unsigned char> callersPng;   // the one picture of a run without a pool

std::mutex lock;
std::condition_variable workArrived;   // encoders wait here for pictures or the stop
std::condition_variable slotFreed;     // the show's thread waits here for room or the end
long queued, taken, written;
bool writing;                          // an encoder is writing files out
bool stopping;
PictureFailure failure;                // the first picture that could not be written
std::vector<Remembered> remembered;    // recently encoded pictures, oldest replaced first
std::size_t nextRemembered;

// A 64-bit FNV-1a over the Frame and the colour table, eight bytes a step.
std::uint64_t PictureHash(const unsigned char* pixels, const unsigned char* colourTable) {
    std::uint64_t hash = 14695981039346656037ull;
    const auto mix = [&hash](const unsigned char* bytes, std::size_t size) {
        for (std::size_t at = 0; at + 8 <= size; at += 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes + at, 8);
            hash = (hash ^ word) * 1099511628211ull;
        }
    };
    mix(pixels, FRAME_BYTES);
    mix(colourTable, PALETTE_BYTES);
    return hash;
}

// Called with `lock` held: the PNG of an equal picture encoded before, into
// `png`; false if there is none.
bool RecallPng(std::uint64_t hash, const Slot& slot, std::vector<unsigned char>& png) {
    for (const Remembered& r : remembered)
        if (r.used && r.hash == hash && std::memcmp(r.pixels, slot.pixels, FRAME_BYTES) == 0 &&
            std::memcmp(r.colourTable, slot.colourTable, PALETTE_BYTES) == 0) {
            png = r.png;
            return true;
        }
    return false;
}

// Called with `lock` held, after a picture was encoded.
void Remember(std::uint64_t hash, const Slot& slot) {
    Remembered& r = remembered[nextRemembered];
    nextRemembered = (nextRemembered + 1) % remembered.size();
    r.used = true;
    r.hash = hash;
    std::memcpy(r.pixels, slot.pixels, FRAME_BYTES);
    std::memcpy(r.colourTable, slot.colourTable, PALETTE_BYTES);
    r.png = slot.png;
}

std::string PicturePath(long number) {
    char name[32];
    std::snprintf(name, sizeof name, "/%06ld.png", number);
    return folder + name;
}

// Writes one encoded picture's file and line; "" or why not.
std::string WriteOut(long number, long second, const std::vector<unsigned char>& png, bool encoded) {
    const std::string path = PicturePath(number);
    if (!encoded) return "cannot encode " + path;
    std::string error;
    if (!WriteWholeFile(path, png, error)) return error;
    std::fprintf(frames, "%ld\t%ld\n", number, second);
    return "";
}

// Called with `lock` held by an encoder that just finished a picture: if no
// one else is at it, writes out every picture that is next in order and
// encoded. The lock is let go while the files are written.
void WriteOutInOrder(std::unique_lock<std::mutex>& held) {
    if (writing) return;
    writing = true;
    while (written < queued && failure.message.empty()) {
        Slot& slot = slots[static_cast<std::size_t>(written % static_cast<long>(slots.size()))];
        if (slot.state != SlotState::ENCODED) break;
        held.unlock();
        const std::string error = WriteOut(slot.number, slot.second, slot.png, slot.encoded);
        held.lock();
        if (!error.empty()) failure = {error, slot.number, slot.second};
        slot.state = SlotState::FREE;
        ++written;
        slotFreed.notify_all();
    }
    writing = false;
}

void Encoder() {
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
        workArrived.wait(held, [] { return stopping || (taken < queued && failure.message.empty()); });
        if (taken >= queued || !failure.message.empty()) return;   // stopping, nothing left worth doing
        Slot& slot = slots[static_cast<std::size_t>(taken++ % static_cast<long>(slots.size()))];
        slot.state = SlotState::ENCODING;
        held.unlock();
        const std::uint64_t hash = PictureHash(slot.pixels, slot.colourTable);
        held.lock();
        bool encoded = RecallPng(hash, slot, slot.png);
        if (!encoded) {
            held.unlock();
            encoded = EncodeFramePng(slot.pixels, slot.colourTable, slot.png);
            held.lock();
            if (encoded) Remember(hash, slot);
        }
        slot.encoded = encoded;
        slot.state = SlotState::ENCODED;
        WriteOutInOrder(held);
    }
}

// The pool, made when the first picture comes: a run that writes none
// starts as fast as one without pictures. With fewer threads than asked
// for, as many as the system gives; with none, the caller's thread.
void StartEncoders() {
    slots = std::vector<Slot>(static_cast<std::size_t>(threadsWanted * SLOTS_PER_ENCODER));
    remembered = std::vector<Remembered>(REMEMBERED);
    nextRemembered = 0;
    {
        // The encoders take no interrupts: the show's thread handles them.
        const os::InterruptsHeld held;
        for (int k = 0; k < threadsWanted; ++k) {
            try {
                encoders.emplace_back(Encoder);
            } catch (const std::system_error&) {
                break;
            }
        }
    }
    if (encoders.empty()) {
        threadsWanted = 1;
        slots.clear();
    }
}

}  // namespace

int DefaultEncoderThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1u, 8u));
}

void StartPictureWriter(const std::string& outFolder, std::FILE* framesFile, int threads) {
    folder = outFolder;
    frames = framesFile;
    queued = taken = written = 0;
    stopping = writing = false;
    failure = {};
    threadsWanted = threads;
}

bool QueuePicture(long number, long second, const unsigned char* pixels, const unsigned char* colourTable) {
    if (slots.empty() && threadsWanted > 1) StartEncoders();
    if (slots.empty()) {
        if (!failure.message.empty()) return false;
        const bool encoded = EncodeFramePng(pixels, colourTable, callersPng);
        failure = {WriteOut(number, second, callersPng, encoded), number, second};
        return failure.message.empty();
    }
    std::unique_lock<std::mutex> held(lock);
    Slot& slot = slots[static_cast<std::size_t>(queued % static_cast<long>(slots.size()))];
    slotFreed.wait(held, [&] { return slot.state == SlotState::FREE || !failure.message.empty(); });
    if (!failure.message.empty()) return false;
    // A free slot past `written` belongs to this thread alone until it is queued.
    held.unlock();
    slot.number = number;
    slot.second = second;
    std::memcpy(slot.pixels, pixels, FRAME_BYTES);
    std::memcpy(slot.colourTable, colourTable, PALETTE_BYTES);
    held.lock();
    slot.state = SlotState::QUEUED;
    ++queued;
    workArrived.notify_one();
    return true;
}

PictureFailure StopPictureWriter() {
    if (!encoders.empty()) {
        std::unique_lock<std::mutex> held(lock);
        slotFreed.wait(held, [] { return written == queued || !failure.message.empty(); });
        stopping = true;
        workArrived.notify_all();
        held.unlock();
        for (std::thread& encoder : encoders) encoder.join();
        encoders.clear();
    }
    slots.clear();
    remembered.clear();
    threadsWanted = 1;
    return failure;
}
