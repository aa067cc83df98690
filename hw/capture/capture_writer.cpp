// The capture's picture writer: see hw/capture/capture_writer.h.
//
// The queue is a ring of slots. A slot goes FREE -> QUEUED (filled by the
// show's thread) -> ENCODING (taken by an encoder) -> ENCODED -> FREE again
// once its file and line are written. Three counters, all under `lock`, keep
// the order: pictures queued, taken for encoding and written, each counting
// from 0; picture q lives in slot q % slots.size().
//
// What a sink encodes depends on the Frame and colour table alone, so the
// pool remembers the last few it encoded and copies the bytes of one shown
// again (the title animation shows ten pictures thirty times over) instead
// of encoding it anew.
#include "hw/capture/capture_writer.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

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
    std::vector<std::vector<unsigned char>> encoded;   // one per sink
    std::string encodeFailure;                         // "": every sink encoded it
};

constexpr int SLOTS_PER_ENCODER = 4;

struct Remembered {
    bool used = false;
    std::uint64_t hash = 0;
    unsigned char pixels[FRAME_BYTES];
    unsigned char colourTable[PALETTE_BYTES];
    std::vector<std::vector<unsigned char>> encoded;
};
constexpr std::size_t REMEMBERED = 16;
// A picture whose sinks' bytes come to more (an upload video's scaled
// planes) is not remembered: copying them under the lock would cost about
// what making them does, and sixteen would hold a few hundred megabytes.
constexpr std::size_t REMEMBERED_BYTES_AT_MOST = 1 << 20;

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

std::size_t EncodedBytes(const Slot& slot) {
    std::size_t bytes = 0;
    for (const std::vector<unsigned char>& e : slot.encoded) bytes += e.size();
    return bytes;
}

CapturePicture PictureOf(const Slot& slot) { return {slot.number, slot.second, slot.pixels, slot.colourTable}; }

}   // namespace

// What a writer holds from its start to its stop.
struct PictureWriter::State {
    std::vector<CaptureSink*> sinks;
    std::vector<std::thread> encoders;
    std::vector<Slot> slots;   // empty: no pool (yet)
    int threadsWanted = 1;
    Slot callers;           // the one picture of a run without a pool
    std::mutex sinkCalls;   // held by each call of a sink's Write, Sound and SoundStarts

    std::mutex lock;
    std::condition_variable workArrived;   // encoders wait here for pictures or the stop
    std::condition_variable slotFreed;     // the show's thread waits here for room or the end
    long queued = 0, taken = 0, written = 0;
    bool writing = false;   // an encoder is writing files out
    bool stopping = false;
    PictureFailure failure;               // the first picture that could not be written
    std::vector<Remembered> remembered;   // recently encoded pictures, oldest replaced first
    std::size_t nextRemembered = 0;

    bool Recall(std::uint64_t hash, Slot& slot);
    void Remember(std::uint64_t hash, const Slot& slot);
    std::string EncodeSlot(Slot& slot);
    std::string WriteOut(const Slot& slot);
    void WriteOutInOrder(std::unique_lock<std::mutex>& held);
    void Encoder();
    void StartEncoders();
};

// Called with `lock` held: the sinks' bytes of an equal picture encoded
// before, into the slot; false if there is none.
bool PictureWriter::State::Recall(std::uint64_t hash, Slot& slot) {
    for (const Remembered& r : remembered)
        if (r.used && r.hash == hash && std::memcmp(r.pixels, slot.pixels, FRAME_BYTES) == 0 &&
            std::memcmp(r.colourTable, slot.colourTable, PALETTE_BYTES) == 0) {
            slot.encoded = r.encoded;
            return true;
        }
    return false;
}

// Called with `lock` held, after a picture was encoded.
void PictureWriter::State::Remember(std::uint64_t hash, const Slot& slot) {
    Remembered& r = remembered[nextRemembered];
    nextRemembered = (nextRemembered + 1) % remembered.size();
    r.used = true;
    r.hash = hash;
    std::memcpy(r.pixels, slot.pixels, FRAME_BYTES);
    std::memcpy(r.colourTable, slot.colourTable, PALETTE_BYTES);
    r.encoded = slot.encoded;
}

// Every sink's Encode of the slot's picture; "" or the first failure.
std::string PictureWriter::State::EncodeSlot(Slot& slot) {
    slot.encoded.resize(sinks.size());
    for (std::size_t k = 0; k < sinks.size(); ++k)
        if (std::string failed = sinks[k]->Encode(PictureOf(slot), slot.encoded[k]); !failed.empty()) return failed;
    return "";
}

// Hands one encoded picture to every sink, in turn; "" or why not.
std::string PictureWriter::State::WriteOut(const Slot& slot) {
    if (!slot.encodeFailure.empty()) return slot.encodeFailure;
    const std::lock_guard<std::mutex> held(sinkCalls);
    for (std::size_t k = 0; k < sinks.size(); ++k)
        if (std::string failed = sinks[k]->Write(PictureOf(slot), slot.encoded[k]); !failed.empty()) return failed;
    return "";
}

// Called with `lock` held by an encoder that just finished a picture: if no
// one else is at it, writes out every picture that is next in order and
// encoded. The lock is let go while the files are written.
void PictureWriter::State::WriteOutInOrder(std::unique_lock<std::mutex>& held) {
    if (writing) return;
    writing = true;
    while (written < queued && failure.message.empty()) {
        Slot& slot = slots[static_cast<std::size_t>(written % static_cast<long>(slots.size()))];
        if (slot.state != SlotState::ENCODED) break;
        held.unlock();
        const std::string error = WriteOut(slot);
        held.lock();
        if (!error.empty()) failure = {error, slot.number, slot.second};
        slot.state = SlotState::FREE;
        ++written;
        slotFreed.notify_all();
    }
    writing = false;
}

void PictureWriter::State::Encoder() {
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
        workArrived.wait(held, [this] { return stopping || (taken < queued && failure.message.empty()); });
        if (taken >= queued || !failure.message.empty()) return;   // stopping, nothing left worth doing
        Slot& slot = slots[static_cast<std::size_t>(taken++ % static_cast<long>(slots.size()))];
        slot.state = SlotState::ENCODING;
        held.unlock();
        const std::uint64_t hash = PictureHash(slot.pixels, slot.colourTable);
        held.lock();
        slot.encodeFailure.clear();
        if (!Recall(hash, slot)) {
            held.unlock();
            slot.encodeFailure = EncodeSlot(slot);
            held.lock();
            if (slot.encodeFailure.empty() && EncodedBytes(slot) <= REMEMBERED_BYTES_AT_MOST) Remember(hash, slot);
        }
        slot.state = SlotState::ENCODED;
        WriteOutInOrder(held);
    }
}

// The pool, made when the first picture comes: a run that writes none
// starts as fast as one without pictures. With fewer threads than asked
// for, as many as the system gives; with none, the caller's thread.
void PictureWriter::State::StartEncoders() {
    slots = std::vector<Slot>(static_cast<std::size_t>(threadsWanted * SLOTS_PER_ENCODER));
    remembered = std::vector<Remembered>(REMEMBERED);
    nextRemembered = 0;
    {
        // The encoders take no interrupts: the show's thread handles them.
        const os::InterruptsHeld held;
        for (int k = 0; k < threadsWanted; ++k) {
            try {
                encoders.emplace_back([this] { Encoder(); });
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

int DefaultEncoderThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1u, 8u));
}

PictureWriter::PictureWriter() : state(std::make_unique<State>()) {}
PictureWriter::~PictureWriter() = default;

void PictureWriter::Start(const std::vector<CaptureSink*>& outputs, int threads) {
    State& s = *state;
    s.sinks = outputs;
    s.queued = s.taken = s.written = 0;
    s.stopping = s.writing = false;
    s.failure = {};
    s.threadsWanted = threads;
}

bool PictureWriter::Queue(long number, long second, const unsigned char* pixels, const unsigned char* colourTable) {
    State& s = *state;
    if (s.slots.empty() && s.threadsWanted > 1) s.StartEncoders();
    if (s.slots.empty()) {
        if (!s.failure.message.empty()) return false;
        s.callers.number = number;
        s.callers.second = second;
        std::memcpy(s.callers.pixels, pixels, FRAME_BYTES);
        std::memcpy(s.callers.colourTable, colourTable, PALETTE_BYTES);
        s.callers.encodeFailure = s.EncodeSlot(s.callers);
        s.failure = {s.WriteOut(s.callers), number, second};
        return s.failure.message.empty();
    }
    std::unique_lock<std::mutex> held(s.lock);
    Slot& slot = s.slots[static_cast<std::size_t>(s.queued % static_cast<long>(s.slots.size()))];
    s.slotFreed.wait(held, [&] { return slot.state == SlotState::FREE || !s.failure.message.empty(); });
    if (!s.failure.message.empty()) return false;
    // A free slot past `written` belongs to this thread alone until it is queued.
    held.unlock();
    slot.number = number;
    slot.second = second;
    std::memcpy(slot.pixels, pixels, FRAME_BYTES);
    std::memcpy(slot.colourTable, colourTable, PALETTE_BYTES);
    held.lock();
    slot.state = SlotState::QUEUED;
    ++s.queued;
    s.workArrived.notify_one();
    return true;
}

bool PictureWriter::WantsSound() const {
    const State& s = *state;
    return std::any_of(s.sinks.begin(), s.sinks.end(), [](const CaptureSink* sink) { return sink->WantsSound(); });
}

std::string PictureWriter::PassSoundStart(long retrace) {
    State& s = *state;
    const std::lock_guard<std::mutex> held(s.sinkCalls);
    for (CaptureSink* sink : s.sinks)
        if (sink->WantsSound())
            if (std::string failed = sink->SoundStarts(retrace); !failed.empty()) return failed;
    return "";
}

std::string PictureWriter::PassSound(const std::int16_t* interleaved, std::size_t frames) {
    State& s = *state;
    const std::lock_guard<std::mutex> held(s.sinkCalls);
    for (CaptureSink* sink : s.sinks)
        if (sink->WantsSound())
            if (std::string failed = sink->Sound(interleaved, frames); !failed.empty()) return failed;
    return "";
}

PictureFailure PictureWriter::Stop() {
    State& s = *state;
    if (!s.encoders.empty()) {
        std::unique_lock<std::mutex> held(s.lock);
        s.slotFreed.wait(held, [&] { return s.written == s.queued || !s.failure.message.empty(); });
        s.stopping = true;
        s.workArrived.notify_all();
        held.unlock();
        for (std::thread& encoder : s.encoders) encoder.join();
        s.encoders.clear();
    }
    s.slots.clear();
    s.remembered.clear();
    s.threadsWanted = 1;
    return s.failure;
}
