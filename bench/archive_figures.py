#!/usr/bin/env python3
"""Figures of tulma-decode over archives, whole processes in a scratch folder.

1. The start of a long list: --files-from over 100,000 names from a pipe (the first few real
   short recordings, the rest names of files that are not there), -j 1, --report-json -: the
   seconds from the start to the first decoded recording's line, for each of --runs runs, and
   their median (the goal: at most 1 s), beside the whole run's time.
2. --skip-existing over 1,000 short recordings that are all up to date (decoded once before):
   medians of alternating runs with the recordings as a list and as a folder (the goal: at most
   1 s for all).
3. The JSON report's cost: a folder of --recordings one-minute recordings decoded with -j at the
   processor count, medians of alternating runs with --report-json FILE and without, and their
   ratio (the goal: at most 1.01).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from whole_process import median_times  # beside this script


def run(command, folder):
    subprocess.run(command, cwd=folder, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   stdin=subprocess.DEVNULL)


def copies(folder, source, count, prefix):
    names = []
    for i in range(count):
        name = f"{prefix}{i:06d}.wav"
        shutil.copyfile(os.path.join(folder, source), os.path.join(folder, name))
        names.append(name)
    return names


def first_decoded_seconds(decode, folder, listing):
    start = time.perf_counter()
    process = subprocess.Popen([decode, "-j", "1", "--files-from", "-", "--report-json", "-"], cwd=folder,
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    first = None
    # The list goes in from another thread's side of the pipe: write it all, as a producer would.
    import threading
    feeder = threading.Thread(target=lambda: (process.stdin.write(listing), process.stdin.close()))
    feeder.start()
    for line in process.stdout:
        if first is None and b'"status":"decoded"' in line:
            first = time.perf_counter() - start
    process.wait()
    feeder.join()
    return first, time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("bin", help="the folder of the built tools")
    parser.add_argument("--names", type=int, default=100000, help="names in part 1's list")
    parser.add_argument("--up-to-date", type=int, default=1000, help="recordings in part 2")
    parser.add_argument("--recordings", type=int, default=64, help="recordings in part 3")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--warmups", type=int, default=1)
    args = parser.parse_args()
    decode = os.path.join(os.path.abspath(args.bin), "tulma-decode")
    synth = os.path.join(os.path.abspath(args.bin), "tulma-synth")
    jobs = str(len(os.sched_getaffinity(0)))

    with tempfile.TemporaryDirectory(prefix="tulma-archive-bench-") as folder:
        run([synth, "--lines", "12", "--seed", "1", "short.wav"], folder)
        os.remove(os.path.join(folder, "short.truth.png"))

        print(f"1. --files-from over {args.names} names from a pipe, -j 1: the first decoded line")
        real = copies(folder, "short.wav", 8, "first")
        listing = "".join(name + "\n" for name in real) + "".join(
            f"missing/{i:06d}.wav\n" for i in range(args.names - len(real)))
        firsts, wholes = [], []
        for _ in range(args.runs):
            for name in real:
                png = os.path.join(folder, name[:-4] + ".png")
                if os.path.exists(png):
                    os.remove(png)
            first, whole = first_decoded_seconds(decode, folder, listing.encode())
            firsts.append(first)
            wholes.append(whole)
        print(f"   first decoded after: median {statistics.median(firsts) * 1000:.1f} ms "
              f"(min {min(firsts) * 1000:.1f}, max {max(firsts) * 1000:.1f}, {args.runs} runs); "
              f"the whole list: median {statistics.median(wholes):.2f} s")
        for name in real:
            os.remove(os.path.join(folder, name))
            png = os.path.join(folder, name[:-4] + ".png")
            if os.path.exists(png):
                os.remove(png)

        print(f"2. --skip-existing over {args.up_to_date} up-to-date recordings")
        os.mkdir(os.path.join(folder, "archive"))
        names = copies(os.path.join(folder), "short.wav", args.up_to_date, "archive/r")
        with open(os.path.join(folder, "all.list"), "w") as out:
            out.writelines(name + "\n" for name in names)
        run([decode, "-q", "-j", jobs, "archive"], folder)
        median_times([
            ("skip, as a list", [decode, "-q", "--skip-existing", "--files-from", "all.list"], None, None),
            ("skip, as a folder", [decode, "-q", "--skip-existing", "archive"], None, None),
        ], folder, args.runs, args.warmups)
        shutil.rmtree(os.path.join(folder, "archive"))

        print(f"3. --report-json over {args.recordings} recordings, -j {jobs}")
        os.mkdir(os.path.join(folder, "batch"))
        run([synth, "--lines", "120", "--seed", "2", "minute.wav"], folder)
        copies(folder, "minute.wav", args.recordings, "batch/b")
        medians = median_times([
            ("text report", [decode, "-q", "-j", jobs, "batch"], None, None),
            ("text and JSON report", [decode, "-q", "-j", jobs, "--report-json", "report.json", "batch"], None, None),
        ], folder, args.runs, args.warmups)
        print(f"   JSON report's cost: {medians['text and JSON report'] / medians['text report']:.3f} x")
    return 0


if __name__ == "__main__":
    sys.exit(main())
