"""A second model of a projected pass, sharing no code with tulma: the projections' formulas
written out (Snyder's, for WGS 84), the map read back by GDAL, and tulma-synth's truth (its
picture as sent and where its control words lie) held against it.

  map_truth.py correlation MAP TRUTH TRUTH-GEO.csv EPSG
      the grey map's words against the true picture's (TRUTH.png), or a map of kelvin against
      the scene's (TRUTH-KELVIN.csv), at each control point the map sees: prints "correlation
      R over N points, 99th percentile of the difference D"
  map_truth.py coast MAP.png TRUTH.png TRUTH-GEO.csv EPSG
      where the truth's coast crosses between two lines, against the coastline drawn (yellow):
      prints "coast crossings N, within a cell of the drawn coast M"
  map_truth.py nadir PASSES.tif EPSG TRUTH-GEO.csv...   (- for a pass left out)
      the composite's pass of each cell against the passes' truths: where two passes' control
      words fall in one cell that is the composite's pass's, the one nearer its scan's middle
      (word 454) by more than 16 words should be it: prints "shared cells N, the nearer
      pass's M"
  map_truth.py corners MAP EPSG LAT0,LON0,LAT1,LON1
      the area's extent in the projection against the map's as GDAL reads it: prints the
      largest distance of an edge from the area's, in cells
"""
import csv
import math
import sys

import numpy as np
from osgeo import gdal

A = 6378137.0
F = 1.0 / 298.257223563
E = math.sqrt(F * (2.0 - F))
CHANNEL_A_IMAGE = 39 + 47  # sync and space words before channel A's picture


def project(epsg, lat, lon):
    phi = np.radians(np.asarray(lat, dtype=float))
    lam = np.radians(np.asarray(lon, dtype=float))
    if epsg == 4087:
        return A * lam, A * phi
    if epsg == 3395:
        s = E * np.sin(phi)
        return A * lam, A * np.log(np.tan(math.pi / 4 + phi / 2) * ((1 - s) / (1 + s)) ** (E / 2))
    if epsg in (3995, 3031):
        south = epsg == 3031
        if south:
            phi, lam = -phi, -lam
        phic = math.radians(71.0)

        def t_of(p):
            s = E * np.sin(p)
            return np.tan(math.pi / 4 - p / 2) / ((1 - s) / (1 + s)) ** (E / 2)

        mc = math.cos(phic) / math.sqrt(1 - (E * math.sin(phic)) ** 2)
        rho = A * mc * t_of(phi) / t_of(phic)
        x, y = rho * np.sin(lam), -rho * np.cos(lam)
        return (-x, -y) if south else (x, y)
    raise SystemExit("no formula for EPSG:%d" % epsg)


def truth(picture, points):
    """The truth's value at each control point: channel A's word of the true picture, or the
    scene's kelvin where `picture` is tulma-synth's table of them (a line of 909 a line)."""
    if picture.endswith(".csv"):
        words = np.array([[float(v) for v in row.split(",")] for row in open(picture)
                          if row.strip()])
        first = 0
    else:
        words = gdal.Open(picture).ReadAsArray().astype(float)
        first = CHANNEL_A_IMAGE
    rows = list(csv.DictReader(open(points)))
    line = np.array([int(r["line"]) for r in rows])
    word = np.array([int(r["word"]) for r in rows])
    lat = np.array([float(r["latitude"]) for r in rows])
    lon = np.array([float(r["longitude"]) for r in rows])
    kept = line < words.shape[0]
    return words[line[kept], first + word[kept]], lat[kept], lon[kept]


def cells(dataset, epsg, lat, lon):
    x, y = project(epsg, lat, lon)
    gt = dataset.GetGeoTransform()
    return (x - gt[0]) / gt[1] - 0.5, (y - gt[3]) / gt[5] - 0.5


def correlation(map_file, picture, points, epsg):
    dataset = gdal.Open(map_file)
    bands = dataset.ReadAsArray().astype(float)
    if bands.ndim == 2:  # values, and a value for none
        nodata = dataset.GetRasterBand(1).GetNoDataValue()
        grey, alpha = bands, np.where(bands == nodata, 0, 255)
    else:
        grey, alpha = bands[0], bands[-1]
    values, lat, lon = truth(picture, points)
    cx, cy = cells(dataset, epsg, lat, lon)
    x0, y0 = np.floor(cx).astype(int), np.floor(cy).astype(int)
    h, w = grey.shape
    inside = (x0 >= 0) & (y0 >= 0) & (x0 + 1 < w) & (y0 + 1 < h)
    x0, y0, cx, cy, values = x0[inside], y0[inside], cx[inside], cy[inside], values[inside]
    seen = (alpha[y0, x0] == 255) & (alpha[y0, x0 + 1] == 255) & (alpha[y0 + 1, x0] == 255) & (
        alpha[y0 + 1, x0 + 1] == 255)
    x0, y0, cx, cy, values = x0[seen], y0[seen], cx[seen], cy[seen], values[seen]
    u, v = cx - x0, cy - y0
    mapped = (grey[y0, x0] * (1 - u) * (1 - v) + grey[y0, x0 + 1] * u * (1 - v) +
              grey[y0 + 1, x0] * (1 - u) * v + grey[y0 + 1, x0 + 1] * u * v)
    r = np.corrcoef(mapped, values)[0, 1] if len(values) > 1 else float("nan")
    off = np.percentile(np.abs(mapped - values), 99) if len(values) else float("nan")
    print("correlation %.4f over %d points, 99th percentile of the difference %.3f" %
          (r, len(values), off))


def coast(map_file, picture, points, epsg):
    dataset = gdal.Open(map_file)
    rgba = dataset.ReadAsArray()
    values, lat, lon = truth(picture, points)
    rows = list(csv.DictReader(open(points)))
    line = np.array([int(r["line"]) for r in rows])
    word = np.array([int(r["word"]) for r in rows])
    # The truth's sea is dark and its land mid-grey; clouds over either are left out.
    sea = values <= 30
    land = (values >= 75) & (values <= 100)
    # Where the truth's coast crosses between a word and the same word of the next line, 1 km
    # on: half way between them.
    index = {(l, w): i for i, (l, w) in enumerate(zip(line, word))}
    crossings = []
    for i, (l, w) in enumerate(zip(line, word)):
        j = index.get((l + 1, w))
        if j is not None and ((sea[i] and land[j]) or (land[i] and sea[j])):
            crossings.append((i, j))
    if not crossings:
        print("coast crossings 0")
        return
    first = np.array([i for i, _ in crossings])
    second = np.array([j for _, j in crossings])
    cx, cy = cells(dataset, epsg, (lat[first] + lat[second]) / 2, (lon[first] + lon[second]) / 2)
    drawn = (rgba[0] == 255) & (rgba[1] == 255) & (rgba[2] == 0) & (rgba[3] == 255)
    h, w = drawn.shape
    # Crossings beyond the map's edges (a map of an area the pass goes past) are none of its.
    x, y = np.rint(cx).astype(int), np.rint(cy).astype(int)
    on = (x >= 0) & (x < w) & (y >= 0) & (y < h)
    crossings = [c for c, keep in zip(crossings, on) if keep]
    within = 0
    for x, y in zip(x[on], y[on]):
        box = drawn[max(0, y - 1):min(h, y + 2), max(0, x - 1):min(w, x + 2)]
        within += 1 if box.any() else 0
    print("coast crossings %d, within a cell of the drawn coast %d" % (len(crossings), within))


def nadir(passes_file, epsg, truths):
    dataset = gdal.Open(passes_file)
    numbers = dataset.ReadAsArray()
    h, w = numbers.shape
    best = {}  # cell: [(distance from the middle, pass number)]
    for number, points in enumerate(truths, start=1):
        if points == "-":  # a pass that was left out
            continue
        rows = list(csv.DictReader(open(points)))
        word = np.array([int(r["word"]) for r in rows])
        lat = np.array([float(r["latitude"]) for r in rows])
        lon = np.array([float(r["longitude"]) for r in rows])
        cx, cy = cells(dataset, epsg, lat, lon)
        for x, y, off in zip(np.rint(cx).astype(int), np.rint(cy).astype(int), np.abs(word - 454)):
            if 0 <= x < w and 0 <= y < h:
                seen = best.setdefault((x, y), {})
                seen[number] = min(seen.get(number, 999), off)
    # A pass may see a cell where none of its control words falls: only cells where the pass
    # chosen has one are judged.
    shared = nearer = 0
    for (x, y), seen in best.items():
        chosen = int(numbers[y, x])
        if len(seen) < 2 or chosen not in seen:
            continue
        ranked = sorted((off, number) for number, off in seen.items())
        if ranked[1][0] - ranked[0][0] <= 16:
            continue
        shared += 1
        nearer += 1 if chosen == ranked[0][1] else 0
    print("shared cells %d, the nearer pass's %d" % (shared, nearer))


def corners(map_file, epsg, area):
    south, west, north, east = [float(v) for v in area.split(",")]
    lats = np.concatenate([np.full(257, south), np.full(257, north), np.linspace(south, north, 257),
                           np.linspace(south, north, 257)])
    lons = np.concatenate([np.linspace(west, east, 257), np.linspace(west, east, 257),
                           np.full(257, west), np.full(257, east)])
    x, y = project(epsg, lats, lons)
    dataset = gdal.Open(map_file)
    gt = dataset.GetGeoTransform()
    left, top = gt[0], gt[3]
    right, bottom = left + gt[1] * dataset.RasterXSize, top + gt[5] * dataset.RasterYSize
    worst = max(abs(left - x.min()), abs(right - x.max()), abs(top - y.max()),
                abs(bottom - y.min())) / gt[1]
    print("edges within %.3f cells" % worst)


if __name__ == "__main__":
    what = sys.argv[1]
    if what == "correlation":
        correlation(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]))
    elif what == "coast":
        coast(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]))
    elif what == "nadir":
        nadir(sys.argv[2], int(sys.argv[3]), sys.argv[4:])
    elif what == "corners":
        corners(sys.argv[2], int(sys.argv[3]), sys.argv[4])
    else:
        raise SystemExit(__doc__)
