#!/usr/bin/env python3
"""Figures of the denoising (tulma-png --denoise), made in a scratch folder.

1. The picture against the truth: tulma-synth recordings of 512 lines at 30 dB down to -3 dB,
   seeds 1 to 3, the built-in test card and an Earth-like scene (a smooth field of land, sea
   and cloud with sharp coasts, made here), through tulma-decode --denoise off, auto and strong
   (--rate: the recordings' rate, 11025 or 48000), correlated with the true picture.
2. The time of tulma-png --auto --apt on a 15-minute pass at 10 dB with --denoise off and
   strong: medians of alternating runs, and their difference.
"""
import argparse
import math
import os
import random
import statistics
import subprocess
import sys
import tempfile

from audio_figures import alternating_medians, best_correlation, read_png_grey  # beside this script

SNRS = ["30", "20", "10", "5", "3", "0", "-3"]
SEEDS = ["1", "2", "3"]
MODES = ["off", "auto", "strong"]


def run(command, folder):
    subprocess.run(command, cwd=folder, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   stdin=subprocess.DEVNULL)


def write_earth_scene(path, width=909, height=512):
    """Smooth noise-like fields thresholded into land and sea, with cloud over them: the edges
    of a coast, the gradients of cloud, the flat sea."""
    rng = random.Random(7)
    waves = [(rng.uniform(0.002, 0.03), rng.uniform(0.002, 0.03), rng.uniform(0, 6.3)) for _ in range(12)]
    clouds = [(rng.uniform(0.005, 0.05), rng.uniform(0.005, 0.05), rng.uniform(0, 6.3)) for _ in range(12)]
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            land = sum(math.sin(fx * x + fy * y + p) for fx, fy, p in waves) / len(waves)
            cloud = sum(math.sin(fx * x - fy * y + p) for fx, fy, p in clouds) / len(clouds)
            ground = 120 + 60 * land if land > 0.05 else 40 + 10 * land
            cover = max(0.0, min(1.0, 3 * cloud))
            row.append(int(max(0, min(255, round(ground * (1 - cover) + 235 * cover)))))
        rows.append(bytes(row))
    with open(path, "wb") as out:
        out.write(f"P5\n{width} {height}\n255\n".encode())
        out.write(b"".join(rows))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("bin", help="the folder of the built tools")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--rate", default="11025")
    args = parser.parse_args()
    bin_folder = os.path.abspath(args.bin)
    synth, tulma, png, decode = (os.path.join(bin_folder, name)
                                 for name in ("tulma-synth", "tulma", "tulma-png", "tulma-decode"))

    with tempfile.TemporaryDirectory(prefix="tulma-denoise-") as folder:
        write_earth_scene(os.path.join(folder, "earth.pgm"))
        for scene, extra in (("test card", []), ("Earth-like scene", ["--image-a", "earth.pgm", "--image-b", "earth.pgm"])):
            print(f"The picture against the truth, {scene}: 512 lines at {args.rate} Hz, mean of seeds {', '.join(SEEDS)}")
            print("  SNR dB  " + "  ".join(f"{mode:>7}" for mode in MODES))
            for snr in SNRS:
                means = []
                for mode in MODES:
                    figures = []
                    for seed in SEEDS:
                        run([synth, "--lines", "512", "--rate", args.rate, "--snr", snr, "--seed", seed] + extra + ["r.wav"],
                            folder)
                        try:
                            run([decode, "--denoise", mode, "-o", "r.png", "r.wav"], folder)
                            figures.append(best_correlation(read_png_grey(os.path.join(folder, "r.png")),
                                                            read_png_grey(os.path.join(folder, "r.truth.png"))))
                        except subprocess.CalledProcessError:
                            figures.append(float("nan"))
                    means.append(statistics.mean(figures))
                print(f"  {snr:>6}  " + "  ".join(f"{m:7.4f}" for m in means))

        print("15-minute pass: 1800 lines at 9600 samples a second, 10 dB")
        run([synth, "--lines", "1800", "--snr", "10", "pass.wav"], folder)
        run([tulma, "./pass.wav", "pass.img", "/C+0"], folder)
        commands = {mode: [png, "--auto", "--apt", "--denoise", mode, "pass.img", f"{mode}.png"] for mode in ("off", "strong")}
        medians = alternating_medians(commands, folder, args.runs)
        for mode in commands:
            print(f"  --denoise {mode:<7} median {medians[mode] * 1000:7.1f} ms ({args.runs} runs)")
        print(f"  strong - off: {(medians['strong'] - medians['off']) * 1000:.1f} ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
