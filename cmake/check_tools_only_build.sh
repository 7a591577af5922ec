#!/usr/bin/env bash
# The build for users who only want the tools: the `tools` preset configures and builds in a
# fresh folder with GoogleTest and Google Benchmark out of reach, and gives the four tools and
# no other program. It compiles without optimisation, which has nothing to do with what it
# checks and takes half the time.
#
#   check_tools_only_build.sh CMAKE SOURCE_FOLDER
set -uo pipefail
cmake=$1 source=$2

build=$(mktemp -d "${TMPDIR:-/tmp}/tulma-tools-XXXXXX")
trap 'rm -rf "$build"' EXIT
"$cmake" --preset tools -S "$source" -B "$build" \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
  -DCMAKE_CXX_FLAGS_RELEASE="-O0 -DNDEBUG" >"$build.log" 2>&1 &&
  "$cmake" --build "$build" --parallel "$(nproc 2>/dev/null || echo 2)" >>"$build.log" 2>&1
status=$?
[ "$status" -eq 0 ] || { cat "$build.log"; rm -f "$build.log"; echo "FAIL: the tools preset does not configure and build"; exit 1; }
rm -f "$build.log"

programs=$(cd "$build/bin" && ls | sort | tr '\n' ' ')
[ "$programs" = "tulma tulma-decode tulma-png tulma-synth " ] || { echo "FAIL: the tools build made: $programs"; exit 1; }
usage=$("$build/bin/tulma" </dev/null)
grep -q "Usage is:" <<<"$usage" || { echo "FAIL: the built tulma shows no usage text"; exit 1; }
echo "the tools preset builds tulma, tulma-synth, tulma-png and tulma-decode without the test packages"
