#!/usr/bin/env bash
# The C++ lines changed since a base (main, unless another is named), as .clang-format lays them
# out: prints what clang-format would change in those lines only and fails when there is
# anything. Lines nobody touched are left as they are until the whole tree is formatted once.
#
#   scripts/check_format.sh [BASE]
set -euo pipefail
cd "$(dirname "$0")/.."
base=${1:-main}
format_diff=$(command -v clang-format-diff || command -v clang-format-diff-14 || true)
if [ -z "$format_diff" ]; then
  echo "check_format.sh: clang-format-diff is missing (Debian's package clang-format)" >&2
  exit 2
fi
since=$(git merge-base "$base" HEAD) || {
  echo "check_format.sh: no common commit with $base" >&2
  exit 2
}

changes=$(git diff -U0 --no-color "$since" -- '*.cpp' '*.h' | "$format_diff" -p1)
if [ -n "$changes" ]; then
  printf '%s\n' "$changes"
  echo "check_format.sh: the lines above, changed since $base, stray from .clang-format" >&2
  exit 1
fi
echo "the C++ lines changed since $base are laid out as .clang-format says"
