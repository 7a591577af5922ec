#!/usr/bin/env bash
# Formats each page with every groff warning on, and lints it with mandoc where mandoc is
# installed: any warning fails. Also checks that each page's title names its file.
set -uo pipefail
status=0
for page in "$@"; do
  if [ ! -r "$page" ]; then
    echo "FAIL $page: cannot be read"; status=1; continue
  fi
  warnings=$(groff -ww -man -z "$page" 2>&1) || { echo "FAIL $page: groff failed"; status=1; }
  if [ -n "$warnings" ]; then
    echo "FAIL $page: groff -ww -man warns:"; echo "$warnings"; status=1
  fi
  if command -v mandoc >/dev/null; then
    warnings=$(mandoc -T lint "$page" 2>&1)
    if [ -n "$warnings" ]; then
      echo "FAIL $page: mandoc -T lint reports:"; echo "$warnings"; status=1
    fi
  fi
  # .TH TULMA\-PNG 1 ... belongs in tulma-png.1
  title=$(sed -n 's/^\.TH \([^ ]*\) \([0-9]\).*/\1.\2/p' "$page" | sed 's/\\-/-/g' | tr '[:upper:]' '[:lower:]')
  if [ "$title" != "$(basename "$page")" ]; then
    echo "FAIL $page: its .TH line names '$title'"; status=1
  fi
done
command -v mandoc >/dev/null || echo "note: mandoc is not installed, so only groff checked the pages"
[ "$status" -eq 0 ] && echo "$# pages format without warnings"
exit "$status"
