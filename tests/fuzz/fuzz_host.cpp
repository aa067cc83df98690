// The host of the fuzz targets: the null host (hw/null_host.cpp), except that
// ending the program is a fault here (no input may make a loader or the
// scroller end it), so it aborts and libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>

#include "hw/null_host.h"

namespace {

[[noreturn]] void AbortOnEnd(int status) {
    std::fprintf(stderr, "fuzz host: the show ended the program with status %d\n", status);
    std::abort();
}

const bool installed = (null_host::SetEndHook(AbortOnEnd), true);

}   // namespace
