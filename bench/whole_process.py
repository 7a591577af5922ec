#!/usr/bin/env python3
"""Times whole runs of tulma against copying the same recording with cat, in one run.

It makes a 256 MiB .BIN recording in a temporary folder, warms the page cache, then times
    cat in.bin > out.img
    tulma in.bin out.img                 (standard input from /dev/null)
    tulma copy.bin  (in place, answering y; the copy is restored before every run)
and prints each command's median time, tulma's peak memory, and the ratios, last, one a line.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def make_recording(path, size):
    # A 2400 Hz subcarrier sampled at 9600 Hz whose strength changes slowly, as APT does.
    period = bytes((128 + round(a * 100)) & 255 for a in (0.0, 1.0, 0.0, -1.0))
    chunk = bytearray()
    for level in range(256):
        scaled = bytes(128 + (b - 128) * level // 255 for b in period)
        chunk += scaled * 1024
    with open(path, "wb") as out:
        written = 0
        while written < size:
            part = chunk[: size - written]
            out.write(part)
            written += len(part)


def run_once(command, folder, stdin_bytes=None, prepare=None):
    if prepare:
        prepare()
    start = time.perf_counter()
    subprocess.run(command, cwd=folder, input=stdin_bytes, stdout=subprocess.DEVNULL,
                   stdin=None if stdin_bytes is not None else subprocess.DEVNULL, check=True,
                   shell=isinstance(command, str))
    return time.perf_counter() - start


def median_time(name, command, folder, runs, warmups, stdin_bytes=None, prepare=None):
    for _ in range(warmups):
        run_once(command, folder, stdin_bytes, prepare)
    times = [run_once(command, folder, stdin_bytes, prepare) for _ in range(runs)]
    median = statistics.median(times)
    print(f"{name:<28} median {median * 1000:8.1f} ms  (min {min(times) * 1000:.1f}, "
          f"max {max(times) * 1000:.1f}, {runs} runs)")
    return median


def peak_memory_kib(command, folder):
    """tulma's peak resident set, through GNU time: a child forked from this script would
    count the script's own memory as well."""
    gnu_time = shutil.which("time", path="/usr/bin:/bin")
    if not gnu_time:
        return None
    result = subprocess.run([gnu_time, "-f", "%M"] + command, cwd=folder, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    return int(result.stderr.strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("tulma", help="the tulma binary")
    parser.add_argument("--mib", type=int, default=256, help="size of the recording in MiB")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--warmups", type=int, default=2)
    args = parser.parse_args()
    tulma = os.path.abspath(args.tulma)

    with tempfile.TemporaryDirectory(prefix="tulma-bench-") as folder:
        recording = os.path.join(folder, "in.bin")
        make_recording(recording, args.mib << 20)
        copy = os.path.join(folder, "copy.bin")
        restore = lambda: shutil.copyfile(recording, copy)
        print(f"recording: {args.mib} MiB .BIN, {args.runs} timed runs after {args.warmups} warm-ups")

        peak = peak_memory_kib([tulma, "in.bin", "out.img"], folder)
        cat = median_time("cat in.bin > out.img", "cat in.bin > out.img", folder, args.runs, args.warmups)
        normal = median_time("tulma in.bin out.img", [tulma, "in.bin", "out.img"], folder, args.runs, args.warmups)
        in_place = median_time("tulma copy.bin (in place)", [tulma, "copy.bin"], folder, args.runs,
                               args.warmups, stdin_bytes=b"y", prepare=restore)
        if peak is None:
            print("tulma peak memory: not measured (GNU time, Debian's package time, is missing)")
        else:
            print(f"tulma peak memory: {peak / 1024:.1f} MiB")
        print(f"tulma / cat: {normal / cat:.2f}")
        print(f"in place / normal: {in_place / normal:.2f}")


if __name__ == "__main__":
    sys.exit(main())
