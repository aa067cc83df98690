/*
 * Turns a weighted set of eight-bit colours into a short list of six-bit palette colours, then
 * maps pixels onto slots of a finished palette. HistogramBuilder gathers and merges the colours,
 * ChooseColours picks the new entries, and a Matcher built on the assembled palette answers the
 * nearest-slot questions MapPixels asks. Colours are compared as Points, while means and carried
 * errors are kept in red, green and blue. Six-bit colours are widened to eight bits before any
 * comparison, so both sides are on one scale.
 */
#include "tools/assetgen/quantize.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace assets {

namespace {

struct Point {
    double y, u, v;
};

// Luma and two weighted colour-difference axes.
Point ToSpace(double r, double g, double b) {
    // The three weights add up to 1, so a grey keeps its own value as y and has u and v at about
    // zero. Pure red (255, 0, 0) gives y 76.2, u -38.1 and v 110.8.
    const double y = 0.299 * r + 0.587 * g + 0.114 * b;
    return {y, 0.50 * (b - y), 0.62 * (r - y)};
}

Point ToSpace(Rgb24 c) { return ToSpace((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

double Distance(const Point& a, const Point& b) {
    const double dy = a.y - b.y, du = a.u - b.u, dv = a.v - b.v;
    return dy * dy + du * du + dv * dv;
}

// Rounds to the nearest six-bit step: 128 gives 31.6 and becomes 32. For 255 the sum is 63.5,
// which the cast cuts to 63.
Colour6 Snap(double r, double g, double b) {
    auto one = [](double c) {
        const int v = static_cast<int>(c * 63.0 / 255.0 + 0.5);
        return static_cast<std::uint8_t>(std::clamp(v, 0, 63));
    };
    return {one(r), one(g), one(b)};
}

Point ToSpace(const Colour6& c) { return ToSpace(WidenComponent(c.r), WidenComponent(c.g), WidenComponent(c.b)); }

// One box of the median cut: a run of the order array.
struct Box {
    // Half-open, begin up to but not including end. The boxes split the order array without gaps
    // or overlaps, so one can be sorted and cut without disturbing the others.
    std::size_t begin, end;
    double error;   // weighted squared spread about the mean, all axes
    int axis;       // axis of the largest spread
};

}   // namespace

// May be called for several pictures before Finish, which then share one histogram, each with its
// own weight.
void HistogramBuilder::Add(const std::vector<Rgb24>& pixels, double weight) {
    for (Rgb24 p : pixels) entries.emplace_back(p, weight);
}

// Sorting brings equal colours together, so comparing with the last one kept is enough to merge
// them: (5, 1), (3, 1), (5, 2) become colours 3, 5 with weights 1, 3. The entries are emptied, so
// the builder can start afresh.
Histogram HistogramBuilder::Finish() {
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Histogram h;
    for (const auto& [colour, weight] : entries) {
        if (!h.colours.empty() && h.colours.back() == colour) {
            h.weights.back() += weight;
        } else {
            h.colours.push_back(colour);
            h.weights.push_back(weight);
        }
    }
    entries.clear();
    return h;
}

std::vector<Colour6> ChooseColours(const Histogram& histogram, int count, const std::vector<Colour6>& fixed,
                                   int passes) {
    const std::size_t n = histogram.colours.size();
    std::vector<Colour6> chosen;
    if (count <= 0 || n == 0) return chosen;

    std::vector<Point> points(n);
    for (std::size_t k = 0; k < n; ++k) points[k] = ToSpace(histogram.colours[k]);
    const std::vector<double>& w = histogram.weights;

    std::vector<std::array<double, 3>> centres;   // in eight-bit red, green, blue
    // Each colour becomes its own centre and no pass may move it. Close colours can still snap to
    // the same six-bit value, as 0 and 1 do, so the result may hold repeats.
    if (n <= static_cast<std::size_t>(count)) {
        for (Rgb24 c : histogram.colours)
            centres.push_back({double((c >> 16) & 0xFF), double((c >> 8) & 0xFF), double(c & 0xFF)});
        passes = 0;
    } else {
        std::vector<std::size_t> order(n);
        std::iota(order.begin(), order.end(), 0);
        auto axisValue = [&](std::size_t k, int axis) {
            return axis == 0 ? points[k].y : axis == 1 ? points[k].u : points[k].v;
        };
        // Needs a positive total weight, as it divides by it.
        auto measure = [&](std::size_t begin, std::size_t end) {
            double sw = 0, s[3] = {0, 0, 0}, s2[3] = {0, 0, 0};
            for (std::size_t i = begin; i < end; ++i) {
                const std::size_t k = order[i];
                sw += w[k];
                for (int a = 0; a < 3; ++a) {
                    const double x = axisValue(k, a);
                    s[a] += w[k] * x;
                    s2[a] += w[k] * x * x;
                }
            }
            Box box{begin, end, 0.0, 0};
            double best = -1;
            for (int a = 0; a < 3; ++a) {
                // Sum of squares less the squared sum over the weight, which gives the spread
                // without a second run for the mean. Values 10 and 20 with weights 3 and 1: 700 -
                // 50 * 50 / 4 = 75.
                const double spread = s2[a] - s[a] * s[a] / sw;
                box.error += spread;
                if (spread > best) {
                    best = spread;
                    box.axis = a;
                }
            }
            return box;
        };
        std::vector<Box> boxes{measure(0, n)};
        while (boxes.size() < static_cast<std::size_t>(count)) {
            // The box whose colours are spread the most is cut next.
            std::size_t pick = boxes.size();
            for (std::size_t b = 0; b < boxes.size(); ++b) {
                // A single colour cannot be cut. As there are more colours than boxes wanted, some
                // box still holds two or more.
                if (boxes[b].end - boxes[b].begin < 2) continue;
                if (pick == boxes.size() || boxes[b].error > boxes[pick].error) pick = b;
            }
            if (pick == boxes.size()) break;
            // A copy, because boxes[pick] is overwritten below while the old end is still needed.
            const Box box = boxes[pick];
            const int axis = box.axis;
            std::sort(order.begin() + box.begin, order.begin() + box.end, [&](std::size_t a, std::size_t b) {
                const double va = axisValue(a, axis), vb = axisValue(b, axis);
                if (va != vb) return va < vb;
                // Colours level on the axis are ordered by value, so the cut does not depend on
                // how the sort treats ties.
                return histogram.colours[a] < histogram.colours[b];
            });
            double total = 0;
            for (std::size_t i = box.begin; i < box.end; ++i) total += w[order[i]];
            // Cut at the weighted median, keeping one colour on each side at least.
            double run = 0;
            std::size_t cut = box.begin + 1;
            // Weights 1, 1, 5, 1 total 8: the run reaches 7 at the third colour, so three go left
            // and one right. Stopping before the last colour keeps the right side from being
            // empty.
            for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
                run += w[order[i]];
                cut = i + 1;
                if (run * 2 >= total) break;
            }
            boxes[pick] = measure(box.begin, cut);
            boxes.push_back(measure(cut, box.end));
        }
        for (const Box& box : boxes) {
            double sw = 0, r = 0, g = 0, b = 0;
            for (std::size_t i = box.begin; i < box.end; ++i) {
                const std::size_t k = order[i];
                const Rgb24 c = histogram.colours[k];
                sw += w[k];
                r += w[k] * ((c >> 16) & 0xFF);
                g += w[k] * ((c >> 8) & 0xFF);
                b += w[k] * (c & 0xFF);
            }
            // The mean is taken in red, green and blue; since ToSpace is linear, it is also the
            // mean in the space where distances are measured.
            centres.push_back({r / sw, g / sw, b / sw});
        }
    }

    // k-means: each colour joins its nearest centre or fixed colour; the
    // centres move to the weighted mean of what joined them.
    std::vector<Point> fixedPoints;
    for (const Colour6& c : fixed) fixedPoints.push_back(ToSpace(c));
    for (int pass = 0; pass < passes; ++pass) {
        std::vector<Point> centrePoints;
        for (const auto& c : centres) centrePoints.push_back(ToSpace(c[0], c[1], c[2]));
        std::vector<std::array<double, 4>> sums(centres.size(), {0, 0, 0, 0});
        for (std::size_t k = 0; k < n; ++k) {
            double best = 1e300;
            std::size_t pick = 0;
            bool toFixed = false;
            for (std::size_t c = 0; c < centrePoints.size(); ++c) {
                const double d = Distance(points[k], centrePoints[c]);
                if (d < best) {
                    best = d;
                    pick = c;
                }
            }
            for (const Point& p : fixedPoints) {
                // The best centre is already known, so the first fixed colour that beats it
                // settles the matter. On a tie the colour stays with the centre.
                if (Distance(points[k], p) < best) {
                    toFixed = true;
                    break;
                }
            }
            // A colour served by a fixed entry pulls on no centre, which leaves the new entries to
            // the colours still poorly covered.
            if (toFixed) continue;
            const Rgb24 c = histogram.colours[k];
            sums[pick][0] += w[k] * ((c >> 16) & 0xFF);
            sums[pick][1] += w[k] * ((c >> 8) & 0xFF);
            sums[pick][2] += w[k] * (c & 0xFF);
            sums[pick][3] += w[k];
        }
        for (std::size_t c = 0; c < centres.size(); ++c) {
            if (sums[c][3] <= 0) continue;   // nothing joined: stays where it is
            centres[c] = {sums[c][0] / sums[c][3], sums[c][1] / sums[c][3], sums[c][2] / sums[c][3]};
        }
    }

    // Snapped only after the last pass, so the passes work on unrounded means.
    for (const auto& c : centres) chosen.push_back(Snap(c[0], c[1], c[2]));
    std::sort(chosen.begin(), chosen.end(), [](const Colour6& a, const Colour6& b) {
        // Luma times 1000 in whole numbers, so the order has no rounding: blue 51 (5814) comes
        // before green 10 (5870).
        const int la = 299 * a.r + 587 * a.g + 114 * a.b;
        const int lb = 299 * b.r + 587 * b.g + 114 * b.b;
        if (la != lb) return la < lb;
        return PackRgb(a.r, a.g, a.b) < PackRgb(b.r, b.g, b.b);
    });
    return chosen;
}

// y_, u_ and v_ run parallel to slots_, whereas shown_ is indexed by palette entry. Each slot must
// be a valid palette index.
Matcher::Matcher(const Palette6& palette, std::vector<int> slots) : slots_(std::move(slots)) {
    for (std::size_t k = 0; k < palette.size(); ++k)
        shown_[k] = {double(WidenComponent(palette[k].r)), double(WidenComponent(palette[k].g)),
                     double(WidenComponent(palette[k].b))};
    for (int s : slots_) {
        const Point p = ToSpace(palette[s]);
        y_.push_back(p.y);
        u_.push_back(p.u);
        v_.push_back(p.v);
    }
}

// Returns the palette index, not the position in the list; with no slots it returns 0. The strict
// comparison below is what lets the earlier slot win a tie.
int Matcher::Nearest(double r, double g, double b) const {
    const Point p = ToSpace(r, g, b);
    double best = 1e300;
    int pick = slots_.empty() ? 0 : slots_[0];
    for (std::size_t k = 0; k < slots_.size(); ++k) {
        const double dy = p.y - y_[k], du = p.u - u_[k], dv = p.v - v_[k];
        const double d = dy * dy + du * du + dv * dv;
        if (d < best) {
            best = d;
            pick = slots_[k];
        }
    }
    return pick;
}

int Matcher::Nearest(Rgb24 c) const { return Nearest((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

// Results are stored as bytes, so slots must not exceed 255. Width and height matter only when
// dithering, and then pixels must hold width * height colours.
std::vector<std::uint8_t> MapPixels(const std::vector<Rgb24>& pixels, int width, int height, const Matcher& matcher,
                                    double dither) {
    std::vector<std::uint8_t> out(pixels.size());
    if (dither <= 0) {
        // Many pixels share a colour: remember the answers.
        std::vector<Rgb24> sorted(pixels);
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        std::vector<std::uint8_t> nearest(sorted.size());
        for (std::size_t k = 0; k < sorted.size(); ++k)
            nearest[k] = static_cast<std::uint8_t>(matcher.Nearest(sorted[k]));
        for (std::size_t k = 0; k < pixels.size(); ++k) {
            // Always an exact hit, since sorted holds every colour of the picture.
            const auto at = std::lower_bound(sorted.begin(), sorted.end(), pixels[k]);
            out[k] = nearest[static_cast<std::size_t>(at - sorted.begin())];
        }
        return out;
    }
    // Error diffusion, left to right on even rows and right to left on odd
    // ones; the error carried is limited so that it cannot run away.
    std::vector<std::array<double, 3>> carry(pixels.size(), {0, 0, 0});
    for (int y = 0; y < height; ++y) {
        const bool forward = (y % 2) == 0;
        for (int step = 0; step < width; ++step) {
            const int x = forward ? step : width - 1 - step;
            const std::size_t k = static_cast<std::size_t>(y) * width + x;
            const Rgb24 c = pixels[k];
            double want[3] = {double((c >> 16) & 0xFF), double((c >> 8) & 0xFF), double(c & 0xFF)};
            // Held to the displayable range: 250 with 10 carried in becomes 255, and the excess is
            // dropped.
            for (int a = 0; a < 3; ++a) want[a] = std::clamp(want[a] + carry[k][a], 0.0, 255.0);
            const int slot = matcher.Nearest(want[0], want[1], want[2]);
            out[k] = static_cast<std::uint8_t>(slot);
            const auto shown = matcher.Shown(slot);
            const int ahead = forward ? 1 : -1;
            for (int a = 0; a < 3; ++a) {
                // Wanting 200 and getting 100 at full dither leaves 100, cut to 48; the four
                // neighbours then receive 21, 9, 15 and 3.
                const double e = std::clamp((want[a] - shown[a]) * dither, -48.0, 48.0);
                auto spread = [&](int dx, int dy, double share) {
                    const int nx = x + dx, ny = y + dy;
                    // Shares falling past the sides or the bottom are dropped, not given to the
                    // other neighbours. No check for the top is needed, as dy is 0 or 1.
                    if (nx < 0 || nx >= width || ny >= height) return;
                    carry[static_cast<std::size_t>(ny) * width + nx][a] += e * share;
                };
                // The offsets follow the direction of travel, so error goes only to pixels not yet
                // mapped.
                spread(ahead, 0, 7.0 / 16);
                spread(-ahead, 1, 3.0 / 16);
                spread(0, 1, 5.0 / 16);
                spread(ahead, 1, 1.0 / 16);
            }
        }
    }
    return out;
}

}   // namespace assets
