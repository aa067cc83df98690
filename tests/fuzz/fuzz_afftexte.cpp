// The text scroller on any text: the input's bytes are Texte, ATexteSize is
// their count (at most 6698), and Afftexte draws onto a Frame the way the
// final scene calls it, frame after frame, with the scroll moving on.
//   - No glyph pixel lands outside the Frame, nor on its index 0: the Frame
//     sits between two guard regions that must stay as they were.
//   - Nothing past ATexteSize is read: that tail of Texte is poisoned for
//     AddressSanitizer while the scroller runs.
//   - The scroll state stays in range after every call: scrlpos a multiple
//     of 320 in -2560..0, CurentI in 0..ATexteSize.
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "assets/loaders.h"
#include "fuzz_support.h"
#include "hw/testa.h"
#include "scenes/scroller.h"

namespace {

constexpr int GUARD = FRAME_BYTES;          // bytes of guard on either side
constexpr unsigned char GUARD_VALUE = 0;    // no glyph pixel is 0 here
constexpr unsigned char BACKGROUND = 251;   // nor 251
constexpr int CALLS = 48;                   // six wraps of the scroll

unsigned char arena[GUARD + FRAME_BYTES + GUARD];
unsigned char* const frame = arena + GUARD;

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    // Every glyph pixel opaque, so that every placement writes.
    for (int k = 0; k < FONT_BYTES; ++k) Font[k] = static_cast<unsigned char>(1 + k % 250);
    const int length = static_cast<int>(std::min<std::size_t>(size, TEXT_BYTES));
    std::memset(Texte, 0, sizeof Texte);
    std::memcpy(Texte, data, static_cast<std::size_t>(length));
    ATexteSize = length;
    CurentI = 0;
    scrlpos = 0;
    tictac = 1;
    std::memset(arena, GUARD_VALUE, sizeof arena);
    std::memset(frame, BACKGROUND, FRAME_BYTES);

    ASAN_POISON_MEMORY_REGION(Texte + length, TEXT_BYTES - length);
    for (int call = 0; call < CALLS; ++call) {
        Afftexte(frame, scrlpos, tictac);
        if (scrlpos > 0 || scrlpos < -2560 || scrlpos % FRAME_WIDTH != 0) fuzz::Broken("scrlpos out of range", scrlpos);
        if (CurentI < 0 || CurentI > ATexteSize) fuzz::Broken("CurentI out of range", CurentI);
    }
    ASAN_UNPOISON_MEMORY_REGION(Texte + length, TEXT_BYTES - length);

    for (int k = 0; k < GUARD; ++k) {
        if (arena[k] != GUARD_VALUE) fuzz::Broken("write before the Frame", k - GUARD);
        if (frame[FRAME_BYTES + k] != GUARD_VALUE) fuzz::Broken("write after the Frame", FRAME_BYTES + k);
    }
    if (frame[0] != BACKGROUND) fuzz::Broken("a glyph wrote Frame index 0", 0);
    return 0;
}
