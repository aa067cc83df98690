// retrace_sleep [PERIODS]: the retrace clock's sleep alone, as the window
// host uses it (hw/os.h): it sleeps until the start of each of PERIODS
// retrace periods in turn (default 2000, about 28.5 s) and says how late
// each wake-up came after that moment: mean, median, 99th percentile and
// worst, in milliseconds. Built for Linux and, with mingw-w64, for Windows
// (retrace_sleep_windows.exe, for Wine), so the two systems' sleeps can be
// measured the same way, without a window or a frame to draw.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "hw/os.h"
#include "hw/retrace_clock.h"

int main(int argc, char* argv[]) {
    const long periods = argc > 1 ? std::atol(argv[1]) : 2000;
    if (periods < 1) {
        std::fprintf(stderr, "usage: retrace_sleep [PERIODS]\n");
        return 2;
    }
    os::PrepareSleeps();
    std::vector<double> late;
    late.reserve(static_cast<std::size_t>(periods));
    const std::int64_t start = os::NowNs();
    for (long n = 1; n <= periods; ++n) {
        const std::int64_t moment = start + RetraceStartNs(n);
        while (!os::SleepUntilNs(moment)) {
        }
        late.push_back(static_cast<double>(os::NowNs() - moment) / 1e6);
    }
    double sum = 0;
    for (double l : late) sum += l;
    std::sort(late.begin(), late.end());
    std::printf(
        "%ld retrace periods: wake-up after the period's start: mean %.3f ms, median %.3f ms, "
        "99th percentile %.3f ms, worst %.3f ms\n",
        periods, sum / static_cast<double>(periods), late[static_cast<std::size_t>(periods / 2)],
        late[static_cast<std::size_t>(periods * 99 / 100)], late.back());
    return 0;
}
