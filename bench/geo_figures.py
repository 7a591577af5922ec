#!/usr/bin/env python3
"""What locating a pass and drawing its map add to tulma-decode, whole processes in one run.

A 15-minute pass over the Earth made by tulma-synth (NOAA-19 from the elements of
tests/geo/weather.tle, 11025 Hz, 16-bit by SoX), named as SDR# names it so that the satellite and
the time come from the name; medians of alternating runs of
    tulma-decode -q -o plain.png PASS.wav
    tulma-decode -q --tle weather.tle -o located.png PASS.wav          (turned, markers checked)
    tulma-decode -q --tle weather.tle --map -o map.png PASS.wav        (and the map, in RGB)
    tulma-decode -q --tle weather.tle --map --geolocation points.csv -o map.png PASS.wav
and what each adds to the first; then the peak memory (GNU time) of the first and the third and
what the map adds. The goal: at most 50 ms and 16 MiB for geolocation and the map.
"""
import argparse
import os
import shutil
import subprocess
import tempfile

from whole_process import median_times, peak_memory_kib  # beside this script

RECORDING = "SDRSharp_20210312_102000Z_137100000Hz_AF.wav"


def run(command, folder):
    subprocess.run(command, cwd=folder, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   stdin=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("bin", help="the folder of the built tools")
    parser.add_argument("--minutes", type=float, default=15.0)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--warmups", type=int, default=1)
    args = parser.parse_args()
    binaries = os.path.abspath(args.bin)
    decode, synth = os.path.join(binaries, "tulma-decode"), os.path.join(binaries, "tulma-synth")
    elements = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "geo", "weather.tle")
    if not shutil.which("sox"):
        print("geo figures: sox is missing (Debian's package sox)")
        return 1
    with tempfile.TemporaryDirectory(prefix="tulma-geo-bench-") as folder:
        lines = int(args.minutes * 120)
        run([synth, "--tle", elements, "--start", "2021-03-12T10:20:00Z", "--satellite", "19", "--lines", str(lines),
             "--rate", "11025", "--snr", "25", "pass-8.wav"], folder)
        run(["sox", "pass-8.wav", "-b", "16", "-e", "signed-integer", RECORDING], folder)
        print(f"a {args.minutes:g}-minute pass at 11025 Hz, 16-bit; {args.runs} alternating runs after "
              f"{args.warmups} warm-up")
        plain = [decode, "-q", "-o", "plain.png", RECORDING]
        mapped = [decode, "-q", "--tle", elements, "--map", "-o", "map.png", RECORDING]
        medians = median_times([
            ("plain", plain, None, None),
            ("located (--tle)", [decode, "-q", "--tle", elements, "-o", "located.png", RECORDING], None, None),
            ("--map", mapped, None, None),
            ("--map --geolocation", mapped[:-1] + ["--geolocation", "points.csv", RECORDING], None, None),
        ], folder, args.runs, args.warmups)
        for name in ("located (--tle)", "--map", "--map --geolocation"):
            print(f"{name}: adds {(medians[name] - medians['plain']) * 1000:.1f} ms")
        before = peak_memory_kib(plain, folder)
        after = peak_memory_kib(mapped, folder)
        if before is None or after is None:
            print("peak memory: not measured (GNU time, Debian's package time, is missing)")
        else:
            print(f"peak memory: plain {before / 1024:.1f} MiB, --map {after / 1024:.1f} MiB, "
                  f"adds {(after - before) / 1024:.1f} MiB")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
