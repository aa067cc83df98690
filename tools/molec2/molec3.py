#!/usr/bin/env python3
"""Writes data/molec3.cpp: the second model, six lobes of 114 points.

Each lobe is described in coordinates of its own: h along the lobe's axis,
u and v across it. A lobe lists its tip (h = 227), seven rings of 16 points
from the tip inward, and its base point (h = 39). The lobes follow one
another along +X, +Z, -Y, -X, -Z, +Y.

    python3 tools/molec2/molec3.py > data/molec3.cpp
"""

# h, a0, a1, b1, a2 of each ring, from the tip inward.
RINGS = [
    (220, 12, 12, 5, 9),
    (200, 25, 24, 10, 18),
    (169, 38, 35, 15, 27),
    (133, 47, 44, 18, 33),
    (97, 49, 45, 19, 35),
    (66, 41, 38, 16, 29),
    (46, 24, 22, 9, 17),
]

# (name, (h, u, v) -> (X, Y, Z)) in the order the lobes are stored.
LOBES = [
    ("+X", lambda h, u, v: (h, u, v)),
    ("+Z", lambda h, u, v: (-u, -v, h)),
    ("-Y", lambda h, u, v: (-u, -h, v)),
    ("-X", lambda h, u, v: (-h, u, v)),
    ("-Z", lambda h, u, v: (-u, -v, -h)),
    ("+Y", lambda h, u, v: (-u, h, v)),
]


def ring(a0, a1, b1, a2):
    """Sixteen (u, v) about 22.5 degrees apart, from -u, passing +v first."""
    return [(-a0, 0), (-a1, b1), (-a2, a2), (-b1, a1), (0, a0), (b1, a1), (a2, a2), (a1, b1),
            (a0, 0), (a1, -b1), (a2, -a2), (b1, -a1), (0, -a0), (-b1, -a1), (-a2, -a2), (-a1, -b1)]


def lobe():
    """(h, u, v) of one lobe's 114 points in stored order."""
    points = [(227, 0, 0)]
    for h, a0, a1, b1, a2 in RINGS:
        points += [(h, u, v) for u, v in ring(a0, a1, b1, a2)]
    points.append((39, 0, 0))
    return points


def main():
    out = ["// The second model: six equal lobes of 114 points, one along each half-axis,",
           "// each a tip, seven rings of 16 points from the tip inward, and a base point.",
           "// Values before the start-up scaling. Written by tools/molec2/molec3.py.",
           '#include "scenes/pointcloud.h"',
           "",
           "// Sized by its list; the declaration in the header holds it to 684 points.",
           "ATOM MOLEC3[] = {"]
    count = 0
    for name, turn in LOBES:
        out.append("    // %s lobe, entries %d-%d" % (name, count, count + 113))
        points = [turn(*p) for p in lobe()]
        for first in range(0, len(points), 6):
            out.append("    " + " ".join("{%d, %d, %d}," % p for p in points[first:first + 6]))
        count += len(points)
    out.append("};")
    assert count == 684
    print("\n".join(out))


if __name__ == "__main__":
    main()
