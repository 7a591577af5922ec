#!/usr/bin/env python3
"""Figures of the thermal calibration, per satellite (NOAA-15, -18, -19) and channel (3B, 4, 5),
made in a scratch folder with the built tools.

Each recording is tulma-synth's: a ramp of scene temperatures from 230 to 320 K in channel B
(channel A carrying 1 or 2), decoded by tulma-decode --satellite N --product temperature
--temperature-csv. Each word is judged twice: against the truth in kelvin tulma-synth writes,
and against a second model written out here from the KLM User's Guide's equations and figures
(the mean of the four PRTs, the band correction, the line through space and the back scan, the
non-linear correction), applied to the words of the true picture, sharing no code with products/.
The scores are medians of |error| over the words whose truth lies in 230..320 K (260..320 K for
3B, whose 8-bit words cannot tell colder scenes apart).

1. Clean recordings: the temperatures' median |error|, and each frame's black body against the
   guide's black body of the PRT words sent; the black body again, sent at 280 to 315 K.
2. 20 dB with --denoise auto: the temperatures' median |error|, the worst of seeds 1 to 3.
3. 3 dB, 15-minute passes (1800 lines), seeds 1 to 8: each frame's black body, the worst error.
4. The time --denoise auto adds to tulma-decode on a 15-minute pass: medians of alternating runs.
"""
import argparse
import math
import os
import statistics
import subprocess
import sys
import tempfile

from audio_figures import alternating_medians, read_png_grey  # beside this script

SATELLITES = ["15", "18", "19"]
CHANNELS = [("3B", "1,3B", 260.0), ("4", "2,4", 230.0), ("5", "2,5", 230.0)]

# The guide's figures, typed in from its Appendix D (the same as tests/products/guide_model_test.cpp).
PRTS = {
    "15": [(276.60157, 0.051045, 1.36328e-06), (276.62531, 0.050909, 1.47266e-06),
           (276.67413, 0.050907, 1.47656e-06), (276.59258, 0.050966, 1.47656e-06)],
    "18": [(276.601, 0.05090, 1.657e-06), (276.683, 0.05101, 1.482e-06),
           (276.565, 0.05117, 1.313e-06), (276.615, 0.05103, 1.484e-06)],
    "19": [(276.6067, 0.051111, 1.405783e-06), (276.6119, 0.051090, 1.496037e-06),
           (276.6311, 0.051033, 1.496990e-06), (276.6268, 0.051058, 1.493110e-06)],
}
# nu, A, B, Ns, b0, b1, b2
BANDS = {
    ("15", "3B"): (2695.9743, 1.621256, 0.998015, 0, 0, 0, 0),
    ("15", "4"): (925.4075, 0.337810, 0.998719, -4.50, 4.76, -0.0932, 0.0004524),
    ("15", "5"): (839.8979, 0.304558, 0.999024, -3.61, 3.83, -0.0659, 0.0002811),
    ("18", "3B"): (2659.7952, 1.698704, 0.996960, 0, 0, 0, 0),
    ("18", "4"): (928.1460, 0.436645, 0.998607, -5.53, 5.82, -0.11069, 0.00052337),
    ("18", "5"): (833.2532, 0.253179, 0.999057, -2.22, 2.67, -0.04360, 0.00017715),
    ("19", "3B"): (2670.0, 1.67396, 0.997364, 0, 0, 0, 0),
    ("19", "4"): (928.9, 0.53959, 0.998534, -5.49, 5.70, -0.11187, 0.00054668),
    ("19", "5"): (831.9, 0.36064, 0.998913, -3.39, 3.58, -0.05991, 0.00024985),
}
C1, C2 = 1.1910427e-5, 1.4387752

# Where channel B's words lie in a 2080-word line, and the lines of a 128-line frame's wedges.
SPACE_B, IMAGE_B, TELEMETRY_B = 1040 + 39, 1040 + 39 + 47, 1040 + 39 + 47 + 909
IMAGE_WORDS = 909


def wedge_word(truth_rows, frame, wedge):
    """The word of wedge 1..16 of channel B in a frame of the true picture."""
    return truth_rows[frame * 128 + (wedge - 1) * 8 + 4][TELEMETRY_B + 20]


def guide_blackbody(satellite, prt_words):
    return sum(d0 + d1 * 4 * w + d2 * (4 * w) ** 2 for (d0, d1, d2), w in zip(PRTS[satellite], prt_words)) / 4


def guide_temperature(satellite, sensor, blackbody, space_count, backscan_count, count):
    nu, a, b, ns, b0, b1, b2 = BANDS[(satellite, sensor)]
    nbb = C1 * nu ** 3 / (math.exp(C2 * nu / (a + b * blackbody)) - 1)
    linear = ns + (nbb - ns) * (space_count - count) / (space_count - backscan_count)
    radiance = linear + b0 + b1 * linear + b2 * linear * linear
    if radiance <= 0:
        return math.nan
    return (C2 * nu / math.log(1 + C1 * nu ** 3 / radiance) - a) / b


def run(command, folder):
    return subprocess.run(command, cwd=folder, check=True, capture_output=True, text=True,
                          stdin=subprocess.DEVNULL).stdout


def read_csv(path):
    with open(path) as rows:
        return [[float(f) if f else math.nan for f in line.rstrip("\n").split(",")] for line in rows]


def black_bodies(report):
    """Each frame's black body in tulma-decode's --telemetry report."""
    return [float(line.split()[2]) for line in report.splitlines() if line.strip().startswith("black body:")]


def write_ramp(path):
    with open(path, "wb") as out:
        out.write(b"P5\n909 8\n255\n" + bytes(round(255 * x / 908) for _ in range(8) for x in range(909)))


def score(folder, satellite, sensor, coldest):
    """Median |error| of tulma-decode's temperatures against the synthesizer's truth and the guide's
    model, the best of the lines laid 0 to 2 apart; and the largest gap between the two truths."""
    got = read_csv(os.path.join(folder, "k.csv"))
    sent = read_csv(os.path.join(folder, "r.truth-kelvin.csv"))
    _, _, truth_rows = read_png_grey(os.path.join(folder, "r.truth.png"))
    model = []
    frames = len(truth_rows) // 128
    for y, row in enumerate(truth_rows):
        frame = min(y // 128, frames - 1)
        blackbody = guide_blackbody(satellite, [wedge_word(truth_rows, frame, w) for w in (10, 11, 12, 13)])
        space, backscan = 4 * truth_rows[frame * 128 + 8][SPACE_B + 20], 4 * wedge_word(truth_rows, frame, 15)
        model.append([guide_temperature(satellite, sensor, blackbody, space, backscan, 4 * w)
                      for w in row[IMAGE_B:IMAGE_B + IMAGE_WORDS]])
    gap = max(abs(m - s) for mr, sr in zip(model, sent) for m, s in zip(mr, sr) if not math.isnan(s))
    best = (math.inf, math.inf)
    for offset in range(3):
        by_truth, by_model = [], []
        for y in range(min(len(got), len(sent) - offset)):
            for x in range(5, IMAGE_WORDS - 5):
                t, m, g = sent[y + offset][x], model[y + offset][x], got[y][x]
                if math.isnan(g) or not (coldest <= t <= 320):
                    continue
                by_truth.append(abs(g - t))
                by_model.append(abs(g - m))
        if by_truth and statistics.median(by_truth) < best[0]:
            best = (statistics.median(by_truth), statistics.median(by_model))
    return best, gap


def calibrated(folder, bin_folder, rate, satellite, pair, snr=None, seed="1", denoise=None):
    synth = [os.path.join(bin_folder, "tulma-synth"), "--rate", rate, "--satellite", satellite, "--channels", pair,
             "--lines", "256", "--seed", seed, "--temperature-b", "ramp.pgm", "--temperature-range", "230,320"]
    if snr:
        synth += ["--snr", snr]
    run(synth + ["r.wav"], folder)
    decode = [os.path.join(bin_folder, "tulma-decode"), "--telemetry", "--satellite", satellite,
              "--product", "temperature", "--temperature-csv", "k.csv", "-o", "r.png"]
    if denoise:
        decode += ["--denoise", denoise]
    return run(decode + ["r.wav"], folder)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("bin", help="the folder of the built tools")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--rate", default="9600", help="the rate of the recordings of parts 1 and 2")
    parser.add_argument("--skip-weak", action="store_true", help="leave out part 3")
    parser.add_argument("--skip-speed", action="store_true", help="leave out part 4")
    args = parser.parse_args()
    bin_folder = os.path.abspath(args.bin)
    synth, decode = (os.path.join(bin_folder, name) for name in ("tulma-synth", "tulma-decode"))

    with tempfile.TemporaryDirectory(prefix="tulma-calibration-") as folder:
        write_ramp(os.path.join(folder, "ramp.pgm"))
        print(f"Recordings of 256 lines at {args.rate} Hz. Temperatures' median |error| in K, by the "
              "synthesizer's truth / by the guide's model; black body's worst frame error in K (frames)")
        print(f"  {'':<28}" + "".join(f"{'NOAA-' + s:>16}" for s in SATELLITES))
        gaps = []
        for sensor, pair, coldest in CHANNELS:
            clean, blackbody, noisy = [], [], []
            for satellite in SATELLITES:
                report = calibrated(folder, bin_folder, args.rate, satellite, pair)
                (by_truth, by_model), gap = score(folder, satellite, sensor, coldest)
                gaps.append(gap)
                clean.append(f"{by_truth:.3f}/{by_model:.3f}")
                _, _, truth_rows = read_png_grey(os.path.join(folder, "r.truth.png"))
                sent = [guide_blackbody(satellite, [wedge_word(truth_rows, f, w) for w in (10, 11, 12, 13)])
                        for f in range(len(truth_rows) // 128)]
                told = black_bodies(report)
                blackbody.append(f"{max(abs(k - s) for k, s in zip(told, sent)):.3f} ({len(told)})"
                                 if len(told) == len(sent) else f"{len(told)} of {len(sent)} frames")
                worst = (0.0, 0.0)
                for seed in ("1", "2", "3"):
                    calibrated(folder, bin_folder, args.rate, satellite, pair, "20", seed, "auto")
                    (by_truth, by_model), _ = score(folder, satellite, sensor, coldest)
                    worst = (max(worst[0], by_truth), max(worst[1], by_model))
                noisy.append(f"{worst[0]:.3f}/{worst[1]:.3f}")
            print(f"  {sensor + ' clean':<28}" + "".join(f"{c:>16}" for c in clean))
            print(f"  {sensor + ' black body, clean':<28}" + "".join(f"{c:>16}" for c in blackbody))
            print(f"  {sensor + ' 20 dB --denoise auto':<28}" + "".join(f"{c:>16}" for c in noisy))
        print(f"  the two truths differ by at most {max(gaps):.4f} K")
        print(f"Black body of clean recordings at {args.rate} Hz sent at 280 to 315 K (--blackbody), "
              "channels 2,4, 128 lines: its error against the guide's of the PRT words sent, in K")
        for satellite in SATELLITES:
            errors = []
            for kelvin in range(280, 316, 5):
                run([synth, "--rate", args.rate, "--blackbody", str(kelvin), "--satellite", satellite,
                     "--lines", "128", "b.wav"], folder)
                report = run([decode, "--telemetry", "--satellite", satellite, "-o", "b.png", "b.wav"], folder)
                _, _, truth_rows = read_png_grey(os.path.join(folder, "b.truth.png"))
                sent = guide_blackbody(satellite, [wedge_word(truth_rows, 0, w) for w in (10, 11, 12, 13)])
                errors.append(black_bodies(report)[0] - sent)
            print(f"  NOAA-{satellite}: " + " ".join(f"{e:+.2f}" for e in errors) +
                  f", worst {max(map(abs, errors)):.2f} K")

        if not args.skip_weak:
            print("Black body at 3 dB, 1800 lines, channels 2,4: worst frame error in K, seeds 1 to 8")
            for satellite in SATELLITES:
                worst, medians, frames = [], [], 0
                for seed in range(1, 9):
                    run([synth, "--snr", "3", "--lines", "1800", "--seed", str(seed), "--satellite", satellite,
                         "p.wav"], folder)
                    report = run([decode, "--telemetry", "--satellite", satellite, "-o", "p.png", "p.wav"], folder)
                    _, _, truth_rows = read_png_grey(os.path.join(folder, "p.truth.png"))
                    sent = guide_blackbody(satellite, [wedge_word(truth_rows, 0, w) for w in (10, 11, 12, 13)])
                    errors = [abs(k - sent) for k in black_bodies(report)]
                    frames += len(errors)
                    worst.append(max(errors))
                    medians.append(statistics.median(errors))
                print(f"  NOAA-{satellite}: worst {max(worst):.3f} K (by seed " +
                      " ".join(f"{w:.2f}" for w in worst) +
                      f"), median of the medians {statistics.median(medians):.3f} K, {frames} frames")

        if not args.skip_speed:
            print("--denoise auto on a 15-minute pass (1800 lines at 9600 samples a second), "
                  f"tulma-decode, medians of {args.runs} alternating runs")
            for snr in ("10", "3"):
                run([synth, "--lines", "1800", "--snr", snr, "pass.wav"], folder)
                commands = {mode: [decode, "--denoise", mode, "-o", f"{mode}.png", "pass.wav"]
                            for mode in ("off", "auto")}
                medians = alternating_medians(commands, folder, args.runs)
                print(f"  {snr} dB: off {medians['off'] * 1000:.1f} ms, auto {medians['auto'] * 1000:.1f} ms, "
                      f"auto - off {(medians['auto'] - medians['off']) * 1000:.1f} ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
