#!/usr/bin/env bash
# Every quoted include names its header from the top of the tree ("lines/line_period.h"). A
# name that the compiler finds beside the including file instead ("../png/auto_report.h", or
# "support/tool_chain.h" from tests/tools/) reaches past the include folders that keep the
# rooms apart, so the layering probes cannot see it. A header that the build configures from
# NAME.in counts as the tree's.
#
#   check_includes.sh TREE
set -uo pipefail
tree=${1%/}
status=0
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  number=${rest%%:*}
  [[ ${rest#*:} =~ \"([^\"]*)\" ]] || continue
  name=${BASH_REMATCH[1]}
  where="${file#./}:$number: #include \"$name\""
  if [[ "/$name/" == */../* || "/$name/" == */./* ]]; then
    echo "$where climbs through the folders: name the header from the top of the tree"
    status=1
  elif [ ! -f "$tree/$name" ] && [ ! -f "$tree/$name.in" ]; then # NAME.in: the build makes NAME
    echo "$where is found beside its file or nowhere: name the header from the top of the tree"
    status=1
  fi
done < <(cd "$tree" && grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' . \
           --include='*.h' --include='*.cpp' --exclude-dir='.git' --exclude-dir='build*')
[ "$status" -eq 0 ] && echo "every quoted include of $tree names its header from the tree's top"
exit "$status"
