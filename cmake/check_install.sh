#!/usr/bin/env bash
# `cmake --install` into a fresh prefix puts the four tools in bin/, their pages in
# share/man/man1/ and the copyright in share/doc/tulma/, and nothing else; the installed tools run
# and man finds the pages.
#
#   check_install.sh CMAKE BUILD_FOLDER
set -uo pipefail
cmake=$1 build=$2

prefix=$(mktemp -d "${TMPDIR:-/tmp}/tulma-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1
status=$?
cat "$prefix.log"; rm -f "$prefix.log"
[ "$status" -eq 0 ] || { echo "FAIL: cmake --install failed"; exit 1; }

failures=0
installed=$(cd "$prefix" && find . -type f -printf '%m %p\n' | sort)
expected=$(sort <<'LIST'
755 ./bin/tulma
755 ./bin/tulma-synth
755 ./bin/tulma-png
755 ./bin/tulma-decode
644 ./share/man/man1/tulma.1.gz
644 ./share/man/man1/tulma-synth.1.gz
644 ./share/man/man1/tulma-png.1.gz
644 ./share/man/man1/tulma-decode.1.gz
644 ./share/doc/tulma/copyright
LIST
)
if [ "$installed" != "$expected" ]; then
  echo "FAIL: the install holds other files than the four tools, their pages and the copyright:"
  diff <(echo "$expected") <(echo "$installed")
  failures=$((failures + 1))
fi

usage=$("$prefix/bin/tulma" </dev/null)
grep -q "Version 1.1" <<<"$usage" || { echo "FAIL: the installed tulma shows no usage text"; failures=$((failures + 1)); }
for tool in tulma-synth tulma-png tulma-decode; do
  "$prefix/bin/$tool" --help >/dev/null || { echo "FAIL: the installed $tool --help fails"; failures=$((failures + 1)); }
done
# man looks in share/man beside a bin/ folder on the PATH.
for page in tulma tulma-synth tulma-png tulma-decode; do
  found=$(env -u MANPATH PATH="$prefix/bin:$PATH" man -w "$page" 2>/dev/null)
  [ "$found" = "$prefix/share/man/man1/$page.1.gz" ] ||
    { echo "FAIL: man finds '$found' for $page, not the installed page"; failures=$((failures + 1)); }
done

[ "$failures" -eq 0 ] || exit 1
echo "installed: the four tools and their pages, and man finds them"
