#!/usr/bin/env bash
# Builds the .deb from a build tree and checks it as dpkg sees it: its fields (dpkg-deb -I),
# its files (dpkg-deb -c), that the unpacked tools run and their pages format, and that
# dpkg -i installs it and dpkg -r removes it without a trace. dpkg works in a private root with
# its own database, holding the machine's entries for the packages that the .deb depends on,
# so that the dependencies are checked against this machine while the machine stays as it was;
# paths that its dpkg configuration leaves out (the manual pages, in some containers) are kept.
#
#   check_deb_package.sh CPACK CPACK_CONFIG VERSION
# Exit status 77 (skipped) when dpkg is missing.
set -uo pipefail
cpack=$1 config=$2 version=$3

for tool in dpkg dpkg-deb dpkg-query; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed, so there is no .deb to check"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tulma-deb-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

echo "+ cpack -G DEB"
"$cpack" --config "$config" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"; echo "FAIL: cpack could not make the package"; exit 1; }
architecture=$(dpkg --print-architecture)
deb=$work/out/tulma_${version}_${architecture}.deb
[ -f "$deb" ] || { ls -l "$work/out"; echo "FAIL: no $(basename "$deb")"; exit 1; }
echo "package: $(basename "$deb")"

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
expect_field() {
  local value; value=$(field "$1")
  [ "$value" = "$2" ] || fail "$1 is '$value', not '$2'"
}
expect_field Package tulma
expect_field Version "$version"
expect_field Architecture "$architecture"
expect_field Maintainer "TULMA developers <tulma@example.org>"
expect_field Section hamradio
description=$(field Description)
[ "$(head -n 1 <<<"$description")" = "demodulator for recordings of APT weather-satellite pictures" ] ||
  fail "the description's first line is '$(head -n 1 <<<"$description")'"
[ "$(wc -l <<<"$description")" -ge 3 ] || fail "the description has no long part"
long_lines=$(awk 'length > 80' <<<"$description")
[ -z "$long_lines" ] || fail "description lines longer than 80 characters: $long_lines"
depends=$(field Depends)
echo "depends: $depends"
depended=$(sed -e 's/([^)]*)//g' -e 's/[|,]/ /g' <<<"$depends" | tr -s ' ' '\n')
for library in libc6 libstdc++6 libpng16-16 libsndfile1; do
  grep -qxF "$library" <<<"$depended" || fail "Depends does not name $library"
done

# The files: the four tools, their compressed pages and the copyright under /usr, and nothing
# else.
dpkg-deb -c "$deb" >"$work/contents" || fail "dpkg-deb -c cannot list the package"
files=$(awk '$1 !~ /^d/ { print $1, $2, $6 }' "$work/contents" | sort)
expected=$(sort <<'EOF'
-rwxr-xr-x root/root ./usr/bin/tulma
-rwxr-xr-x root/root ./usr/bin/tulma-synth
-rwxr-xr-x root/root ./usr/bin/tulma-png
-rwxr-xr-x root/root ./usr/bin/tulma-decode
-rw-r--r-- root/root ./usr/share/man/man1/tulma.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/tulma-synth.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/tulma-png.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/tulma-decode.1.gz
-rw-r--r-- root/root ./usr/share/doc/tulma/copyright
EOF
)
if [ "$files" != "$expected" ]; then
  fail "the package holds other files than the four tools, their pages and the copyright:"
  diff <(echo "$expected") <(echo "$files")
fi

# The unpacked tools run, and the unpacked pages format without warnings.
dpkg-deb -x "$deb" "$work/unpacked" || fail "dpkg-deb -x cannot unpack the package"
bin=$work/unpacked/usr/bin
usage=$("$bin/tulma" </dev/null)
[ $? -eq 1 ] || fail "tulma without arguments does not end with status 1"
grep -qF "Version $version" <<<"$usage" || fail "tulma's usage text does not show Version $version"

# The copyright file, in Debian's machine-readable format, grants what tulma's banner says.
copyright=$work/unpacked/usr/share/doc/tulma/copyright
notice="Free to use, copy and change; it comes with no warranty of any kind."
grep -qF "$notice" <<<"$(tr -s ' \n' ' ' <<<"$usage")" || fail "tulma's banner no longer says: $notice"
if [ -f "$copyright" ]; then
  head -n 1 "$copyright" | grep -qxF "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
    fail "the copyright file is not in Debian's machine-readable format"
  grep -qF "$notice" <<<"$(tr -s ' \n' ' ' <"$copyright")" || fail "the copyright file does not say: $notice"
else
  fail "the package has no /usr/share/doc/tulma/copyright"
fi
"$bin/tulma-synth" --help >/dev/null || fail "tulma-synth --help fails"
"$bin/tulma-png" --help >/dev/null || fail "tulma-png --help fails"
"$bin/tulma-decode" --help >/dev/null || fail "tulma-decode --help fails"
for page in "$work"/unpacked/usr/share/man/man1/*.1.gz; do
  warnings=$(gzip -dc "$page" | groff -ww -man -z 2>&1)
  [ -z "$warnings" ] || fail "$(basename "$page") formats with warnings: $warnings"
done

# dpkg -i and dpkg -r in the private root.
root=$work/root admin=$work/admin
mkdir -p "$root" "$admin/info" "$admin/updates" "$admin/triggers"
: >"$admin/status"
: >"$admin/available"
for package in $depended; do
  if dpkg-query -s "$package" >"$work/entry" 2>/dev/null; then
    cat "$work/entry" >>"$admin/status"
    echo >>"$admin/status"
    cp /var/lib/dpkg/info/"$package".list /var/lib/dpkg/info/"$package":*.list "$admin/info/" 2>/dev/null
  fi
done
private_dpkg() {
  dpkg --instdir="$root" --admindir="$admin" --log="$work/dpkg.log" --no-triggers --path-include='*' \
       --force-not-root --force-script-chrootless "$@"
}
echo "+ dpkg -i $(basename "$deb")"
if private_dpkg -i "$deb" >"$work/install.log" 2>&1; then
  status=$(dpkg-query --admindir="$admin" -W -f='${Status}' tulma 2>/dev/null)
  [ "$status" = "install ok installed" ] || fail "after dpkg -i the package is '$status'"
  for path in usr/bin/tulma usr/bin/tulma-synth usr/bin/tulma-png usr/bin/tulma-decode \
              usr/share/man/man1/tulma.1.gz usr/share/man/man1/tulma-synth.1.gz \
              usr/share/man/man1/tulma-png.1.gz usr/share/man/man1/tulma-decode.1.gz \
              usr/share/doc/tulma/copyright; do
    [ -f "$root/$path" ] || fail "dpkg -i did not install /$path"
  done
  "$root/usr/bin/tulma-synth" --help >/dev/null || fail "the installed tulma-synth does not run"

  echo "+ dpkg -r tulma"
  private_dpkg -r tulma >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "dpkg -r failed"; }
  grep -i 'warning' "$work/remove.log" && fail "dpkg -r warned"
  status=$(dpkg-query --admindir="$admin" -W -f='${Status}' tulma 2>/dev/null)
  case $status in "" | "unknown ok not-installed" | "deinstall ok not-installed") ;;
    *) fail "after dpkg -r the package is '$status'" ;;
  esac
  left=$(cd "$root" && find . -mindepth 1 | sort)
  [ -z "$left" ] || fail "dpkg -r left behind: $left"
else
  cat "$work/install.log"
  fail "dpkg -i failed (are the Depends installed on this machine?)"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures checks of the package failed"
  exit 1
fi
echo "the package holds the four tools, their pages and the copyright, installs and removes cleanly"
