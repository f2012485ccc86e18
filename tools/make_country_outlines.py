#!/usr/bin/env python3
"""Writes src/device/maintenance/country_outlines.cpp: the outlines the country look-up tests.

Source: the Natural Earth 1:50m admin-0 countries as shipped by Debian's package
r-cran-rnaturalearthdata (public domain), read through Rscript (packages r-base-core and
r-cran-sp, which that package pulls in). They are needed only to regenerate the file:

    apt-get install --no-install-recommends r-cran-rnaturalearthdata
    python3 tools/make_country_outlines.py > src/device/maintenance/country_outlines.cpp

Each country becomes one polygon with exactly the vertex count the recorders' database tools use
for it. The country's larger rings (the main land and islands of at least 0.25 % of its area) share
the count by perimeter; each is thinned to its share by picking source vertices evenly along its
length (or, when the share is larger than the ring, given extra points along its edges). The
islands are joined to the main ring by a bridge walked out and back (main vertex, island ring,
island's first vertex, main vertex again): the even-odd test crosses such a bridge twice or not at
all, so the polygon holds exactly the union of its rings. Counts of 5 are the country's bounding
box, closed.
"""

import math
import subprocess

# (code, vertex count), in the order the look-up tests them.
OUTLINES = [("se", 209), ("ax", 15), ("dk", 47), ("fi", 891), ("no", 240), ("ae", 111), ("de", 2223),
            ("br", 858), ("ee", 214), ("lv", 328), ("lt", 180), ("fo", 5), ("is", 5)]

R_EXPORT = r"""
suppressMessages(library(sp))
data("countries50", package = "rnaturalearthdata")
d <- countries50
codes <- toupper(commandArgs(trailingOnly = TRUE))
codes <- codes[codes != "--ARGS"]
for (code in codes) {
  k <- which(d$iso_a2 == code)
  if (length(k) != 1) stop(paste("no single country", code))
  rings <- d@polygons[[k]]@Polygons
  for (r in seq_along(rings)) {
    if (rings[[r]]@hole) next
    xy <- rings[[r]]@coords
    for (i in seq_len(nrow(xy))) cat(code, r, sprintf("%.5f", xy[i, 2]), sprintf("%.5f", xy[i, 1]), "\n")
  }
}
"""

MIN_ISLAND_SHARE = 0.0025
MIN_RING_POINTS = 6


def read_rings():
    out = subprocess.run(["Rscript", "-e", R_EXPORT, "--args"] + [c for c, _ in OUTLINES],
                         check=True, capture_output=True, text=True).stdout
    rings = {}
    for line in out.splitlines():
        code, ring, lat, lon = line.split()
        rings.setdefault(code.lower(), {}).setdefault(int(ring), []).append((float(lat), float(lon)))
    result = {}
    for code, by_ring in rings.items():
        opened = []
        for points in by_ring.values():
            if points[0] == points[-1]:
                points = points[:-1]
            opened.append(points)
        result[code] = opened
    return result


def area(ring):
    s = 0.0
    for i in range(len(ring)):
        (a, b), (c, d) = ring[i], ring[(i + 1) % len(ring)]
        s += b * c - a * d
    return abs(s) / 2


def perimeter(ring):
    return sum(math.dist(ring[i], ring[(i + 1) % len(ring)]) for i in range(len(ring)))


def thin(ring, count):
    """`count` of the ring's vertices, spread evenly along its length."""
    cumulative = [0.0]
    for i in range(1, len(ring)):
        cumulative.append(cumulative[-1] + math.dist(ring[i - 1], ring[i]))
    total = cumulative[-1] + math.dist(ring[-1], ring[0])
    chosen, j = [], 0
    for k in range(count):
        target = total * k / count
        while j + 1 < len(ring) and abs(cumulative[j + 1] - target) <= abs(cumulative[j] - target):
            j += 1
        # keep the picks distinct and leave room for the ones still to come
        index = max(j, chosen[-1] + 1 if chosen else 0)
        index = min(index, len(ring) - (count - k))
        chosen.append(index)
    return [ring[i] for i in chosen]


def densify(ring, count):
    """Every vertex of the ring, with points added along its edges up to `count`."""
    edges = [(ring[i], ring[(i + 1) % len(ring)]) for i in range(len(ring))]
    lengths = [math.dist(a, b) for a, b in edges]
    extra = count - len(ring)
    total = sum(lengths)
    shares = [int(extra * length / total) for length in lengths]
    for i in sorted(range(len(edges)), key=lambda k: -lengths[k])[: extra - sum(shares)]:
        shares[i] += 1
    points = []
    for (a, b), n in zip(edges, shares):
        for k in range(n + 1):
            t = k / (n + 1)
            points.append((a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t))
    return points


def resample(ring, count):
    return thin(ring, count) if count < len(ring) else densify(ring, count)


def outline(rings, count):
    if count <= 5:
        lats = [p[0] for r in rings for p in r]
        lons = [p[1] for r in rings for p in r]
        box = [(min(lats), min(lons)), (max(lats), min(lons)), (max(lats), max(lons)), (min(lats), max(lons))]
        return box + [box[0]]
    rings = sorted(rings, key=area, reverse=True)
    kept = [r for r in rings if area(r) >= MIN_ISLAND_SHARE * area(rings[0])]
    while True:
        # the main ring and its closing vertex, each island its ring plus a bridge out and back
        budget = count - 1 - 2 * (len(kept) - 1)
        lengths = [perimeter(r) for r in kept]
        shares = [max(MIN_RING_POINTS, int(budget * length / sum(lengths))) for length in lengths]
        shares[0] += budget - sum(shares)
        if shares[0] >= MIN_RING_POINTS and all(s <= len(r) * 50 for s, r in zip(shares, kept)):
            break
        kept.pop()
    main = resample(kept[0], shares[0])
    insert = {}
    for ring, share in zip(kept[1:], shares[1:]):
        island = resample(ring, share)
        k, j = min(((k, j) for k in range(len(main)) for j in range(len(island))),
                   key=lambda kj: math.dist(main[kj[0]], island[kj[1]]))
        island = island[j:] + island[:j]
        insert.setdefault(k, []).append(island + [island[0], main[k]])
    points = []
    for k, p in enumerate(main):
        points.append(p)
        for piece in insert.get(k, []):
            points.extend(piece)
    points.append(main[0])
    assert len(points) == count, (len(points), count)
    return points


def main():
    rings = read_rings()
    print("// Written by tools/make_country_outlines.py from the Natural Earth 1:50m countries; do not")
    print("// edit by hand.")
    print('#include "device/maintenance/country_outlines.h"')
    print()
    print("namespace resbok::device {")
    print()
    print("namespace {")
    for code, count in OUTLINES:
        points = outline(rings[code], count)
        for axis, name in ((0, "Lat"), (1, "Lon")):
            values = ", ".join(f"{p[axis]:.5f}f" for p in points)
            print(f"constexpr float k{code.upper()}{name}[{count}] = {{{values}}};")
    print("} // namespace")
    print()
    print("const std::array<CountryOutline, 13> kCountryOutlines = {{")
    for code, _count in OUTLINES:
        print(f'    {{"{code}", k{code.upper()}Lat, k{code.upper()}Lon}},')
    print("}};")
    print()
    print("} // namespace resbok::device")


if __name__ == "__main__":
    main()
