#!/usr/bin/env bash
# Every C++ file of a tree laid out as a .clang-format says: names each file that strays and
# fails when there is one. It rewrites nothing (`clang-format -i FILE` does that).
#
#   scripts/check_tree_format.sh [TREE [STYLE_FILE]]
#
# TREE is the source tree (this script's own by default); STYLE_FILE is the .clang-format to
# hold it to (TREE's own by default).
set -euo pipefail
tree=${1:-"$(dirname "$0")/.."}
style=${2:-"$tree/.clang-format"}
format=$(command -v clang-format || command -v clang-format-14 || true)
if [ -z "$format" ]; then
  echo "check_tree_format.sh: clang-format is missing (Debian's package clang-format)" >&2
  exit 2
fi
laid_out_by=14
version=$("$format" --version | sed -n 's/.*clang-format version \([0-9]*\)\..*/\1/p')
if [ "$version" != "$laid_out_by" ]; then
  echo "check_tree_format.sh: the tree is laid out by clang-format $laid_out_by, this is ${version:-unknown}: not checked"
  exit 77
fi
[ -f "$style" ] || { echo "check_tree_format.sh: no style file $style" >&2; exit 2; }

# One clang-format for the whole tree: each line it objects to begins with its file's name.
# In a git work tree its tracked files (a build folder of any name holds none); elsewhere every
# file, less the folders of builds and of git.
if git -C "$tree" rev-parse --is-inside-work-tree >/dev/null 2>&1 &&
   [ "$(git -C "$tree" rev-parse --show-toplevel)" -ef "$tree" ]; then
  mapfile -d '' files < <(git -C "$tree" ls-files -z -- '*.cpp' '*.h' | sort -z |
                          while IFS= read -r -d '' name; do
                            [ -f "$tree/$name" ] && printf '%s\0' "$tree/$name"
                          done)
else
  mapfile -d '' files < <(find "$tree" \( -name '.git' -o -name 'build*' \) -prune -o \
                               -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
fi
((${#files[@]})) || { echo "check_tree_format.sh: no C++ file under $tree" >&2; exit 2; }
if findings=$("$format" --style="file:$style" --dry-run --Werror "${files[@]}" 2>&1); then
  echo "every C++ file is laid out as .clang-format says"
  exit 0
fi
strays=$(printf '%s\n' "$findings" | sed -n 's/^\(.*\.\(cpp\|h\)\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)
if [ -z "$strays" ]; then
  printf '%s\n' "$findings" >&2
  echo "check_tree_format.sh: clang-format failed" >&2
  exit 2
fi
while IFS= read -r file; do
  echo "${file#"$tree"/} is not laid out as .clang-format says (clang-format -i ${file#"$tree"/})"
done <<<"$strays"
echo "check_tree_format.sh: $(wc -l <<<"$strays") file(s) stray from .clang-format" >&2
exit 1
