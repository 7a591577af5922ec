#!/usr/bin/env python3
"""What putting passes on maps costs tulma-decode, whole processes in one run.

A 15-minute pass over the Earth made by tulma-synth (NOAA-19 from the elements of
tests/geo/weather.tle, 11025 Hz), named as SDR# names it; medians of alternating runs of
    tulma-decode -q --tle weather.tle -o located.png PASS.wav
    tulma-decode -q --tle weather.tle --project equirectangular -o map.png PASS.wav
    tulma-decode -q --tle weather.tle --project equirectangular -o map.tif PASS.wav
and what each map adds to the first (goal: at most 150 ms). Then 100 such passes (copies of the
one recording under 100 names, one orbit apart, so that each lies elsewhere) composed onto a polar
map of about 4000 x 4000 cells:
    tulma-decode -q --tle weather.tle --project stereographic --area 20,-180,90,180
        --resolution KM --compose all.tif PASS-1.wav ... PASS-100.wav
its time (goal: at most 10 s) and peak memory (GNU time; goal: at most 512 MiB).
"""
import argparse
import datetime
import os
import shutil
import subprocess
import tempfile

from whole_process import median_times, peak_memory_kib, run_once  # beside this script

START = datetime.datetime(2021, 3, 12, 10, 20, 0)
ORBIT_MINUTES = 101


def name_at(when):
    return when.strftime("SDRSharp_%Y%m%d_%H%M%SZ_137100000Hz_AF.wav")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("bin", help="the folder of the built tools")
    for option, kind, default in (("--minutes", float, 15.0), ("--runs", int, 7), ("--warmups", int, 1),
                                  ("--passes", int, 100), ("--compose-runs", int, 3)):
        parser.add_argument(option, type=kind, default=default)
    args = parser.parse_args()
    binaries = os.path.abspath(args.bin)
    decode, synth = os.path.join(binaries, "tulma-decode"), os.path.join(binaries, "tulma-synth")
    elements = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "geo", "weather.tle")
    with tempfile.TemporaryDirectory(prefix="tulma-maps-bench-") as folder:
        recording = name_at(START)
        run_once([synth, "--tle", elements, "--start", START.isoformat() + "Z", "--satellite", "19", "--lines",
             str(int(args.minutes * 120)), "--rate", "11025", "--snr", "25", recording], folder)
        print(f"a {args.minutes:g}-minute pass at 11025 Hz; {args.runs} alternating runs after "
              f"{args.warmups} warm-up")
        located = [decode, "-q", "--tle", elements, "-o", "located.png", recording]
        medians = median_times([
            ("located (--tle)", located, None, None),
            ("--project, PNG", located[:4] + ["--project", "equirectangular", "-o", "map.png", recording],
             None, None),
            ("--project, GeoTIFF", located[:4] + ["--project", "equirectangular", "-o", "map.tif", recording],
             None, None),
        ], folder, args.runs, args.warmups)
        for name in ("--project, PNG", "--project, GeoTIFF"):
            print(f"{name}: adds {(medians[name] - medians['located (--tle)']) * 1000:.1f} ms")

        names = []
        for k in range(args.passes):
            name = name_at(START + datetime.timedelta(minutes=ORBIT_MINUTES * k))
            if name != recording:  # a copy: the same file under two names is refused
                shutil.copyfile(os.path.join(folder, recording), os.path.join(folder, name))
            names.append(name)
        # 20 N to the pole is some 16 000 km across in the polar stereographic map.
        compose = [decode, "-q", "--tle", elements, "--project", "stereographic", "--area", "20,-180,90,180",
                   "--resolution", "4.35", "--compose", "all.tif"] + names
        times = sorted(run_once(compose, folder) for _ in range(args.compose_runs))
        size = subprocess.run(["gdalinfo", "all.tif"], cwd=folder, capture_output=True, text=True).stdout
        size = next((line for line in size.splitlines() if line.startswith("Size is")), "Size is ?")
        print(f"compose {args.passes} passes ({size.lower()} cells): median {times[len(times) // 2]:.2f} s "
              f"(min {times[0]:.2f}, max {times[-1]:.2f}, {args.compose_runs} runs, {os.cpu_count()} processors)")
        peak = peak_memory_kib(compose, folder)
        if peak is None:
            print("peak memory: not measured (GNU time, Debian's package time, is missing)")
        else:
            print(f"compose peak memory: {peak / 1024:.1f} MiB")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
