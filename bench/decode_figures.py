#!/usr/bin/env python3
"""Figures of tulma-decode, whole processes timed in one run in a scratch folder.

1. A 15-minute 48 kHz 16-bit stereo WAV (tulma-synth's test card with noise, made stereo and
   16-bit by SoX): medians of alternating runs of
       sox --norm in.wav -c 1 -b 8 -e unsigned-integer -r 9600 out.wav
       tulma-decode -q -o out.png in.wav
   and their ratio, which is to be at most 1.
2. tulma-decode's peak memory (GNU time) on that pass and on one twice as long, and how much
   it grew for each line the longer picture has more: at most 48 MiB for the pass, and growing
   no faster than the picture (2080 bytes a line).
3. A folder of 64 short recordings: medians of alternating runs of tulma-decode -j 1 and -j at
   the number of processors, and the speed-up, which is to be at least 0.7 times that number.
4. The conversion's goals: a 15-minute 11025 Hz 16-bit mono pass and a 15-minute 48 kHz 16-bit
   stereo pass, medians of alternating runs of tulma-decode, of cat of the file and (with
   --baseline) of another build's tulma-decode: at most 80 ms and at most 8 x cat for the first,
   at most 250 ms for the second; tulma-decode's peak memory on a recording of --long-minutes
   (2 hours) of each kind, at most 48 MiB; and an archive of 48 kHz passes, distinct files
   (copies of one that differ in a LIST chunk; tulma-decode refuses one file given twice, links
   too), by default as many as fit in --archive-gib and in half the free disk, at most 40, with
   -j at the processor count: the wall and CPU time of the whole run for each build in
   alternating runs, each with the load average, per pass, and projected to 1,000 passes.
   Beside the passes, tulma-decode on the same pass made at 9600 Hz, 8-bit, which goes to the
   engine with no conversion: the floor. --only-archive times the archive alone.
"""
import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

from whole_process import median_times, peak_memory_kib  # beside this script

WORDS_PER_LINE = 2080


def run(command, folder):
    subprocess.run(command, cwd=folder, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   stdin=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("bin", help="the folder of the built tools")
    parser.add_argument("--minutes", type=float, default=15.0, help="length of the pass")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--warmups", type=int, default=1)
    parser.add_argument("--recordings", type=int, default=64, help="short recordings in the folder")
    parser.add_argument("--short-seconds", type=int, default=30, help="length of each short recording")
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)),
                        help="recordings at once (default: the processors this process may use)")
    parser.add_argument("--baseline", help="the folder of another build's tools (an earlier one) for part 4")
    parser.add_argument("--long-minutes", type=float, default=120.0, help="length of part 4's long recordings")
    parser.add_argument("--archive", type=int, help="passes in part 4's archive (default: as many as fit, at most 40)")
    parser.add_argument("--archive-gib", type=float, default=10.0, help="the disk part 4's archive may take")
    parser.add_argument("--archive-runs", type=int, default=3, help="alternating runs of part 4's archive")
    parser.add_argument("--only-conversion", action="store_true", help="part 4 alone")
    parser.add_argument("--only-archive", action="store_true", help="part 4's archive alone")
    args = parser.parse_args()
    binaries = os.path.abspath(args.bin)
    decode, synth = os.path.join(binaries, "tulma-decode"), os.path.join(binaries, "tulma-synth")
    if not shutil.which("sox"):
        print("decode figures: sox is missing (Debian's package sox)")
        return 1

    with tempfile.TemporaryDirectory(prefix="tulma-decode-bench-") as folder:
        if args.only_archive:
            make_kind(synth, folder, "stereo48", int(args.minutes * 60), 48000, 2)
            return archive_goal(args, decoders_of(args, binaries), folder, "stereo48.wav")
        if args.only_conversion:
            return conversion_goals(args, binaries, folder)
        seconds = int(args.minutes * 60)
        make_kind(synth, folder, "pass", seconds, 48000, 2)
        size = os.path.getsize(os.path.join(folder, "pass.wav")) / 2**20
        print(f"pass: {seconds} s, 48000 Hz, 16-bit stereo WAV, {size:.0f} MiB; "
              f"{args.runs} alternating runs after {args.warmups} warm-up")
        medians = median_times([
            ("sox --norm to 8-bit 9600 Hz", ["sox", "--norm", "pass.wav", "-c", "1", "-b", "8", "-e",
                                            "unsigned-integer", "-r", "9600", "sox.wav"], None, None),
            ("tulma-decode to a PNG", [decode, "-q", "-o", "pass.png", "pass.wav"], None, None),
        ], folder, args.runs, args.warmups)

        make_kind(synth, folder, "longer", 2 * seconds, 48000, 2)
        peak = peak_memory_kib([decode, "-q", "-o", "pass.png", "pass.wav"], folder)
        longer = peak_memory_kib([decode, "-q", "-o", "longer.png", "longer.wav"], folder)
        os.remove(os.path.join(folder, "longer.wav"))

        print(f"\n{args.recordings} recordings of {args.short_seconds} s at 11025 Hz, 16-bit mono")
        run([synth, "--rate", "11025", "--seconds", str(args.short_seconds), "--snr", "25", "short-8.wav"], folder)
        run(["sox", "short-8.wav", "-b", "16", "-e", "signed-integer", "short.wav"], folder)
        archive = os.path.join(folder, "archive")
        os.mkdir(archive)
        names = []
        for i in range(args.recordings):
            name = f"rec{i:03d}.wav"
            shutil.copyfile(os.path.join(folder, "short.wav"), os.path.join(archive, name))
            names.append(name)
        parallel = median_times([
            ("tulma-decode -j 1", [decode, "-q", "-j", "1"] + names, None, None),
            (f"tulma-decode -j {args.jobs}", [decode, "-q", "-j", str(args.jobs)] + names, None, None),
        ], archive, args.runs, args.warmups)

        print()
        if peak is None:
            print("peak memory: not measured (GNU time, Debian's package time, is missing)")
        else:
            lines = seconds * 2
            growth = (longer - peak) * 1024 / lines
            print(f"tulma-decode peak memory: {peak / 1024:.1f} MiB for the pass, {longer / 1024:.1f} MiB for one "
                  f"twice as long: {growth:.0f} bytes for each line more (the picture: {WORDS_PER_LINE})")
        ratio = medians["tulma-decode to a PNG"] / medians["sox --norm to 8-bit 9600 Hz"]
        speed_up = parallel["tulma-decode -j 1"] / parallel[f"tulma-decode -j {args.jobs}"]
        print(f"tulma-decode / sox --norm: {ratio:.2f} (at most 1)")
        print(f"-j {args.jobs} speed-up: {speed_up:.2f} (at least {0.7 * args.jobs:.1f})")
        return conversion_goals(args, binaries, folder)


def make_kind(synth, folder, name, seconds, rate, channels):
    run([synth, "--rate", str(rate), "--seconds", str(seconds), "--snr", "30", "--ppm", "20", name + "-8.wav"], folder)
    run(["sox", name + "-8.wav", "-b", "16", "-e", "signed-integer", "-c", str(channels), name + ".wav"], folder)
    os.remove(os.path.join(folder, name + "-8.wav"))
    os.remove(os.path.join(folder, name + "-8.truth.png"))


def cpu_and_wall(command, folder):
    """The wall time and the CPU time (user and system of the children) of one run."""
    before = os.times()
    start = time.perf_counter()
    run(command, folder)
    wall = time.perf_counter() - start
    after = os.times()
    return wall, (after.children_user - before.children_user) + (after.children_system - before.children_system)


def decoders_of(args, binaries):
    decoders = {"tulma-decode": os.path.join(binaries, "tulma-decode")}
    if args.baseline:
        decoders["baseline"] = os.path.join(os.path.abspath(args.baseline), "tulma-decode")
    return decoders


def conversion_goals(args, binaries, folder):
    decode, synth = os.path.join(binaries, "tulma-decode"), os.path.join(binaries, "tulma-synth")
    decoders = decoders_of(args, binaries)
    seconds = int(args.minutes * 60)
    kinds = [("11025 Hz 16-bit mono", "mono11", 11025, 1, 80.0), ("48 kHz 16-bit stereo", "stereo48", 48000, 2, 250.0)]
    results = []
    for label, name, rate, channels, goal in kinds:
        make_kind(synth, folder, name, seconds, rate, channels)
        size = os.path.getsize(os.path.join(folder, name + ".wav")) / 2**20
        print(f"\n{label}: {seconds} s, {size:.0f} MiB; {args.runs} alternating runs after {args.warmups} warm-up")
        if rate == kinds[0][2]:
            # The floor: the same pass as tulma's engine reads it, with no conversion.
            run([synth, "--rate", "9600", "--seconds", str(seconds), "--snr", "30", "--ppm", "20", "floor.wav"], folder)
        commands = [(f"cat {name}.wav", f"cat {name}.wav > /dev/null", None, None),
                    ("9600 Hz 8-bit, no conversion", [decode, "-q", "-o", "floor.png", "floor.wav"], None, None)]
        commands += [(key, [binary, "-q", "-o", name + ".png", name + ".wav"], None, None) for key, binary in decoders.items()]
        medians = median_times(commands, folder, args.runs, args.warmups)
        results.append((label, goal, medians["tulma-decode"], medians["tulma-decode"] / medians[f"cat {name}.wav"]))
    print()
    for label, goal, median, over_cat in results:
        print(f"{label}: tulma-decode {median * 1000:.0f} ms (at most {goal:.0f}), {over_cat:.1f} x cat")

    long_seconds = int(args.long_minutes * 60)
    for label, name, rate, channels, _ in kinds if long_seconds > 0 else []:
        make_kind(synth, folder, "long", long_seconds, rate, channels)
        for key, binary in decoders.items():
            peak = peak_memory_kib([binary, "-q", "-o", "long.png", "long.wav"], folder)
            shown = "not measured (GNU time is missing)" if peak is None else f"{peak / 1024:.1f} MiB"
            print(f"{key} peak memory, {long_seconds} s of {label}: {shown} (at most 48)")
        os.remove(os.path.join(folder, "long.wav"))

    return archive_goal(args, decoders, folder, "stereo48.wav")


def distinct_copy(source, target, number):
    """source as a new file that differs from every other copy in one LIST chunk (an ICMT
    comment with the copy's number) put before its data chunk; the samples are the same."""
    with open(source, "rb") as original, open(target, "wb") as copy:
        riff, size, wave = struct.unpack("<4sI4s", original.read(12))
        if riff != b"RIFF" or wave != b"WAVE":
            raise ValueError(f"{source} is no RIFF WAVE file")
        chunks = b""
        while True:
            header = original.read(8)
            name, length = struct.unpack("<4sI", header)
            if name == b"data":
                break
            chunks += header + original.read(length + (length & 1))
        comment = f"archive copy {number}".encode() + b"\0"
        comment += b"\0" * (len(comment) & 1)
        info = b"INFO" + struct.pack("<4sI", b"ICMT", len(comment)) + comment
        listed = struct.pack("<4sI", b"LIST", len(info)) + info
        copy.write(struct.pack("<4sI4s", b"RIFF", size + len(listed), b"WAVE") + chunks + listed + header)
        shutil.copyfileobj(original, copy, 1 << 20)


def load():
    return "load average " + ", ".join(f"{value:.1f}" for value in os.getloadavg())


def archive_goal(args, decoders, folder, pass_name):
    """An archive of distinct copies of one pass, as many as --archive asks or, by default, as
    fit in --archive-gib and in half the free disk (at most 40): the wall and CPU time of
    decoding all with -j, for each build in turn, and each per pass and projected to 1,000."""
    source = os.path.join(folder, pass_name)
    each = os.path.getsize(source) * 1.05  # and its picture
    fitting = int(min(args.archive_gib * 2**30, shutil.disk_usage(folder).free / 2) // each)
    count = min(40, fitting) if args.archive is None else args.archive
    if count <= 0 or (args.archive is not None and count > fitting):
        print(f"\nno archive of {count} passes: {fitting} fit in --archive-gib and half the free disk")
        return 0 if count <= 0 else 1
    archive = os.path.join(folder, "archive")
    os.mkdir(archive)
    names = [f"pass{i:04d}.wav" for i in range(count)]
    for number, name in enumerate(names):
        distinct_copy(source, os.path.join(archive, name), number)
    os.remove(source)
    print(f"\nan archive of {count} distinct 15-minute 48 kHz passes ({count * each / 2**30:.1f} GiB), "
          f"-j {args.jobs}, {args.archive_runs} alternating runs:")
    times = {key: [] for key in decoders}
    for _ in range(args.archive_runs):
        for key, binary in decoders.items():
            wall, cpu = cpu_and_wall([binary, "-q", "-j", str(args.jobs)] + names, archive)
            times[key].append((wall, cpu))
            print(f"  {key}: wall {wall:.1f} s, CPU {cpu:.1f} s ({load()})")
    for key, runs in times.items():
        wall = statistics.median(run[0] for run in runs)
        cpu = statistics.median(run[1] for run in runs)
        print(f"{key}: median wall {wall:.1f} s, CPU {cpu:.1f} s for {count}; per pass wall "
              f"{wall / count * 1000:.0f} ms, CPU {cpu / count * 1000:.0f} ms; projected to 1,000 "
              f"passes: wall {wall / count * 1000 / 60:.1f} min, CPU {cpu / count * 1000 / 60:.1f} min")
    shutil.rmtree(archive)
    return 0

if __name__ == "__main__":
    sys.exit(main())
