#!/usr/bin/env python3
"""Times whole runs of tulma against copying the same recording with cat, in one run.

It makes a 256 MiB .BIN recording in a temporary folder, warms the page cache, then times
    cat in.bin > out.img
    tulma in.bin out.img                 (standard input from /dev/null)
    tulma copy.bin  (in place, answering y; the copy is restored before every run)
taking turns, one run of each in every round, so that a change in the machine's load falls on
all three alike. It prints each command's median time, tulma's peak memory in a normal run and
in an in-place run whose repeat factors make four pixels a sample (over 32 MiB, so that most of
the picture waits for its place), and the ratios, last, one a line.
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


def median_times(commands, folder, runs, warmups):
    """commands: (name, command, stdin bytes, prepare); one run of each per round."""
    times = {name: [] for name, *_ in commands}
    for round_number in range(warmups + runs):
        for name, command, stdin_bytes, prepare in commands:
            elapsed = run_once(command, folder, stdin_bytes, prepare)
            if round_number >= warmups:
                times[name].append(elapsed)
    medians = {}
    for name, *_ in commands:
        median = statistics.median(times[name])
        print(f"{name:<28} median {median * 1000:8.1f} ms  (min {min(times[name]) * 1000:.1f}, "
              f"max {max(times[name]) * 1000:.1f}, {runs} runs)")
        medians[name] = median
    return medians


def peak_memory_kib(command, folder, stdin_bytes=None):
    """tulma's peak resident set, through GNU time: a child forked from this script would
    count the script's own memory as well."""
    gnu_time = shutil.which("time", path="/usr/bin:/bin")
    if not gnu_time:
        return None
    result = subprocess.run([gnu_time, "-f", "%M"] + command, cwd=folder, input=stdin_bytes,
                            stdin=None if stdin_bytes is not None else subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
    return int(result.stderr.decode().strip().splitlines()[-1])


def show_memory(name, kib):
    if kib is None:
        print(f"{name}: not measured (GNU time, Debian's package time, is missing)")
    else:
        print(f"{name}: {kib / 1024:.1f} MiB")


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

        held = os.path.join(folder, "held.bin")
        make_recording(held, 32 << 20)
        peak = peak_memory_kib([tulma, "in.bin", "out.img"], folder)
        held_peak = peak_memory_kib([tulma, "held.bin", "/C+2", "/F+2"], folder, stdin_bytes=b"y")
        os.remove(held)

        medians = median_times([
            ("cat in.bin > out.img", "cat in.bin > out.img", None, None),
            ("tulma in.bin out.img", [tulma, "in.bin", "out.img"], None, None),
            ("tulma copy.bin (in place)", [tulma, "copy.bin"], b"y", restore),
        ], folder, args.runs, args.warmups)
        show_memory("tulma peak memory", peak)
        show_memory("tulma peak memory, in place with /C+2 /F+2", held_peak)
        cat, normal = medians["cat in.bin > out.img"], medians["tulma in.bin out.img"]
        print(f"tulma / cat: {normal / cat:.2f}")
        print(f"in place / normal: {medians['tulma copy.bin (in place)'] / normal:.2f}")


if __name__ == "__main__":
    sys.exit(main())
