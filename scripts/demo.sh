#!/usr/bin/env bash
# The demo: tulma-synth makes a recording of the built-in test card (9600 samples a second),
# tulma demodulates it with the start values of a .WAV file, and tulma-png finds the lines,
# straightens them into demo.png and suggests the /C and /F that give straight lines at the
# source; tulma then runs again with them, and tulma-png measures the lines it gives.
set -euo pipefail
bin=${1:?usage: demo.sh BUILD_BIN_FOLDER [OUTPUT_FOLDER]}
out=${2:-demo-output}
case $bin in /*) ;; *) bin=$PWD/$bin ;; esac
mkdir -p "$out"
cd "$out"
rm -f demo.wav demo.truth.png demo.img demo.png again.img again.png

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

echo
echo "demo: the straightened test card is $PWD/demo.png (its true picture: demo.truth.png)"
