#!/usr/bin/env python3
"""Where a clean converted picture's error lies, step by step, against tulma-synth's truth.

Every figure is the correlation of a 2080-word picture with the true one. The models here
share no code with the tools (numpy, Debian's python3-numpy, seen by /usr/bin/python3):
  a   the recording's own envelope (analytic signal by FFT) at the synthesizer's known word
      times: over each word's whole span, over the word resampler's window (the word less one
      9600 Hz pixel) at its centre, and at its centre alone;
  a1  the same after a brick-wall cut at 4800 Hz, the most a 9600 Hz stream can carry;
  a2  the envelope of the 8-bit 9600 Hz conversion (tulma_audio_convert);
  b   the engine's own pixels (tulma-decode --raw) placed on the true timing, no line finder;
  b1  the same with the two pixels at each 32768-pixel block end mended from their neighbours;
  d   those pixels through the resampler's window as its comment describes it, sharpened by s;
  c   tulma-decode's picture (line finder, resampler), and with the engine's former start
      values for a conversion (/E+0 /O+0 /C-480); with how far its lines stand from the true
      timing (each line's best shift of the model d at s = 0.1).
Run: cmake --build build --target picture_ceiling_bench, or bench/picture_ceiling.py build/bin [--snr 60,30] [--rate 48000]
"""
import argparse
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from audio_figures import read_png_grey  # noqa: E402  (beside this script)

WORDS_PER_SECOND, STREAM_RATE, WORDS, BLOCK = 4160.0, 9600.0, 2080, 32768
STEP = STREAM_RATE / WORDS_PER_SECOND  # pixels per word
APERTURE = (STEP - 1) / STEP           # the resampler's window, in words


def picture(path):
    width, height, rows = read_png_grey(path)
    return np.frombuffer(b"".join(rows), np.uint8).reshape(height, width).astype(float)


def corr(a, b):
    return float(np.corrcoef(a.ravel(), b.ravel())[0, 1])


def best_corr(pic, truth):
    n = min(len(pic), len(truth)) - 2
    return max(corr(pic[:n], truth[line:line + n]) for line in range(3))


def envelope(x):
    spectrum = np.fft.fft(x - x.mean())
    n = len(x)
    gain = np.zeros(n)
    gain[0], gain[1:(n + 1) // 2] = 1, 2
    if n % 2 == 0:
        gain[n // 2] = 1
    return np.abs(np.fft.ifft(spectrum * gain))


def window_means(signal, rate, first, start, end):
    """Means over [start, end) seconds of a signal whose sample n holds from n - 1/2 to n + 1/2
    samples after `first` seconds."""
    total = np.concatenate([[0.0], np.cumsum(signal)])

    def area(t):
        u = np.clip((t - first) * rate + 0.5, 0, len(signal))
        return np.interp(u, np.arange(len(total)), total)

    return (area(end) - area(start)) / ((end - start) * rate)


def words(signal, rate, first, lines, width, shift=None):
    """Each word's value over `width` words about its centre (0: the centre alone)."""
    centres = np.arange(lines * WORDS) + 0.5
    if shift is not None:
        centres = centres + np.repeat(shift, WORDS)
    centres = centres / WORDS_PER_SECOND
    if width == 0:
        values = np.interp((centres - first) * rate, np.arange(len(signal)), signal)
    else:
        half = width / 2 / WORDS_PER_SECOND
        values = window_means(signal, rate, first, centres - half, centres + half)
    return values.reshape(lines, WORDS)


def sharpened(pixels, first, lines, s, shift=None):
    own = words(pixels, STREAM_RATE, first, lines, APERTURE, shift)
    if s == 0:
        return own
    word = 1 / WORDS_PER_SECOND
    return ((1 + 2 * s) * own - s * words(pixels, STREAM_RATE, first - word, lines, APERTURE, shift)
            - s * words(pixels, STREAM_RATE, first + word, lines, APERTURE, shift))


def read_wav(path):
    with wave.open(path) as w:
        frames, channels, width, rate = (w.readframes(w.getnframes()), w.getnchannels(),
                                         w.getsampwidth(), w.getframerate())
    data = np.frombuffer(frames, np.int16 if width == 2 else np.uint8).astype(float)
    return data.reshape(-1, channels).mean(axis=1), rate


def mended(pixels):
    out = pixels.copy()
    for end in range(BLOCK, len(out) - 1, BLOCK):
        before, after = out[end - 2], out[end + 1]
        out[end - 1], out[end] = (2 * before + after) / 3, (before + 2 * after) / 3
    return out


def line_shifts(pic, truth_line, pixels, first, lines):
    """Each line's shift (in pixels) at which the model d (s = 0.1) matches it best."""
    shifts = np.arange(-1.0, 1.0001, 0.02)
    models = [sharpened(pixels, first, lines, 0.1, np.full(lines, s)) for s in shifts]
    found = []
    for y in range(min(len(pic), lines - truth_line)):
        scores = [np.corrcoef(pic[y], m[truth_line + y])[0, 1] for m in models]
        found.append(shifts[int(np.argmax(scores))] * STEP)
    return np.array(found)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("bin", help="the folder of the built tools")
    parser.add_argument("--snr", default="60,30")
    parser.add_argument("--rate", default="48000")
    parser.add_argument("--lines", type=int, default=256)
    parser.add_argument("--seed", default="1")
    args = parser.parse_args()
    tool = {name: os.path.join(os.path.abspath(args.bin), name)
            for name in ("tulma-synth", "tulma-decode", "tulma_audio_convert")}
    lines = args.lines
    with tempfile.TemporaryDirectory(prefix="tulma-ceiling-") as folder:
        def run(*command):
            subprocess.run(command, cwd=folder, check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)

        def at(name):
            return os.path.join(folder, name)

        for snr in args.snr.split(","):
            run(tool["tulma-synth"], "--rate", args.rate, "--lines", str(lines), "--snr", snr, "--seed",
                args.seed, "r-8.wav")
            channels = "2" if int(args.rate) > 20000 else "1"
            run("sox", "r-8.wav", "-b", "16", "-e", "signed-integer", "-c", channels, "r.wav")
            run(tool["tulma_audio_convert"], "r.wav", "conv.bin")
            run(tool["tulma-decode"], "-q", "--raw", "-o", "now.png", "r.wav")
            run(tool["tulma-decode"], "-q", "-o", "former.png", "r.wav", "/E+0", "/O+0", "/C-480")
            truth = picture(at("r-8.truth.png"))[:lines]
            print(f"\n{args.rate} Hz, {snr} dB, seed {args.seed}, {lines} lines"
                  f"{'':27}{'word':>9}{'window':>9}{'centre':>9}")

            def row(name, signal, rate, first):
                print(f"{name:<67}" + "".join(f"{corr(words(signal, rate, first, lines, w), truth):9.5f}"
                                              for w in (1.0, APERTURE, 0.0)))

            recording, rate = read_wav(at("r.wav"))
            row("a  the recording's envelope", envelope(recording), rate, 0.0)
            spectrum = np.fft.rfft(recording - recording.mean())
            spectrum[np.fft.rfftfreq(len(recording), 1 / rate) > STREAM_RATE / 2] = 0
            row("a1 the same, cut at 4800 Hz", envelope(np.fft.irfft(spectrum, len(recording))), rate, 0.0)
            row("a2 the 8-bit 9600 Hz conversion's envelope",
                envelope(np.fromfile(at("conv.bin"), np.uint8).astype(float)), STREAM_RATE, 0.0)
            pixels = np.fromfile(at("now.img"), np.uint8).astype(float)[:lines * 4800]
            first = -0.5 / STREAM_RATE  # a pixel stands between its pair's two samples
            row("b  the engine's pixels (/E+1 /O+1 /C+0) on the true timing", pixels, STREAM_RATE, first)
            row("b1 the same, the block ends mended", mended(pixels), STREAM_RATE, first)
            for s in (0.0, 0.1, 0.2):
                print(f"{f'd  b1 through the resampler window, s = {s}':<67}"
                      f"{corr(sharpened(mended(pixels), first, lines, s), truth):9.5f}")
            for name, label in (("now.png", "c  tulma-decode"),
                                ("former.png", "c  tulma-decode, former start values /E+0 /O+0 /C-480")):
                pic = picture(at(name))
                n = min(len(pic), lines) - 2
                truth_line = int(np.argmax([corr(pic[:n], truth[k:k + n]) for k in range(3)]))
                shifts = line_shifts(pic, truth_line, pixels, first, lines)
                print(f"{label:<67}{best_corr(pic, truth):9.5f}   lines off the true timing by "
                      f"{shifts.mean():+.3f} pixels, spread {shifts.std():.3f}, at most {np.abs(shifts).max():.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
