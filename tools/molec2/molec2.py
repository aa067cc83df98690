#!/usr/bin/env python3
"""Writes data/molec2.cpp: the first model, the characters "S9" on a sign
leaning back at about 32 degrees, with a "4" lying almost flat in front.

    python3 tools/molec2/molec2.py > data/molec2.cpp

Five closed outlines, 400 points:

    outline  entries   points  what
    1        0-133     134     the S
    2        134-227    94     the 9
    3        228-254    27     the counter of the 9
    4        255-363   109     the 4
    5        364-399    36     the counter of the 4

Each character is drawn upright in a plane of its own, in plane coordinates
(s to the right, t up the slope), as a polygon with rounded corners. The
polygon is laid into the plane, stretched onto its outline's box in X, Y and
Z, walked at even steps between the points that are pinned (first points,
last points, the farthest point), and rounded to whole units. The script
checks every property the show relies on and refuses to write otherwise.

The model turns about the depth axis and the vertical axis only, so it is
always seen from the side: the leaning sign reads best when it faces the
viewer, and the flat 4 shows as a low, bright shape in front of it.
"""
import math
import sys

# --- The two planes -----------------------------------------------------------
# (tilt from the X-Y plane, direction in which the plane rises, height at the origin)
PLANES = {"sign": (32.0, -66.5, 32.9), "floor": (11.0, -64.0, 22.27)}


def to_space(s, t, plane):
    """Plane coordinates to (X, Y, Z): s along the level line, t up the slope."""
    tilt, rise, height = plane
    gx, gy = math.cos(math.radians(rise)), math.sin(math.radians(rise))
    ct, st = math.cos(math.radians(tilt)), math.sin(math.radians(tilt))
    return (s * -gy + t * ct * gx, s * gx + t * ct * gy, height + st * t)


# --- The characters -------------------------------------------------------------
# Corners in drawing order (outer outlines clockwise, counters the other way),
# each with the radius it is rounded to.
OUTER, INNER = 40, 12
S = [(-150, 142, OUTER), (-36, 142, 0), (-36, 114, 0), (-122, 114, INNER), (-122, 84, INNER),
     (-2, 84, OUTER), (-2, 0, OUTER), (-172, 0, 0), (-172, 28, 0), (-30, 28, INNER),
     (-30, 56, INNER), (-150, 56, OUTER)]


def tail_low(s):    # lower edge of the 9's diagonal tail
    return 0.513 * s - 14.1


def tail_high(s):   # upper edge of the tail
    return 0.513 * s + 5


NINE = [(32, 145, 3), (194, 145, 36), (194, tail_low(194), 12), (29, tail_low(29), 1),
        (29, tail_high(29), 1), ((70 - 5) / 0.513, 70, 5), (32, 70, 22)]
NINE_COUNTER = [(90, 126, 2), (90, 82, 3), (133, 0.513 * 133 + 35.8, 3), (133, 114, 12), (121, 126, 0)]
FOUR = [(77, 14.6, 2), (77, -93, 3), (139, -93, 3), (139, -118, 3), (77, -118, 3), (77, -137, 3),
        (35, -137, 3), (35, -118, 3), (-42, -118, 3), (-42, -93, 3), (-25.3, -93, 3), (11.3, -18.2, 3)]
FOUR_COUNTER = [(35, -38, 3), (8, -93, 3), (35, -93, 3)]

# name, corners, plane, points, X, Y and Z ranges, pinned points by index.
# Entry 149 is ours: it puts the largest distance after scaling at 94.9.
OUTLINES = [
    ("S", S, "sign", 134, (-158, 15), (-159, -16), (31, 108),
     {0: (-39, -123, 90), 1: (-45, -125, 89), 2: (-49, -126, 89), 133: (-33, -120, 90)}),
    ("9", NINE, "sign", 94, (27, 218), (-100, 11), (31, 114),
     {0: (138, -74, 114), 15: (215, -23, 98), 16: (217, -21, 95), 93: (129, -78, 113)}),
    ("counter of the 9", NINE_COUNTER, "sign", 27, (110, 161), (-62, -28), (68, 97),
     {0: (125, -62, 97), 26: (131, -60, 96)}),
    ("4", FOUR, "floor", 109, (-89, 85), (21, 155), (0, 29), {0: (65, 44, 20), 108: (66, 40, 21)}),
    ("counter of the 4", FOUR_COUNTER, "floor", 36, (-33, 15), (49, 98), (4, 15),
     {0: (-12, 69, 9), 35: (-9, 67, 10)}),
]
FARTHEST = 150                     # the point farthest from the origin
FARTHEST_SQUARED = 217 ** 2 + 21 ** 2 + 95 ** 2


def rounded_polygon(corners, step=0.25):
    """Dense closed list of (s, t) along the polygon with its corners rounded."""
    n = len(corners)
    pts = []
    for i in range(n):
        p0, p1, p2, r = corners[i - 1][:2], corners[i][:2], corners[(i + 1) % n][:2], corners[i][2]
        d0 = (p0[0] - p1[0], p0[1] - p1[1])
        d2 = (p2[0] - p1[0], p2[1] - p1[1])
        l0, l2 = math.hypot(*d0), math.hypot(*d2)
        u0, u2 = (d0[0] / l0, d0[1] / l0), (d2[0] / l2, d2[1] / l2)
        angle = math.acos(max(-1.0, min(1.0, u0[0] * u2[0] + u0[1] * u2[1])))
        if r <= 0 or angle < 1e-6 or abs(angle - math.pi) < 1e-6:
            pts.append(p1)
            continue
        cut = min(r / math.tan(angle / 2), 0.45 * l0, 0.45 * l2)
        r = cut * math.tan(angle / 2)
        a = (p1[0] + u0[0] * cut, p1[1] + u0[1] * cut)
        b = (p1[0] + u2[0] * cut, p1[1] + u2[1] * cut)
        bis = (u0[0] + u2[0], u0[1] + u2[1])
        bl = math.hypot(*bis)
        dc = r / math.sin(angle / 2)
        c = (p1[0] + bis[0] / bl * dc, p1[1] + bis[1] / bl * dc)
        a0 = math.atan2(a[1] - c[1], a[0] - c[0])
        da = math.atan2(b[1] - c[1], b[0] - c[0]) - a0
        da = (da + math.pi) % (2 * math.pi) - math.pi
        m = max(2, int(abs(da) * r / step))
        pts += [(c[0] + r * math.cos(a0 + da * k / m), c[1] + r * math.sin(a0 + da * k / m))
                for k in range(m + 1)]
    out = []
    for i in range(len(pts)):
        a, b = pts[i], pts[(i + 1) % len(pts)]
        m = max(1, int(math.dist(a, b) / step))
        out += [(a[0] + (b[0] - a[0]) * k / m, a[1] + (b[1] - a[1]) * k / m) for k in range(m)]
    return out


def onto_box(curve, boxes):
    """Stretch the curve so that it spans each box range exactly."""
    lo = [min(p[j] for p in curve) for j in range(3)]
    hi = [max(p[j] for p in curve) for j in range(3)]
    return [tuple(boxes[j][0] + (p[j] - lo[j]) * (boxes[j][1] - boxes[j][0]) / (hi[j] - lo[j])
                  for j in range(3)) for p in curve]


def walk(curve, count, pinned):
    """count points along the closed curve, evenly spaced between the pinned
    indices; each pinned point's offset from the curve is spread smoothly over
    its neighbours, so the outline bends toward it instead of kinking."""
    lengths = [0.0]
    for i in range(1, len(curve) + 1):
        lengths.append(lengths[-1] + math.dist(curve[i - 1], curve[i % len(curve)]))
    total = lengths[-1]

    def at(d):
        d %= total
        lo, hi = 0, len(curve)
        while hi - lo > 1:
            mid = (lo + hi) // 2
            lo, hi = (mid, hi) if lengths[mid] <= d else (lo, mid)
        a, b = curve[lo], curve[(lo + 1) % len(curve)]
        f = (d - lengths[lo]) / max(1e-12, lengths[lo + 1] - lengths[lo])
        return tuple(a[j] + (b[j] - a[j]) * f for j in range(3))

    anchors = []
    for index, q in sorted(pinned.items()):
        nearest = min(range(len(curve)), key=lambda i: math.dist(curve[i], q))
        anchors.append((index, lengths[nearest]))
    start = anchors[0][1]
    anchors = [(i, (d - start) % total) for i, d in anchors] + [(count, total)]
    pts = [None] * count
    for (i0, d0), (i1, d1) in zip(anchors, anchors[1:]):
        for k in range(i0, i1):
            pts[k] = at(start + d0 + (d1 - d0) * (k - i0) / (i1 - i0))

    offset = {i: tuple(q[j] - pts[i][j] for j in range(3)) for i, q in pinned.items()}
    keys = sorted(offset)
    reach = 6
    for k in range(count):
        if k in offset:
            continue
        before = max([i for i in keys if i < k], default=keys[-1] - count)
        after = min([i for i in keys if i > k], default=keys[0] + count)
        ob, oa = offset[before % count], offset[after % count]
        db, da = k - before, after - k
        if db + da <= 2 * reach:
            f = db / (db + da)
            o = [ob[j] * (1 - f) + oa[j] * f for j in range(3)]
        else:
            wb = 0.5 * (1 + math.cos(math.pi * min(db, reach + 1) / (reach + 1)))
            wa = 0.5 * (1 + math.cos(math.pi * min(da, reach + 1) / (reach + 1)))
            o = [ob[j] * wb + oa[j] * wa for j in range(3)]
        pts[k] = tuple(pts[k][j] + o[j] for j in range(3))
    for i, q in pinned.items():
        pts[i] = q
    return pts


def inside_sphere(p):
    return p[0] ** 2 + p[1] ** 2 + p[2] ** 2 < FARTHEST_SQUARED - 200


def build_outline(corners, plane, count, boxes, pinned, guard_sphere):
    curve = onto_box([to_space(s, t, PLANES[plane]) for s, t in rounded_polygon(corners)], boxes)
    pts = [[int(round(v)) for v in p] for p in walk(curve, count, pinned)]
    free = [k for k in range(count) if k not in pinned]
    if guard_sphere:   # only the pinned farthest point may reach the sphere through it
        for k in free:
            p = pts[k]
            while not inside_sphere(p):
                j = max(range(3), key=lambda j: abs(p[j]))
                p[j] -= 1 if p[j] > 0 else -1
    # Walking cuts corners: an extreme of the box that no point reaches is
    # given to the free point nearest it.
    for j, (lo, hi) in enumerate(boxes):
        for target, pick in ((lo, min), (hi, max)):
            if pick(p[j] for p in pts) == target:
                continue

            def allowed(k):
                p = list(pts[k])
                p[j] = target
                return not guard_sphere or inside_sphere(p)
            k = pick([k for k in free if allowed(k)], key=lambda k: pts[k][j])
            pts[k][j] = target
    return [tuple(p) for p in pts]


def build():
    model = []
    for name, corners, plane, count, bx, by, bz, pinned in OUTLINES:
        model.append(build_outline(corners, plane, count, (bx, by, bz), pinned, name == "9"))
    return model


# --- Checks ---------------------------------------------------------------------

def point_in(p, polygon):
    x, y = p
    inside = False
    for i in range(len(polygon)):
        (ax, ay), (bx, by) = polygon[i], polygon[i - 1]
        if (ay > y) != (by > y) and x < ax + (bx - ax) * (y - ay) / (by - ay):
            inside = not inside
    return inside


def crosses(p1, p2, p3, p4):
    def side(a, b, c):
        return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])
    return side(p1, p2, p3) * side(p1, p2, p4) < 0 and side(p3, p4, p1) * side(p3, p4, p2) < 0


def plane_spread(points, tilt):
    """Smallest half-spread in Z about a plane of the given tilt, any direction."""
    g = math.tan(math.radians(tilt))
    best = None
    for tenth in range(-1800, 1800, 5):
        a, b = g * math.cos(math.radians(tenth / 10)), g * math.sin(math.radians(tenth / 10))
        r = [p[2] - a * p[0] - b * p[1] for p in points]
        spread = (max(r) - min(r)) / 2
        best = spread if best is None else min(best, spread)
    return best


def check(model):
    problems = []
    for (name, _, _, count, bx, by, bz, pinned), pts in zip(OUTLINES, model):
        if len(pts) != count:
            problems.append("%s: %d points" % (name, len(pts)))
        for j, (lo, hi) in enumerate((bx, by, bz)):
            if (min(p[j] for p in pts), max(p[j] for p in pts)) != (lo, hi):
                problems.append("%s: range of %s" % (name, "XYZ"[j]))
        for i, q in pinned.items():
            if pts[i] != q:
                problems.append("%s: point %d" % (name, i))
        steps = [math.dist(pts[i], pts[i + 1]) for i in range(len(pts) - 1)]
        closing = math.dist(pts[-1], pts[0])
        if min(steps) < 1 or max(steps) > 10:
            problems.append("%s: steps %.1f..%.1f" % (name, min(steps), max(steps)))
        if not 3.5 <= closing <= 10:
            problems.append("%s: closes over %.1f" % (name, closing))
        flat = [(p[0], p[1]) for p in pts]
        n = len(flat)
        for i in range(n):
            for k in range(i + 2, n):
                if (i, k) != (0, n - 1) and crosses(flat[i], flat[(i + 1) % n], flat[k], flat[(k + 1) % n]):
                    problems.append("%s crosses itself at %d and %d" % (name, i, k))
    for outer, counter in ((1, 2), (3, 4)):
        polygon = [(p[0], p[1]) for p in model[outer]]
        if not all(point_in((p[0], p[1]), polygon) for p in model[counter]):
            problems.append("outline %d is not inside outline %d" % (counter + 1, outer + 1))
    points = [p for pts in model for p in pts]
    dist = [math.sqrt(sum(v * v for v in p)) for p in points]
    if max(range(len(points)), key=lambda i: dist[i]) != FARTHEST or sorted(dist)[-2] >= dist[FARTHEST]:
        problems.append("the farthest point is not entry %d" % FARTHEST)
    if round(max(dist), 1) != 237.8:
        problems.append("largest distance %.2f" % max(dist))
    scaled = [tuple(int(v / 2.5) for v in p) for p in points]
    if round(max(math.sqrt(sum(v * v for v in p)) for p in scaled), 1) != 94.9:
        problems.append("largest distance after scaling")
    for j, (lo, hi) in enumerate(((-63, 87), (-63, 62), (0, 45))):
        if (min(p[j] for p in scaled), max(p[j] for p in scaled)) != (lo, hi):
            problems.append("range of %s after scaling" % "XYZ"[j])
    if plane_spread([p for pts in model[:3] for p in pts], 32) > 11:
        problems.append("the sign is not flat enough")
    if plane_spread([p for pts in model[3:] for p in pts], 11) > 7:
        problems.append("the 4 is not flat enough")
    return problems


def main():
    model = build()
    problems = check(model)
    if problems:
        sys.exit("molec2.py: " + "; ".join(problems))
    out = ['// The first model: the characters "S9" on a sign leaning back at about 32',
           '// degrees, and a "4" lying almost flat in front of it; five closed outlines.',
           "// Values before the start-up scaling. Written by tools/molec2/molec2.py.",
           '#include "scenes/pointcloud.h"',
           "",
           "// Sized by its list; the declaration in the header holds it to 400 points.",
           "ATOM MOLEC2[] = {"]
    first = 0
    for (name, *_), pts in zip(OUTLINES, model):
        out.append("    // %s, entries %d-%d" % (name, first, first + len(pts) - 1))
        for row in range(0, len(pts), 6):
            out.append("    " + " ".join("{%d, %d, %d}," % p for p in pts[row:row + 6]))
        first += len(pts)
    out.append("};")
    print("\n".join(out))


if __name__ == "__main__":
    main()
