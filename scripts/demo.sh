#!/usr/bin/env bash
# The demo: tulma-synth makes a recording of the built-in test card as a sound card would hold
# it (48000 samples a second), SoX makes it a 16-bit stereo FLAC, and tulma-decode turns that
# into demo.png in one command: the conversion to tulma's 8-bit 9600 Hz stream, tulma's own
# engine, the lines found and cut at their syncs, the contrast from the telemetry wedges. Then
# the picture products: a made-up scene of sea, land and cloud sent as NOAA-19 sends it
# (channel 2 and channel 4), recorded at 11025 Hz, whose telemetry tulma-decode reads to make a
# temperature and a false-colour picture.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:?usage: demo.sh BUILD_BIN_FOLDER [OUTPUT_FOLDER]}
out=${2:-demo-output}
case $bin in /*) ;; *) bin=$PWD/$bin ;; esac
mkdir -p "$out"
cd "$out"
rm -f demo.wav demo.truth.png demo.flac demo.png
rm -f scene-visible.pgm scene-kelvin.pgm products8.wav products8.truth.png products8.truth-kelvin.csv products.wav
rm -f temperature.png temperature.csv false-colour.png

echo "== tulma-synth: the test card, 128 lines (64 s) at 48000 samples a second; SoX: 16-bit stereo FLAC"
"$bin/tulma-synth" --rate 48000 --snr 30 --ppm 25 --lines 128 demo.wav | tail -n 1
sox demo.wav -b 16 -c 2 demo.flac

echo "== tulma-decode demo.flac"
"$bin/tulma-decode" demo.flac

echo "== tulma-synth: a scene of sea, land and cloud, 160 lines, as NOAA-19 sends channels 2 and 4, at 11025 Hz"
python3 "$here/products_scene.py" 160 scene-visible.pgm scene-kelvin.pgm
"$bin/tulma-synth" --satellite 19 --channels 2,4 --lines 160 --rate 11025 --image-a scene-visible.pgm \
  --temperature-b scene-kelvin.pgm --temperature-range 210,310 products8.wav | tail -n 1
sox products8.wav -b 16 products.wav

echo "== tulma-decode --telemetry --satellite 19 --product temperature, then --product false-colour"
"$bin/tulma-decode" --telemetry --satellite 19 --product temperature --temperature-csv temperature.csv \
  -o temperature.png products.wav | sed -n '/^  frame 1/,/^  channel B counts/p;/^  temperature:/p'
"$bin/tulma-decode" --satellite 19 --product false-colour -o false-colour.png products.wav |
  sed -n '/^  false colour:/p'

echo
echo "demo: the test card, decoded from a FLAC, is $PWD/demo.png (its true picture: demo.truth.png);"
echo "the scene's temperatures are in $PWD/temperature.png and temperature.csv, its false colours in false-colour.png"
