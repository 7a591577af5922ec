#!/usr/bin/env bash
# The built-in example: makes a small recording (a 2400 Hz tone whose strength steps up and
# down, 9600 samples a second), demodulates it with tulma and shows what came out.
set -euo pipefail
bin=${1:?usage: demo.sh BUILD_BIN_FOLDER}
out=${2:-demo-output}
mkdir -p "$out"
cd "$out"
python3 - <<'PY'
import math
samples = bytearray()
for i in range(5 * 9600):
    level = 0.2 + 0.7 * ((i // 4800) % 4) / 3          # a new brightness every line
    samples.append(int(128 + 127 * level * math.sin(math.pi / 2 * i + 0.3)) & 255)
open("tone.bin", "wb").write(samples)
PY
"$bin/tulma" ./tone.bin ./tone.img </dev/null
echo "demo: $(wc -c < tone.img) pixels in $out/tone.img (4800 a line)"
