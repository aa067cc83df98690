// cadence TRACE: how long each picture of the show would stay on screen on
// displays of 60, 70.086 (the show's own, not in step with its blanks), 75,
// 120, 144 and 165 Hz and on a display of variable refresh between 48 and
// 144 Hz (VRR, as a fullscreen window drives it), each showing the newest
// complete picture at every refresh (bench/cadence.h), from a window's
// present trace (INTRO_TRACE_VBL): the show's presents after its first
// retrace wait (the title, the models and the final scene; the menu
// presents only when it changes). Fixed rates are averaged over 16 phases
// of the display against the show. Prints a table in Markdown.
// bench/cadence.sh records a trace and runs this on it.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/cadence.h"

namespace {

// The moments the show's pictures were put on screen: the "P" line after
// each "F" line, from the first "V" line on.
bool ReadPresents(const char* path, std::vector<std::int64_t>& presents) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    bool waited = false, pending = false;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line[0] == 'V') waited = true;
        if (!waited) continue;
        if (line[0] == 'F') pending = true;
        if (line[0] == 'P' && pending) {
            pending = false;
            std::istringstream fields(line.substr(1));
            long long ns = 0;
            if (fields >> ns) presents.push_back(ns);
        }
    }
    return true;
}

double Share(long part, long whole) {
    return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0;
}

void Row(const char* display, const cadence::Holds& h) {
    std::printf("| %s | %.1f%% | %.1f%% | %.1f%% | %.1f%% | %.2f (%.2f–%.2f) |\n", display, Share(h.never, h.pictures),
                Share(h.one, h.pictures), Share(h.two, h.pictures), Share(h.more, h.pictures), h.meanMs, h.leastMs,
                h.mostMs);
}

}   // namespace

int main(int argc, char* argv[]) {
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(stderr, "usage: cadence TRACE\n");
        return 2;
    }
    std::vector<std::int64_t> presents;
    if (!ReadPresents(argv[1], presents)) {
        std::fprintf(stderr, "cadence: cannot read %s\n", argv[1]);
        return 1;
    }
    if (presents.size() < 3) {
        std::fprintf(stderr, "cadence: %s holds %zu presents after a retrace wait; at least 3 are needed\n", argv[1],
                     presents.size());
        return 1;
    }
    const double seconds = static_cast<double>(presents.back() - presents.front()) / 1e9;
    std::printf("%zu presents over %.1f s, %.3f a second\n\n", presents.size(), seconds,
                static_cast<double>(presents.size() - 1) / seconds);
    std::printf("| Display | never shown | 1 refresh | 2 refreshes | 3 or more | on screen, ms: mean (least–most) |\n");
    std::printf("|---|---|---|---|---|---|\n");
    constexpr int PHASES = 16;
    const struct {
        const char* name;
        double hz;
    } fixed[] = {{"60 Hz", 60},  {"70.086 Hz", 25175000.0 / 359200.0}, {"75 Hz", 75}, {"120 Hz", 120}, {"144 Hz", 144},
                 {"165 Hz", 165}};
    for (const auto& display : fixed) Row(display.name, cadence::FixedRate(presents, display.hz, PHASES));
    Row("VRR 48–144 Hz", cadence::Variable(presents, 48, 144));
    return 0;
}
