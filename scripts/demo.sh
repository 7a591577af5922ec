#!/usr/bin/env bash
# The demo: tulma-synth makes a recording of the built-in test card (9600 samples a second),
# tulma demodulates it with the start values of a .WAV file, and tulma-png finds the lines,
# straightens them into demo.png and suggests the /C and /F that give straight lines at the
# source; tulma then runs again with them, and tulma-png measures the lines it gives. Then the
# picture products: a made-up scene of sea, land and cloud sent as NOAA-19 sends it (channel 2
# and channel 4), whose telemetry tulma-png reads to make a temperature and a false-colour
# picture.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:?usage: demo.sh BUILD_BIN_FOLDER [OUTPUT_FOLDER]}
out=${2:-demo-output}
case $bin in /*) ;; *) bin=$PWD/$bin ;; esac
mkdir -p "$out"
cd "$out"
rm -f demo.wav demo.truth.png demo.img demo.png again.img again.png
rm -f scene-visible.pgm scene-kelvin.pgm products.wav products.truth.png products.truth-kelvin.csv products.img
rm -f temperature.png temperature.csv false-colour.png

echo "== tulma-synth: the test card, 128 lines (64 s) at 9600 samples a second"
"$bin/tulma-synth" --lines 128 demo.wav

echo "== tulma: demodulating with the .WAV start values (/C-480)"
"$bin/tulma" ./demo.wav demo.img </dev/null | tr '\r' '\n' | tail -n 2

echo "== tulma-png --auto --apt --normalize"
report=$("$bin/tulma-png" --auto --apt --normalize --tulma "demo.wav" demo.img demo.png)
echo "$report"
suggested=$(sed -n 's/^suggested: \(\/C[-+][0-9]*\) \(\/F[-+][0-9]*\).*/\1 \2/p' <<<"$report")

echo "== tulma again with the suggested $suggested"
# shellcheck disable=SC2086 # two options
"$bin/tulma" ./demo.wav again.img $suggested </dev/null >/dev/null
"$bin/tulma-png" --auto --tulma "demo.wav $suggested" again.img again.png | sed -n '1,3p'

echo "== tulma-synth: a scene of sea, land and cloud, 160 lines, as NOAA-19 sends channels 2 and 4"
python3 "$here/products_scene.py" 160 scene-visible.pgm scene-kelvin.pgm
"$bin/tulma-synth" --satellite 19 --channels 2,4 --lines 160 --image-a scene-visible.pgm \
  --temperature-b scene-kelvin.pgm --temperature-range 210,310 products.wav | tail -n 1
"$bin/tulma" ./products.wav products.img /C+0 </dev/null >/dev/null

echo "== tulma-png --telemetry --satellite 19 --product temperature, then --product false-colour"
"$bin/tulma-png" --auto --apt --telemetry --satellite 19 --product temperature --temperature-csv temperature.csv \
  --tulma "products.wav /C+0" products.img temperature.png | sed -n '/^frame 1/,/^channel B counts/p;/^temperature:/p'
"$bin/tulma-png" --auto --apt --satellite 19 --product false-colour --tulma "products.wav /C+0" products.img \
  false-colour.png | sed -n '/^false colour:/p'

echo
echo "demo: the straightened test card is $PWD/demo.png (its true picture: demo.truth.png);"
echo "the scene's temperatures are in $PWD/temperature.png and temperature.csv, its false colours in false-colour.png"
