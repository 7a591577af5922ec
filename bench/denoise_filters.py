#!/usr/bin/python3
"""Which denoising of the word grid: figures of three filters against tulma-decode's own, made
in a scratch folder (needs numpy: run it with the python3 that imports it, /usr/bin/python3 on
Debian).

tulma-synth recordings of 512 lines at 11025 Hz, 30 dB down to -3 dB, seeds 1 to 3, the test
card and the Earth-like scene of denoise_figures.py, decoded by tulma-decode --denoise off and
--denoise auto. The picture made with --denoise off is then filtered here, each channel's
picture words alone, by
  - the adaptive Wiener filter (5 x 5 and 7 x 7 words, the noise's variance taken 1.5 times),
    a second, plain implementation of what tulma does;
  - non-local means (patches of 5 x 5 words, a search of 11 x 11, h 0.7 and 1.0 of the noise);
  - wavelet shrinkage (an undecimated B3-spline wavelet of four scales, soft thresholds of 2
    and 3 times each scale's noise),
all given the same noise: the spread of the words about their best straight fit to the true
picture, so that no filter loses by a worse noise measure. Each picture is correlated with the
truth (mean over the seeds). Then the time of each filter here on the word grid of a 15-minute
pass (1800 lines), against the Wiener filter's: numpy, not tulma, so only the ratio counts.
"""
import argparse
import os
import statistics
import sys
import tempfile
import time
import zlib

import numpy as np

from denoise_figures import run, write_earth_scene  # beside this script

SNRS = ["30", "20", "10", "5", "3", "0", "-3"]
SEEDS = ["1", "2", "3"]
# Each channel's picture words within the 2080-word line.
PICTURES = [(86, 86 + 909), (1040 + 86, 1040 + 86 + 909)]


def read_png(path):
    """An 8-bit greyscale PNG as tulma writes it, as an array of lines."""
    data, pos, idat = open(path, "rb").read(), 8, b""
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height = int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big")
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = np.frombuffer(zlib.decompress(idat), np.uint8).reshape(height, width + 1).astype(np.int64)
    out, previous = np.zeros((height, width), np.int64), np.zeros(width, np.int64)
    for y in range(height):
        kind, row = raw[y, 0], raw[y, 1:].copy()
        if kind == 1:
            row = np.cumsum(row) & 255
        elif kind == 2:
            row = (row + previous) & 255
        elif kind in (3, 4):
            for x in range(width):
                left = row[x - 1] if x else 0
                up, corner = previous[x], previous[x - 1] if x else 0
                if kind == 3:
                    row[x] = (row[x] + (left + up) // 2) & 255
                else:
                    p = left + up - corner
                    pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                    row[x] = (row[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        out[y], previous = row, row
    return out


def best_correlation(picture, truth):
    best = -2.0
    for line in range(3):  # which true line the first whole line is
        h = min(picture.shape[0], truth.shape[0] - line)
        a, t = picture[:h].astype(float).ravel(), truth[line:line + h].astype(float).ravel()
        if a.std() > 0:
            best = max(best, float(np.corrcoef(a, t)[0, 1]))
    return best


def noise_by_truth(picture, truth):
    best = None
    for line in range(3):
        h = min(picture.shape[0], truth.shape[0] - line)
        x = np.concatenate([picture[:h, a:b].ravel() for a, b in PICTURES]).astype(float)
        t = np.concatenate([truth[line:line + h, a:b].ravel() for a, b in PICTURES]).astype(float)
        fit = np.vstack([t, np.ones_like(t)]).T
        spread = float(np.std(x - fit @ np.linalg.lstsq(fit, x, rcond=None)[0]))
        best = spread if best is None else min(best, spread)
    return best


def box(x, radius):
    """The mean over (2 radius + 1) words square, the window cut at the edges."""
    def along(a, axis):
        n = a.shape[axis]
        c = np.cumsum(np.pad(a, [(1, 0) if d == axis else (0, 0) for d in range(2)]), axis=axis)
        hi = np.minimum(np.arange(n) + radius + 1, n)
        lo = np.maximum(np.arange(n) - radius, 0)
        take = lambda i: np.take(c, i, axis=axis)
        count = (hi - lo).reshape([-1 if d == axis else 1 for d in range(2)])
        return (take(hi) - take(lo)) / count
    return along(along(x, 0), 1)


def wiener(x, sigma, radius, factor=1.5):
    mean = box(x, radius)
    variance = np.maximum(box(x * x, radius) - mean * mean, 0)
    noise = factor * sigma * sigma
    keep = np.where(variance > noise, (variance - noise) / np.maximum(variance, 1e-12), 0.0)
    return mean + keep * (x - mean)


def non_local_means(x, sigma, h, patch=2, search=5):
    padded = np.pad(x, search, mode="reflect")
    height, width = x.shape
    total, weights = np.zeros_like(x), np.zeros_like(x)
    for dy in range(-search, search + 1):
        for dx in range(-search, search + 1):
            shifted = padded[search + dy:search + dy + height, search + dx:search + dx + width]
            distance = box((x - shifted) ** 2, patch)
            weight = np.exp(-np.maximum(distance - 2 * sigma * sigma, 0) / (h * h))
            total += weight * shifted
            weights += weight
    return total / weights


def starlet(x, sigma, k, scales=4):
    taps = np.array([1, 4, 6, 4, 1]) / 16.0
    # The spread of white noise of spread 1 in each scale of this wavelet.
    scale_noise = [0.890, 0.201, 0.086, 0.041]
    smooth, out = x.copy(), np.zeros_like(x)
    for j in range(scales):
        step = 2 ** j
        blurred = smooth
        for axis in (0, 1):
            padded = np.pad(blurred, [(2 * step, 2 * step) if d == axis else (0, 0) for d in range(2)], mode="reflect")
            n = blurred.shape[axis]
            blurred = sum(t * np.take(padded, np.arange(n) + i * step, axis=axis) for i, t in enumerate(taps))
        detail = smooth - blurred
        threshold = k * sigma * scale_noise[j]
        out += np.sign(detail) * np.maximum(np.abs(detail) - threshold, 0)
        smooth = blurred
    return out + smooth


FILTERS = {
    "Wiener 5": lambda x, s: wiener(x, s, 2),
    "Wiener 7": lambda x, s: wiener(x, s, 3),
    "NLM h0.7": lambda x, s: non_local_means(x, s, 0.7 * s + 1e-3),
    "NLM h1.0": lambda x, s: non_local_means(x, s, 1.0 * s + 1e-3),
    "wavelet 2": lambda x, s: starlet(x, s, 2.0),
    "wavelet 3": lambda x, s: starlet(x, s, 3.0),
}


def filtered(picture, f, sigma):
    out = picture.astype(float).copy()
    for a, b in PICTURES:
        out[:, a:b] = f(out[:, a:b], sigma)
    return np.clip(np.rint(out), 0, 255)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("bin", help="the folder of the built tools")
    args = parser.parse_args()
    synth, decode = (os.path.join(os.path.abspath(args.bin), name) for name in ("tulma-synth", "tulma-decode"))
    names = ["off", "tulma auto"] + list(FILTERS)
    with tempfile.TemporaryDirectory(prefix="tulma-filters-") as folder:
        write_earth_scene(os.path.join(folder, "earth.pgm"))
        for scene, extra in (("test card", []), ("Earth-like scene", ["--image-a", "earth.pgm", "--image-b", "earth.pgm"])):
            print(f"The picture against the truth, {scene}: 512 lines at 11025 Hz, mean of seeds {', '.join(SEEDS)}")
            print("  SNR dB " + "".join(f"{name:>11}" for name in names))
            for snr in SNRS:
                scores = {name: [] for name in names}
                for seed in SEEDS:
                    run([synth, "--lines", "512", "--rate", "11025", "--snr", snr, "--seed", seed] + extra + ["r.wav"], folder)
                    run([decode, "--denoise", "off", "-o", "off.png", "r.wav"], folder)
                    run([decode, "--denoise", "auto", "-o", "auto.png", "r.wav"], folder)
                    truth, off = read_png(os.path.join(folder, "r.truth.png")), read_png(os.path.join(folder, "off.png"))
                    scores["off"].append(best_correlation(off, truth))
                    scores["tulma auto"].append(best_correlation(read_png(os.path.join(folder, "auto.png")), truth))
                    sigma = noise_by_truth(off, truth)
                    for name, f in FILTERS.items():
                        scores[name].append(best_correlation(filtered(off, f, sigma), truth))
                print(f"  {snr:>6} " + "".join(f"{statistics.mean(scores[n]):11.4f}" for n in names))

        print("Time on the word grid of a 15-minute pass (1800 lines, both channels), here in numpy:")
        grid = np.random.default_rng(1).normal(128, 20, (1800, 2 * 909))
        times = {}
        for name, f in FILTERS.items():
            rounds = []
            for _ in range(3):  # the least of three: the first also warms numpy up
                start = time.perf_counter()
                f(grid, 20.0)
                rounds.append(time.perf_counter() - start)
            times[name] = min(rounds)
        for name, seconds in times.items():
            print(f"  {name:<10} {seconds * 1000:8.0f} ms, {seconds / times['Wiener 5']:6.1f} x Wiener 5")
    return 0


if __name__ == "__main__":
    sys.exit(main())
