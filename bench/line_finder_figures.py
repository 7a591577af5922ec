#!/usr/bin/env python3
"""Figures of the line finder (tulma-png --auto), all made in one run in a scratch folder.

1. A 15-minute pass at 9600 samples a second (tulma-synth, 1800 lines, 20 dB), demodulated by
   tulma with /C+0: medians of alternating runs of
       tulma ./pass.wav out.img /C+0
       tulma-png --auto --apt --normalize --tulma "pass.wav /C+0" pass.img pass.png
   (and of a second tulma-png given with --baseline, such as an earlier build), their ratio to
   tulma, and each one's peak memory through GNU time.
2. A 2-hour stream (14400 lines, 69 M pixels): tulma-png's median time and peak memory.
3. The picture against the truth: tulma-synth recordings of 512 lines at 30 dB down to -3 dB,
   seeds 1 to 5, through tulma (/C+0) and tulma-png --auto --apt, correlated with the true
   picture (its first line laid on the best of the true picture's first three).
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

from audio_figures import alternating_medians, best_correlation, read_png_grey  # beside this script
from whole_process import peak_memory_kib

SNRS = ["30", "20", "10", "5", "0", "-3"]
SEEDS = ["1", "2", "3", "4", "5"]


def run(command, folder):
    subprocess.run(command, cwd=folder, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   stdin=subprocess.DEVNULL)


def mib(kib):
    return "not measured (GNU time is missing)" if kib is None else f"{kib / 1024:.1f} MiB"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("bin", help="the folder of the built tools")
    parser.add_argument("--baseline", help="another tulma-png to time beside this one")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--skip-pictures", action="store_true", help="leave out the correlation table")
    args = parser.parse_args()
    bin_folder = os.path.abspath(args.bin)
    synth, tulma, png = (os.path.join(bin_folder, name) for name in ("tulma-synth", "tulma", "tulma-png"))

    with tempfile.TemporaryDirectory(prefix="tulma-lines-") as folder:
        print("15-minute pass: 1800 lines at 9600 samples a second, 20 dB, tulma /C+0")
        run([synth, "--lines", "1800", "--snr", "20", "pass.wav"], folder)
        run([tulma, "./pass.wav", "pass.img", "/C+0"], folder)
        finder = ["--auto", "--apt", "--normalize", "--tulma", "pass.wav /C+0", "pass.img"]
        commands = {"tulma": [tulma, "./pass.wav", "out.img", "/C+0"], "tulma-png": [png] + finder + ["pass.png"]}
        if args.baseline:
            commands["baseline"] = [os.path.abspath(args.baseline)] + finder + ["baseline.png"]
        medians = alternating_medians(commands, folder, args.runs)
        for name, command in commands.items():
            print(f"  {name:<10} median {medians[name] * 1000:7.1f} ms, peak memory "
                  f"{mib(peak_memory_kib(command, folder))}  ({args.runs} runs)")
        for name in commands:
            if name != "tulma":
                print(f"  {name} / tulma: {medians[name] / medians['tulma']:.2f}")

        print("2-hour stream: 14400 lines")
        run([synth, "--lines", "14400", "--snr", "20", "long.bin", "--truth", "long.truth.png"], folder)
        run([tulma, "./long.bin", "long.img", "/C+0"], folder)
        os.remove(os.path.join(folder, "long.bin"))
        long_run = [png, "--auto", "--apt", "--normalize", "--tulma", "long.bin /C+0", "long.img", "long.png"]
        long_medians = alternating_medians({"long": long_run}, folder, 3)
        pixels = os.path.getsize(os.path.join(folder, "long.img"))
        print(f"  tulma-png median {long_medians['long'] * 1000:.1f} ms for {pixels / 1e6:.1f} M pixels, "
              f"peak memory {mib(peak_memory_kib(long_run, folder))}")

        if args.skip_pictures:
            return 0
        print("The picture against the truth: 512 lines, tulma /C+0, tulma-png --auto --apt")
        print("  SNR dB  " + "  ".join(f"seed {seed}" for seed in SEEDS) + "    mean")
        for snr in SNRS:
            figures = []
            for seed in SEEDS:
                run([synth, "--lines", "512", "--snr", snr, "--seed", seed, "r.wav"], folder)
                run([tulma, "./r.wav", "r.img", "/C+0"], folder)
                try:
                    run([png, "--auto", "--apt", "r.img", "r.png"], folder)
                    figures.append(best_correlation(read_png_grey(os.path.join(folder, "r.png")),
                                                    read_png_grey(os.path.join(folder, "r.truth.png"))))
                except subprocess.CalledProcessError:
                    figures.append(float("nan"))
            print(f"  {snr:>6}  " + "  ".join(f"{f:6.4f}" for f in figures) + f"  {statistics.mean(figures):6.4f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
