#!/usr/bin/env python3
"""Figures of the audio conversion (tulma_audio_convert), all made in one run in a scratch folder.

1. The resampler's set-ups scored by the picture: a tulma-synth recording of the test card at
   48000 and at 11025 Hz (clean, and with noise), and one of a random picture (detail at every
   scale) at 48000 Hz, made 16-bit by SoX, converted with each set-up, demodulated
   by tulma (/C+0 and the fine factor that makes 9600 Hz lines 4800 pixels long), cut at 4800
   by tulma-png --apt, and correlated with the true picture; beside it the median time of each
   set-up on the long recording below.
2. A 15-minute 48 kHz 16-bit stereo WAV: medians of alternating runs of
       sox --norm in.wav -c 1 -b 8 -e unsigned-integer -r 9600 out.wav
       tulma_audio_convert in.wav out.bin
   and of the conversion that decodes twice instead of holding the resampled signal (--reread);
   and the conversion's peak memory through GNU time.
3. tulma-decode's pictures against the truth: tulma-synth recordings of --snr-lines lines at
   30 dB down to -3 dB, seeds 1 to 3, at 11025 Hz (16-bit mono) and 48000 Hz (16-bit stereo),
   the median correlation of each row; with --baseline, another build's tulma-decode (an
   earlier one, say) beside it on the same recordings.
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zlib

from whole_process import peak_memory_kib  # beside this script

# The fine factor that straightens /C+0 lines of an exact 9600 Hz recording (tulma-png --auto
# suggests it for the demo's recording).
STRAIGHT = ["/C+0", "/F+32923"]


def run(command, folder, **kwargs):
    return subprocess.run(command, cwd=folder, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          stdin=subprocess.DEVNULL, **kwargs)


def read_png_grey(path):
    """An 8-bit greyscale PNG, as tulma-png and tulma-synth write it: (width, height, rows)."""
    data = open(path, "rb").read()
    pos, width, height, idat = 8, 0, 0, b""
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height = int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big")
            if body[8] != 8 or body[9] != 0:
                raise ValueError(f"{path}: not 8-bit greyscale")
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, rows, previous = zlib.decompress(idat), [], bytearray(width)
    for y in range(height):
        line = raw[y * (width + 1):(y + 1) * (width + 1)]
        kind, row = line[0], bytearray(line[1:])
        for x in range(width):
            left = row[x - 1] if x else 0
            up, corner = previous[x], previous[x - 1] if x else 0
            if kind == 1:
                row[x] = (row[x] + left) & 255
            elif kind == 2:
                row[x] = (row[x] + up) & 255
            elif kind == 3:
                row[x] = (row[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[x] = (row[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(bytes(row))
        previous = row
    return width, height, rows


def correlation(picture, truth, truth_line):
    width, height, rows = picture
    t_width, t_height, t_rows = truth
    n = sx = sy = sxx = syy = sxy = 0
    for y in range(min(height, t_height - truth_line)):
        for a, b in zip(rows[y], t_rows[y + truth_line]):
            n, sx, sy, sxx, syy, sxy = n + 1, sx + a, sy + b, sxx + a * a, syy + b * b, sxy + a * b
    spread = (n * sxx - sx * sx) * (n * syy - sy * sy)
    return (n * sxy - sx * sy) / spread ** 0.5 if spread > 0 else -2


def best_correlation(picture, truth):
    # Which true line the first whole line is depends on where the stream's first sync fell.
    return max(correlation(picture, truth, line) for line in range(3))


def picture_score(tools, folder, recording, truth, quality):
    run([tools["convert"], "--quality", quality, recording, "pass.bin"], folder)
    run([tools["tulma"], "./pass.bin", "pass.img"] + STRAIGHT, folder)
    run([tools["png"], "--apt", "pass.img", "pass.png"], folder)
    return best_correlation(read_png_grey(os.path.join(folder, "pass.png")), truth)


def alternating_medians(commands, folder, runs):
    """Each command once per round, the rounds repeated: what the machine does meanwhile
    falls on all of them alike."""
    times = {name: [] for name in commands}
    for _ in range(runs + 1):
        for name, command in commands.items():
            start = time.perf_counter()
            run(command, folder)
            times[name].append(time.perf_counter() - start)
    return {name: statistics.median(values[1:]) for name, values in times.items()}  # first round warms up


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("bin", help="the folder of the built tools")
    parser.add_argument("--minutes", type=float, default=15.0, help="length of the long recording")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--lines", type=int, default=60, help="lines of the recordings scored by picture")
    parser.add_argument("--snr-lines", type=int, default=256, help="lines of each recording of the SNR table")
    parser.add_argument("--baseline", action="append", default=[],
                        help="the folder of another build's tools, for the SNR table (again for more)")
    parser.add_argument("--only-snr-table", action="store_true", help="leave out parts 1 and 2")
    parser.add_argument("--skip-snr-table", action="store_true", help="leave out part 3")
    parser.add_argument("--snr-rates", default="11025,48000", help="the rates of the SNR table")
    args = parser.parse_args()
    tools = {name: os.path.join(os.path.abspath(args.bin), binary) for name, binary in
             {"convert": "tulma_audio_convert", "tulma": "tulma", "png": "tulma-png", "synth": "tulma-synth"}.items()}
    if not shutil.which("sox"):
        print("audio figures: sox is missing (Debian's package sox)")
        return 1
    qualities = run([tools["convert"], "--qualities"], ".", text=True).stdout.split()

    with tempfile.TemporaryDirectory(prefix="tulma-audio-bench-") as folder:
        if args.only_snr_table:
            return snr_table(tools, args, folder)
        seconds = int(args.minutes * 60)
        run([tools["synth"], "--rate", "48000", "--seconds", str(seconds), "--snr", "30", "long8.wav"], folder)
        run(["sox", "long8.wav", "-b", "16", "-e", "signed-integer", "-c", "2", "long.wav"], folder)
        os.remove(os.path.join(folder, "long8.wav"))
        print(f"long recording: {seconds} s, 48000 Hz, 16-bit stereo WAV, "
              f"{os.path.getsize(os.path.join(folder, 'long.wav')) / 2**20:.0f} MiB; "
              f"{args.runs} alternating runs after one warm-up")

        cases = []
        for rate in (48000, 11025):
            for snr in (None, 10, 0, -3):
                name = f"r{rate}{'' if snr is None else f'-snr{snr}'}"
                synth = [tools["synth"], "--rate", str(rate), "--lines", str(args.lines), name + "-8.wav"]
                if snr is not None:
                    synth[1:1] = ["--snr", str(snr)]
                run(synth, folder)
                run(["sox", name + "-8.wav", "-b", "16", "-e", "signed-integer", name + ".wav"], folder)
                truth = read_png_grey(os.path.join(folder, name + "-8.truth.png"))
                cases.append((f"{rate} Hz {'clean' if snr is None else f'SNR {snr} dB'}", name + ".wav", truth))
        rng = random.Random(7)
        with open(os.path.join(folder, "random.pgm"), "wb") as pgm:
            pgm.write(b"P5 909 %d 255\n" % args.lines + bytes(rng.randrange(256) for _ in range(909 * args.lines)))
        run([tools["synth"], "--rate", "48000", "--image-a", "random.pgm", "--lines", str(args.lines), "random-8.wav"],
            folder)
        run(["sox", "random-8.wav", "-b", "16", "-e", "signed-integer", "random.wav"], folder)
        cases.append(("48000 Hz random", "random.wav", read_png_grey(os.path.join(folder, "random-8.truth.png"))))

        speeds = alternating_medians(
            {q: [tools["convert"], "--quality", q, "long.wav", "/dev/null"] for q in qualities}, folder, args.runs)
        print("\nresampler set-ups: correlation of the picture with the truth; time of the whole conversion")
        print(f"{'set-up':<14}" + "".join(f"{label:>19}" for label, _, _ in cases) + f"{'time':>10}")
        for quality in qualities:
            scores = [picture_score(tools, folder, recording, truth, quality) for _, recording, truth in cases]
            print(f"{quality:<14}" + "".join(f"{s:>19.5f}" for s in scores) + f"{speeds[quality] * 1000:>8.0f} ms")

        medians = alternating_medians({
            "sox --norm": ["sox", "--norm", "long.wav", "-c", "1", "-b", "8", "-e", "unsigned-integer", "-r", "9600",
                           "sox.wav"],
            "conversion": [tools["convert"], "long.wav", "out.bin"],
            "decoding twice": [tools["convert"], "--reread", "long.wav", "out.bin"],
        }, folder, args.runs)
        print()
        for name, median in medians.items():
            print(f"{name:<16} median {median * 1000:8.0f} ms")
        peak = peak_memory_kib([tools["convert"], "long.wav", "out.bin"], folder)
        pipe_peak = peak_memory_kib(["sh", "-c", f"cat long.wav | '{tools['convert']}' - out.bin"], folder)
        if peak is None:
            print("peak memory: not measured (GNU time, Debian's package time, is missing)")
        else:
            print(f"conversion peak memory: {peak / 1024:.1f} MiB (from a file), {pipe_peak / 1024:.1f} MiB (from standard input)")
        print(f"conversion / sox --norm: {medians['conversion'] / medians['sox --norm']:.2f}")
        print(f"decoding twice / sox --norm: {medians['decoding twice'] / medians['sox --norm']:.2f}")
        return 0 if args.skip_snr_table else snr_table(tools, args, folder)


SNRS = ["30", "20", "10", "5", "3", "0", "-3"]
SEEDS = ["1", "2", "3"]


def snr_table(tools, args, folder):
    decoders = {"this build": os.path.join(os.path.dirname(tools["synth"]), "tulma-decode")}
    for folder_of_tools in args.baseline:
        decoders[os.path.basename(os.path.normpath(folder_of_tools))[:13]] = \
            os.path.join(os.path.abspath(folder_of_tools), "tulma-decode")
    print(f"\ntulma-decode's picture against the truth: {args.snr_lines} lines, median of seeds {', '.join(SEEDS)}")
    print(f"{'rate':>6} {'SNR':>5}" + "".join(f"{name:>14}" for name in decoders))
    for rate in (int(r) for r in args.snr_rates.split(",")):
        channels = "1" if rate < 20000 else "2"
        for snr in SNRS:
            scores = {name: [] for name in decoders}
            for seed in SEEDS:
                run([tools["synth"], "--rate", str(rate), "--lines", str(args.snr_lines), "--snr", snr, "--seed", seed,
                     "snr-8.wav"], folder)
                run(["sox", "snr-8.wav", "-b", "16", "-e", "signed-integer", "-c", channels, "snr.wav"], folder)
                truth = read_png_grey(os.path.join(folder, "snr-8.truth.png"))
                for name, decoder in decoders.items():
                    run([decoder, "-q", "-o", "snr.png", "snr.wav"], folder)
                    scores[name].append(best_correlation(read_png_grey(os.path.join(folder, "snr.png")), truth))
            print(f"{rate:>6} {snr:>5}" + "".join(f"{statistics.median(v):>14.5f}" for v in scores.values()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
