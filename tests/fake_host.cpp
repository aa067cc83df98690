/*
 * Answers the platform calls with logs in shared globals instead of hardware. S_VBL counts
 * retraces, SETPAL stores the colours, and COPY1 and COPY2 snapshot both into a Present through
 * Record. The globals outlive a test, so call Reset before each one.
 */
#include "tests/fake_host.h"

#include <cstring>

#include "hw/testa.h"

namespace fake {

std::vector<Present> presents;
std::vector<std::string> commands;
std::vector<int> modes;
std::vector<std::string> calls;
std::vector<KeyChange> keys;
long retraces;
long keyReads;
bool keepFrames;
std::array<unsigned char, PALETTE_BYTES> palette;
long stopAfterPresents = -1;
int (*readKey)();
void (*afterPresent)();

void Reset() {
    presents.clear();
    commands.clear();
    modes.clear();
    calls.clear();
    keys.clear();
    retraces = 0;
    keyReads = 0;
    keepFrames = false;
    palette.fill(0);
    stopAfterPresents = -1;
    readKey = nullptr;
    afterPresent = nullptr;
}

// The present is stored before the hook and the limit check run, so a limit of 3 throws out of the
// third copy with three entries in presents.
static void Record(const unsigned char* frame, const char* name) {
    calls.emplace_back(name);
    Present present{retraces, {}, palette};
    if (keepFrames) present.frame.assign(frame, frame + FRAME_BYTES);
    presents.push_back(std::move(present));
    if (afterPresent != nullptr) afterPresent();
    if (stopAfterPresents >= 0 && static_cast<long>(presents.size()) >= stopAfterPresents) throw ProgramEnded{0};
}

}   // namespace fake

void COPY1() { fake::Record(scr1, "COPY1"); }
void COPY2() { fake::Record(scr2, "COPY2"); }
void S_VBL() {
    fake::calls.emplace_back("S_VBL");
    ++fake::retraces;
}
void SETPAL(const unsigned char* pal) {
    fake::calls.emplace_back("SETPAL");
    std::memcpy(fake::palette.data(), pal, PALETTE_BYTES);
}
void SETMODE(int mode) {
    fake::calls.emplace_back("SETMODE");
    fake::modes.push_back(mode);
}
int LASTKEY() {
    ++fake::keyReads;
    if (fake::readKey != nullptr) return fake::readKey();
    // The script position is the number of presents so far, so keys change with frames shown, not
    // with time or reads.
    return KeyInForce(fake::keys, static_cast<long>(fake::presents.size()));
}
int RunCommand(const char* line) {
    fake::commands.emplace_back(line);
    return 0;
}
void EndProgram(int status) { throw fake::ProgramEnded{status}; }
