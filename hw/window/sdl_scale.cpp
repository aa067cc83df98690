// The window's software scaler; see hw/window/sdl_scale.h.
//
// Cost. At the usual 960x720 a full draw writes 2.7 MB, so the work is kept
// to one pass over the output: each Frame row used is scaled across once
// into a small scratch row (at 1 to 4 times the Frame's width, each colour
// repeated by vector shuffles; at other widths through the column table,
// which gives every output pixel's source pixel, and only the few columns
// that straddle two blocks mixed), and each output line is a copy of one
// scratch row or a mix of two, the mix on 16-bit lanes (a * (256 - w) +
// b * w is at most 255 * 256 = 65280, so it never overflows a lane and the
// result is exact). Between presents most of a Frame stays as it was (a
// model turning in the middle of a still background): only the changed
// columns of the changed rows are scaled and written, and only their areas
// are sent.
#include "hw/window/sdl_scale.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace scale {

namespace {

// The largest rectangle of `across`:`down` centred in width x height.
Rect CentredRect(int width, int height, int across, int down) {
    Rect rect;
    if (static_cast<long>(width) * down > static_cast<long>(height) * across) {
        rect.h = height;
        rect.w = height * across / down;
    } else {
        rect.w = width;
        rect.h = width * down / across;
    }
    rect.x = (width - rect.w) / 2;
    rect.y = (height - rect.h) / 2;
    return rect;
}

}   // namespace

Rect AspectRect(int width, int height) { return CentredRect(width, height, 4, 3); }

Rect PictureRect(int width, int height, bool tall) {
    return tall ? CentredRect(width, height, 8, 5) : AspectRect(width, height);
}

void MapAxis(Axis& axis, int output, int source) {
    const long factor = std::max(1, (output + source - 1) / source);
    const long enlarged = source * factor;
    axis.length = output;
    axis.from.resize(output);
    axis.to.resize(output);
    axis.weight.resize(output);
    for (int k = 0; k < output; ++k) {
        // Centre of output pixel k, in 256ths of an enlarged pixel, less half a pixel.
        const long position = std::max(0L, ((2L * k + 1) * enlarged * 256) / (2L * output) - 128);
        const long first = position >> 8;
        const long second = std::min(first + 1, enlarged - 1);
        axis.from[k] = static_cast<std::uint16_t>(first / factor);
        axis.to[k] = static_cast<std::uint16_t>(second / factor);
        axis.weight[k] = axis.from[k] == axis.to[k] ? 0 : static_cast<std::uint16_t>(position & 255);
    }
}

namespace {

// a and b mixed byte by byte, b counting w/256 (any 8888 pixel layout).
inline std::uint32_t Mix(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
    const std::uint32_t v = 256 - w;
    const std::uint32_t redBlue = (((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    const std::uint32_t alphaGreen = (((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u;
    return redBlue | alphaGreen;
}

void Layout(Scaler& scaler, int width, int height, bool tall) {
    scaler.width = width;
    scaler.height = height;
    scaler.tall = tall;
    scaler.target = PictureRect(width, height, tall);
    MapAxis(scaler.columns, scaler.target.w, FRAME_WIDTH);
    MapAxis(scaler.rows, scaler.target.h, FRAME_HEIGHT);
    scaler.blendedColumns.clear();
    for (int k = 0; k < scaler.columns.length; ++k)
        if (scaler.columns.weight[k] != 0)
            scaler.blendedColumns.push_back({static_cast<std::uint16_t>(k), scaler.columns.from[k],
                                             scaler.columns.to[k], scaler.columns.weight[k]});
    // At 1 to 4 times the Frame's width every column is one source pixel's.
    const int factor = scaler.target.w / FRAME_WIDTH;
    scaler.wholeFactor = scaler.target.w % FRAME_WIDTH == 0 && factor >= 1 && factor <= 4 ? factor : 0;
    for (auto& row : scaler.across) row.resize(scaler.target.w);
    // For each Frame column c, the output columns whose pixel c feeds lie
    // between the first whose second source pixel is c or later and the last
    // whose first source pixel is c or earlier (both run monotonically).
    const Axis& columns = scaler.columns;
    for (int c = 0, k = 0; c < FRAME_WIDTH; ++c) {
        while (k < columns.length && columns.to[k] < c) ++k;
        scaler.firstOutput[c] = k;
    }
    for (int c = FRAME_WIDTH - 1, k = columns.length - 1; c >= 0; --c) {
        while (k >= 0 && columns.from[k] > c) --k;
        scaler.lastOutput[c] = k;
    }
    scaler.valid = false;
}

// Four colours each repeated `factor` times (1 to 4), for a width that is a
// whole multiple of the Frame's.
inline void Repeat(std::uint32_t* out, std::uint32_t c0, std::uint32_t c1, std::uint32_t c2, std::uint32_t c3,
                   int factor) {
#if defined(__SSE2__)
    const __m128i v =
        _mm_set_epi32(static_cast<int>(c3), static_cast<int>(c2), static_cast<int>(c1), static_cast<int>(c0));
    auto* to = reinterpret_cast<__m128i*>(out);
    switch (factor) {
    case 1: _mm_storeu_si128(to, v); return;
    case 2:
        _mm_storeu_si128(to, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 1, 0, 0)));
        _mm_storeu_si128(to + 1, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 2, 2)));
        return;
    case 3:
        _mm_storeu_si128(to, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 0, 0)));
        _mm_storeu_si128(to + 1, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 1, 1)));
        _mm_storeu_si128(to + 2, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 2)));
        return;
    default:
        _mm_storeu_si128(to, _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 0, 0, 0)));
        _mm_storeu_si128(to + 1, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 1, 1, 1)));
        _mm_storeu_si128(to + 2, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 2, 2)));
        _mm_storeu_si128(to + 3, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3)));
        return;
    }
#else
    const std::uint32_t c[4] = {c0, c1, c2, c3};
    for (int n = 0; n < 4 * factor; ++n) out[n] = c[n / factor];
#endif
}

// Output columns first .. last of Frame row `row` through the colours,
// scaled across, into `out` (a whole scratch row). Returns the columns
// actually made, which may be more.
std::pair<int, int> MakeAcross(const Scaler& scaler, const unsigned char* in, const std::uint32_t* colours,
                               std::uint32_t* out, int first, int last) {
    if (const int factor = scaler.wholeFactor; factor != 0) {
        const int from = first / factor & ~3, to = last / factor | 3;   // whole groups of four source pixels
        for (int x = from; x <= to; x += 4)
            Repeat(out + x * factor, colours[in[x]], colours[in[x + 1]], colours[in[x + 2]], colours[in[x + 3]],
                   factor);
        return {from * factor, (to + 1) * factor - 1};
    }
    const std::uint16_t* from = scaler.columns.from.data();
    const int sourceFirst = from[first], sourceLast = scaler.columns.to[last];
    std::uint32_t source[FRAME_WIDTH];
    for (int x = sourceFirst; x <= sourceLast; ++x) source[x] = colours[in[x]];
    for (int k = first; k <= last; ++k) out[k] = source[from[k]];
    for (const Scaler::Blend& blend : scaler.blendedColumns)
        if (blend.at >= first && blend.at <= last)
            out[blend.at] = Mix(source[blend.from], source[blend.to], blend.weight);
    return {first, last};
}

// Frame row `row` scaled across, at least over output columns first .. last.
const std::uint32_t* RowAcross(Scaler& scaler, const unsigned char* frame, const std::uint32_t* colours, int row,
                               int first, int last) {
    int slot = -1;
    for (int k = 0; k < 2; ++k)
        if (scaler.acrossRow[k] == row) slot = k;
    if (slot >= 0) {
        Scaler::Made& made = scaler.acrossMade[slot];
        if (made.first <= first && made.last >= last) return scaler.across[slot].data();
        first = std::min(first, made.first);   // made anew over both ranges
        last = std::max(last, made.last);
    } else {
        slot = scaler.acrossRow[0] < scaler.acrossRow[1] ? 0 : 1;   // the older row: rows only move down
    }
    const auto [madeFirst, madeLast] =
        MakeAcross(scaler, frame + row * FRAME_WIDTH, colours, scaler.across[slot].data(), first, last);
    scaler.acrossRow[slot] = row;
    scaler.acrossMade[slot] = {madeFirst, madeLast};
    return scaler.across[slot].data();
}

// Adds one line's columns to the areas sent: to the last area when it ends
// just above and the box of both wastes little, else as an area of its own.
void AddArea(std::vector<Rect>& areas, int& areaPixels, int y, int x, int width) {
    if (!areas.empty()) {
        Rect& last = areas.back();
        const int left = std::min(last.x, x), right = std::max(last.x + last.w, x + width);
        const long box = static_cast<long>(right - left) * (last.h + 1);
        if (last.y + last.h == y && box * 4 <= (static_cast<long>(areaPixels) + width) * 5) {
            last.x = left;
            last.w = right - left;
            ++last.h;
            areaPixels += width;
            return;
        }
    }
    areas.push_back({x, y, width, 1});
    areaPixels = width;
}

}   // namespace

void MixRows(std::uint32_t* out, const std::uint32_t* a, const std::uint32_t* b, std::uint32_t w, int length) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i wb = _mm_set1_epi16(static_cast<short>(w));
    const __m128i wa = _mm_set1_epi16(static_cast<short>(256 - w));
    for (; x + 4 <= length; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        const __m128i low = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), wa),
                                                         _mm_mullo_epi16(_mm_unpacklo_epi8(q, zero), wb)),
                                           8);
        const __m128i high = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), wa),
                                                          _mm_mullo_epi16(_mm_unpackhi_epi8(q, zero), wb)),
                                            8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
    }
#else
    // Two pixels per 64-bit step, each byte in a 16-bit lane of its own.
    constexpr std::uint64_t LANES = 0x00FF00FF00FF00FFull;
    const std::uint64_t v = 256 - w;
    for (; x + 2 <= length; x += 2) {
        std::uint64_t p, q;
        std::memcpy(&p, a + x, 8);
        std::memcpy(&q, b + x, 8);
        const std::uint64_t low = (((p & LANES) * v + (q & LANES) * w) >> 8) & LANES;
        const std::uint64_t high = (((p >> 8) & LANES) * v + ((q >> 8) & LANES) * w) & ~LANES;
        const std::uint64_t mixed = low | high;
        std::memcpy(out + x, &mixed, 8);
    }
#endif
    for (; x < length; ++x) out[x] = Mix(a[x], b[x], w);
}

namespace {

// Two runs of changed quads closer than this many unchanged quads are one:
// rewriting a few unchanged pixels costs less than starting a run.
constexpr int MERGE_GAP = 4;

// Adds the changed quad at Frame column x to the runs.
inline void AddQuad(Scaler::Run* runs, int& count, int x) {
    if (count > 0 && x - runs[count - 1].last <= 4 * MERGE_GAP) runs[count - 1].last = static_cast<std::int16_t>(x + 3);
    else runs[count++] = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(x + 3)};
}

// The changed quads of one Frame row, as runs of Frame columns.
int FindRuns(const unsigned char* now, const unsigned char* before, Scaler::Run* runs) {
    if (std::memcmp(now, before, FRAME_WIDTH) == 0) return 0;
    int count = 0;
#if defined(__SSE2__)
    for (int x = 0; x < FRAME_WIDTH; x += 16) {   // 16 bytes compared at once, one bit a byte
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(now + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(before + x));
        const int differ = ~_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)) & 0xFFFF;
        if (differ == 0) continue;
        for (int quad = 0; quad < 4; ++quad)
            if ((differ >> (4 * quad) & 15) != 0) AddQuad(runs, count, x + 4 * quad);
    }
#else
    for (int x = 0; x < FRAME_WIDTH; x += 4)
        if (std::memcmp(now + x, before + x, 4) != 0) AddQuad(runs, count, x);
#endif
    return count;
}

// The union of two rows' runs, by the same rule; returns the count.
int MergeRuns(const Scaler::Run* a, int countA, const Scaler::Run* b, int countB, Scaler::Run* out) {
    int count = 0, i = 0, j = 0;
    while (i < countA || j < countB) {
        const Scaler::Run next = j >= countB || (i < countA && a[i].first <= b[j].first) ? a[i++] : b[j++];
        if (count > 0 && next.first - out[count - 1].last <= 4 * MERGE_GAP)
            out[count - 1].last = std::max(out[count - 1].last, next.last);
        else out[count++] = next;
    }
    return count;
}

}   // namespace

int Draw(Scaler& scaler, const unsigned char* frame, const std::uint32_t* colours, const Picture& out, bool full,
         std::vector<Rect>& areas) {
    areas.clear();
    if (out.width != scaler.width || out.height != scaler.height || out.tall != scaler.tall)
        Layout(scaler, out.width, out.height, out.tall);
    full = full || !scaler.valid || std::memcmp(colours, scaler.drawnColours, sizeof scaler.drawnColours) != 0;
    const Rect& target = scaler.target;
    if (full) {
        for (int y = 0; y < out.height; ++y) {
            std::uint32_t* line = out.pixels + y * out.pitch;
            if (y < target.y || y >= target.y + target.h) {
                std::fill(line, line + out.width, out.black);
            } else {
                std::fill(line, line + target.x, out.black);
                std::fill(line + target.x + target.w, line + out.width, out.black);
            }
        }
        for (int row = 0; row < FRAME_HEIGHT; ++row) {
            scaler.runs[row][0] = {0, FRAME_WIDTH - 1};
            scaler.runCount[row] = 1;
        }
        std::memcpy(scaler.drawn, frame, FRAME_BYTES);
    } else {
        bool any = false;
        for (int row = 0; row < FRAME_HEIGHT; ++row) {
            unsigned char* drawnRow = scaler.drawn + row * FRAME_WIDTH;
            const int count = FindRuns(frame + row * FRAME_WIDTH, drawnRow, scaler.runs[row]);
            scaler.runCount[row] = static_cast<std::uint8_t>(count);
            if (count > 0) std::memcpy(drawnRow, frame + row * FRAME_WIDTH, FRAME_WIDTH);
            any |= count > 0;
        }
        if (!any) return 0;
    }
    std::memcpy(scaler.drawnColours, colours, sizeof scaler.drawnColours);
    scaler.valid = true;
    scaler.acrossRow[0] = scaler.acrossRow[1] = -1;

    const Axis& rows = scaler.rows;
    int written = 0, areaPixels = 0;
    Scaler::Run merged[Scaler::MAX_RUNS];
    for (int line = 0; line < target.h; ++line) {
        const int upper = rows.from[line];
        const int lower = rows.to[line];
        const std::uint32_t w = rows.weight[line];
        const Scaler::Run* runs = scaler.runs[upper];
        int count = scaler.runCount[upper];
        if (w != 0 && scaler.runCount[lower] > 0) {
            count = MergeRuns(runs, count, scaler.runs[lower], scaler.runCount[lower], merged);
            runs = merged;
        }
        if (count == 0) continue;
        // The output columns that sample the runs' Frame columns: all the
        // runs' rows are scaled across once, over their whole extent.
        const int extentFirst = scaler.firstOutput[runs[0].first];
        const int extentLast = scaler.lastOutput[runs[count - 1].last];
        if (extentLast < extentFirst) continue;   // an output narrower than the Frame skips some columns
        std::uint32_t* picture = out.pixels + (target.y + line) * out.pitch + target.x;
        const std::uint32_t* a = RowAcross(scaler, frame, colours, upper, extentFirst, extentLast);
        const std::uint32_t* b = w != 0 ? RowAcross(scaler, frame, colours, lower, extentFirst, extentLast) : nullptr;
        for (int r = 0; r < count; ++r) {
            const int first = scaler.firstOutput[runs[r].first];
            const int width = scaler.lastOutput[runs[r].last] - first + 1;
            if (width <= 0) continue;
            if (w == 0)
                std::memcpy(picture + first, a + first, sizeof(std::uint32_t) * static_cast<std::size_t>(width));
            else MixRows(picture + first, a + first, b + first, w, width);
            written += width;
        }
        if (!full) AddArea(areas, areaPixels, target.y + line, target.x + extentFirst, extentLast - extentFirst + 1);
    }
    if (full) {
        areas.push_back({0, 0, out.width, out.height});
        return out.width * out.height;
    }
    return written;
}

}   // namespace scale
