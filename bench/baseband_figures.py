#!/usr/bin/env python3
"""tulma-decode over baseband I/Q recordings that tulma-synth --iq makes, in a temporary folder.

Three sets of figures:
  picture   the picture's correlation with the truth for a pass with Doppler (+-3.5 kHz) and a
            10 kHz offset, against the same C/N0 with neither (the same audio SNR), and the
            clean audio of the same APT signal;
  threshold C/N0 from 62 down to 42 dB-Hz for both carrier trackers (--iq-tracker): the share
            of half seconds the carrier was seen in, the lines with their sync, the correlation;
            against the FM threshold (carrier to noise 10 dB in the 42 kHz channel: 56.2 dB-Hz);
  speed     a pass at 1024000 unsigned 8-bit pairs a second and at 250000 signed 16-bit ones
            (--seconds long, 120 by default; 900 is the whole 15-minute pass of 1.8 GB) timed
            against cat of the same file in alternating runs, scaled to 15 minutes, with peak
            memory through GNU time.
"""
import argparse
import math
import os
import re
import subprocess
import sys
import tempfile

from audio_figures import alternating_medians, best_correlation, read_png_grey  # beside this script
from whole_process import peak_memory_kib

FM_THRESHOLD_DBHZ = 10 + 10 * math.log10(42000)


def run(command, folder):
    return subprocess.run(command, cwd=folder, stdin=subprocess.DEVNULL, capture_output=True, text=True)


def score(folder, name, truth):
    return best_correlation(read_png_grey(os.path.join(folder, os.path.splitext(name)[0] + ".png")), truth)


def decode_figures(tools, folder, name, extra, truth):
    done = run([tools["decode"]] + extra + [name], folder)
    if done.returncode != 0:
        return {"failed": done.stderr.strip()}
    seen = re.search(r"seen in (\d+) %", done.stdout)
    sync = re.search(r"sync: found on (\d+) of (\d+)", done.stdout)
    return {"seen": int(seen.group(1)) if seen else None,
            "sync": f"{sync.group(1)}/{sync.group(2)}" if sync else "-",
            "correlation": score(folder, name, truth)}


def picture(tools, folder, lines):
    subprocess.run([tools["synth"], "--lines", str(lines), "audio.wav"], cwd=folder, check=True,
                   stdout=subprocess.DEVNULL)
    run([tools["decode"], "audio.wav"], folder)
    truth = read_png_grey(os.path.join(folder, "audio.truth.png"))
    print(f"clean audio: correlation {score(folder, 'audio.wav', truth):.4f}")
    for cn0 in (80, 70, 62, 58):
        row = []
        for label, shape in (("Doppler and offset", ["--doppler", "3500", "--iq-offset", "10000"]),
                             ("neither", [])):
            subprocess.run([tools["synth"], "--iq", "s16", "--iq-rate", "250000", "--cn0", str(cn0),
                            "--lines", str(lines), "--seed", "7", "--truth", "t.png"] + shape + ["iq.wav"],
                           cwd=folder, check=True, stdout=subprocess.DEVNULL)
            figures = decode_figures(tools, folder, "iq.wav", [], truth)
            row.append(f"{label} {figures.get('correlation', float('nan')):.4f}")
        print(f"C/N0 {cn0} dB-Hz: " + ", ".join(row))


def threshold(tools, folder, lines):
    print(f"FM threshold for the 42 kHz channel: {FM_THRESHOLD_DBHZ:.1f} dB-Hz")
    subprocess.run([tools["synth"], "--lines", str(lines), "audio.wav"], cwd=folder, check=True,
                   stdout=subprocess.DEVNULL)
    truth = read_png_grey(os.path.join(folder, "audio.truth.png"))
    for cn0 in range(62, 41, -2):
        subprocess.run([tools["synth"], "--iq", "s16", "--iq-rate", "250000", "--cn0", str(cn0),
                        "--doppler", "3500", "--iq-offset", "10000", "--lines", str(lines), "--seed", "5",
                        "--truth", "t.png", "iq.wav"], cwd=folder, check=True, stdout=subprocess.DEVNULL)
        row = []
        for tracker in ("spectrum", "loop"):
            f = decode_figures(tools, folder, "iq.wav", ["--iq-tracker", tracker], truth)
            if "failed" in f:
                row.append(f"{tracker}: {f['failed'][:60]}")
            else:
                row.append(f"{tracker}: seen {f['seen']} %, sync {f['sync']}, correlation {f['correlation']:.4f}")
        print(f"C/N0 {cn0} dB-Hz  " + "; ".join(row))


def speed(tools, folder, seconds, runs):
    for rate, kind in ((1024000, "u8"), (250000, "s16")):
        name = f"pass{rate}.raw"
        subprocess.run([tools["synth"], "--iq", kind, "--iq-rate", str(rate), "--doppler", "3500",
                        "--iq-offset", "10000", "--cn0", "70", "--seconds", str(seconds), name],
                       cwd=folder, check=True, stdout=subprocess.DEVNULL)
        decode = [tools["decode"], "-q", "--iq", kind, "--iq-rate", str(rate), name]
        medians = alternating_medians({"cat": ["sh", "-c", f"cat {name} > /dev/null"], "decode": decode},
                                      folder, runs)
        size = os.path.getsize(os.path.join(folder, name))
        scale = 900 / seconds
        print(f"{rate} pairs/s {kind}, {seconds} s ({size / 2**20:.0f} MiB): tulma-decode median "
              f"{medians['decode']:.2f} s (cat {medians['cat']:.2f} s), 15 minutes at that speed "
              f"{medians['decode'] * scale:.1f} s, {seconds / medians['decode']:.0f} times the pass's pace")
        memory = peak_memory_kib(decode, folder)
        if memory:
            print(f"  peak memory {memory / 1024:.1f} MiB")
        os.remove(os.path.join(folder, name))
        for leftover in os.listdir(folder):
            if leftover.startswith("pass"):
                os.remove(os.path.join(folder, leftover))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("bin", help="the folder of the built tools")
    parser.add_argument("--seconds", type=float, default=120, help="the length of the timed passes")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--lines", type=int, default=60, help="the length of the scored passes")
    parser.add_argument("--only", choices=("picture", "threshold", "speed"))
    args = parser.parse_args()
    tools = {"synth": os.path.join(args.bin, "tulma-synth"), "decode": os.path.join(args.bin, "tulma-decode")}
    with tempfile.TemporaryDirectory() as folder:
        if args.only in (None, "picture"):
            picture(tools, folder, args.lines)
        if args.only in (None, "threshold"):
            threshold(tools, folder, args.lines)
        if args.only in (None, "speed"):
            speed(tools, folder, args.seconds, args.runs)


if __name__ == "__main__":
    sys.exit(main())
