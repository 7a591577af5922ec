#!/usr/bin/env bash
# Each option that a tool's own usage text names has an entry of its own in the tool's page,
# and each option entry of a page is one that the tool knows.
set -uo pipefail
tulma=$1 synth=$2 png=$3 decode=$4
status=0

# The options that the entries of a page (a .TP followed by the option in bold) document.
entries() {
  awk 'after_tp && /^\.B[IR]* / { print $2 } { after_tp = ($0 ~ /^\.T[PQ]/) }' "$1" |
    sed -e 's/\\-/-/g' -e 's/"//g' -e 's/\\fR.*//' -e 's/^\(\/[A-Z]\).*/\1/'
}

check() {
  local page=$1 known=$2 documented failed=0
  documented=$(entries "$page" | sort -u)
  for option in $known; do
    grep -qxF -- "$option" <<<"$documented" || { echo "FAIL $page: no entry for $option"; failed=1; }
  done
  for option in $(grep -E '^(--|/)' <<<"$documented"); do
    grep -qwF -- "$option" <<<"$known" || { echo "FAIL $page: $option is not an option of the tool"; failed=1; }
  done
  if [ "$failed" -eq 0 ]; then
    echo "$page: $(wc -w <<<"$known") options, each with its entry"
  else
    status=1
  fi
}

# tulma's usage line: tulma infile [outfile] [/E+val] [/O-val] ... [/S=scale]
tulma_options=$("$tulma" </dev/null | sed -n 's/^ *tulma infile //p' | grep -oE '/[A-Z]' | sort -u)
[ -n "$tulma_options" ] || { echo "FAIL: tulma printed no usage line"; exit 1; }
check tulma.1 "$tulma_options"

# The companions' --help: an option stands first on its line, its short form before it
# ("  -o, --output FILE"); tulma-decode names tulma's own options on a line of their own.
for tool in "$synth" "$png" "$decode"; do
  help=$("$tool" --help)
  options=$(grep -oE '^ +(-[a-z], )?--[a-z0-9-]+' <<<"$help" | grep -oE -- '--[a-z0-9-]+' | sort -u)
  [ -n "$options" ] || { echo "FAIL: $tool --help names no option"; status=1; continue; }
  tulmas=$(grep -E '^ +/E' <<<"$help" | grep -oE '/[A-Z]' | sort -u)
  check "$(basename "$tool").1" "$options $tulmas --help"
done
exit "$status"
