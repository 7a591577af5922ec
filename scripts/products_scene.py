#!/usr/bin/env python3
"""A made-up scene for the demo of the picture products: sea, a coast with land and clouds.

Writes two pictures of 909 x LINES: VISIBLE.pgm, the words of a visible channel, and
KELVIN.pgm, the scene temperatures with black for 210 K and white for 310 K (tulma-synth's
--temperature-range 210,310).
"""
import math
import sys

WIDTH = 909
COLDEST, WARMEST = 210.0, 310.0


def smooth(x, y, seed):
    """A smooth pattern between -1 and 1 from a few waves."""
    total = 0.0
    for k in range(1, 5):
        total += math.sin(x * 0.011 * k + seed * 1.7 + y * 0.006 * (5 - k)) * math.cos(y * 0.017 * k - seed) / k
    return total / 2.08


def scene(x, y):
    coast = 420 + 60 * math.sin(y / 25.0) + 30 * math.sin(y / 9.0 + 1)
    land = x < coast
    relief = smooth(x, y, 2.0)
    cover = max(0.0, min(1.0, 1.6 * smooth(x * 1.3, y * 1.1, 5.0) + 0.35 - 0.9 * abs(y - 80) / 80))
    height = 0.5 + 0.5 * smooth(x * 0.7, y * 0.9, 9.0)
    visible = (95 + 25 * relief) if land else 24 + 4 * relief
    ground = (299 + 4 * relief) if land else 289 + relief
    visible = visible * (1 - cover) + (200 + 50 * height) * cover
    kelvin = ground * (1 - cover) + (265 - 45 * height) * cover
    return visible, kelvin


def write_pgm(name, rows):
    with open(name, "wb") as out:
        out.write(b"P5\n%d %d\n255\n" % (WIDTH, len(rows)))
        for row in rows:
            out.write(bytes(max(0, min(255, round(v))) for v in row))


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: products_scene.py LINES VISIBLE.pgm KELVIN.pgm")
    lines = int(sys.argv[1])
    visible_rows, kelvin_rows = [], []
    for y in range(lines):
        visible_row, kelvin_row = [], []
        for x in range(WIDTH):
            visible, kelvin = scene(x, y)
            visible_row.append(visible)
            kelvin_row.append(255 * (kelvin - COLDEST) / (WARMEST - COLDEST))
        visible_rows.append(visible_row)
        kelvin_rows.append(kelvin_row)
    write_pgm(sys.argv[2], visible_rows)
    write_pgm(sys.argv[3], kelvin_rows)


if __name__ == "__main__":
    main()
