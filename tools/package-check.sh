#!/usr/bin/env bash
# Tests the packages that tools/package.sh made, each as a user gets it:
# - a Debian package: its fields, architecture and file list, the README and every page of
#   docs/ among its documents (the same text, compressed with gzip -n); unpacked into a scratch
#   root (dpkg -x), the installed engine started in the installed data directory (natively, or
#   under qemu-arm for armhf) must print its banner, load book.bin rather than book.txt and
#   play through uci / go (tools/package_session.py); `man -l` renders the manual without a
#   warning; lintian reports no error;
# - the Windows zip: its file list, the README and docs/ as the same text with Windows line
#   ends; unpacked, vorkin.exe run under wine in its folder with the same session;
# - book.bin is the same file in every package.
#
# usage: tools/package-check.sh [DIST]      (default: dist/)
# Tools missing are installed with apt-get; a check whose tool cannot be installed is reported
# as skipped. Exit status: 0 when every check ran and passed, 1 when one failed, 77 when none
# failed but some were skipped.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dist="$(cd "${1:-$root/dist}" && pwd)" || exit 1
scratch="$(mktemp -d "${TMPDIR:-/tmp}/vorkin-packages.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

passed=0
failed=()
skipped=()

# Installs Debian packages when missing; status 77 when that is impossible.
require() {
  (source "$root/tools/cross/common.sh" && vorkin_require_packages "$@")
}

pass() { passed=$((passed + 1)); echo "ok     $1"; }
fail() { failed+=("$1"); echo "FAILED $1"; }
skip() { skipped+=("$1"); echo "SKIP   $1"; }

# check NAME COMMAND...: one check, passed when the command succeeds.
check() {
  local name="$1"
  shift
  if "$@"; then pass "$name"; else fail "$name"; fi
}

# A manual that renders without a warning: groff's and man's messages go to standard error.
manual_renders() {
  local warnings
  warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$1" 2>&1 >/dev/null)" || return 1
  [ -z "$warnings" ] || { echo "$warnings"; return 1; }
}

# The engine session of tools/package_session.py, indented under the package's checks.
session() {
  python3 "$root/tools/package_session.py" "$@" | sed 's/^/    /'
}

# The pages of docs/ the packages ship, by name without .md, and where a Debian package has them.
pages=()
deb_pages=()
for page in "$root"/docs/*.md; do
  page="$(basename "$page" .md)"
  pages+=("$page")
  deb_pages+=("usr/share/doc/vorkin/docs/$page.md.gz")
done

# The installed documents under DOCDIR are the tree's, compressed without a name or time stamp.
same_documents() {
  local docdir="$1" doc header
  for doc in README "${pages[@]/#/docs/}"; do
    header="$(head -c 8 "$docdir/$doc.md.gz" | od -An -tx1 | tr -d ' \n')"
    [ "$header" = 1f8b080000000000 ] || { echo "$doc.md.gz: name or time stamp inside"; return 1; }
    zcat "$docdir/$doc.md.gz" | cmp -s - "$root/$doc.md" || { echo "differs: $doc.md"; return 1; }
  done
}

# The README and the pages in FOLDER as .txt: every line ends in CR LF, and without the CRs
# they are the tree's.
windows_text() {
  local folder="$1" doc text
  for doc in README "${pages[@]/#/docs/}"; do
    text="$folder/$doc.txt"
    [ "$(grep -c $'\r$' "$text")" -eq "$(wc -l <"$text")" ] ||
      { echo "not CRLF throughout: $doc.txt"; return 1; }
    tr -d '\r' <"$text" | cmp -s - "$root/$doc.md" || { echo "differs: $doc.txt"; return 1; }
  done
}

has_files() {
  local list="$1" file
  shift
  for file in "$@"; do
    grep -qx "$file" <<<"$list" || { echo "missing: $file"; return 1; }
  done
}

if ! require dpkg file unzip python3 man-db; then
  echo "package checks skipped: dpkg, file, unzip, python3 or man-db cannot be installed"
  exit 77
fi
lintian_ok=1
require lintian || lintian_ok=0

books=()
debs=("$dist"/vorkin_*.deb)
zips=("$dist"/vorkin-*-win64.zip)
[ -e "${debs[0]}" ] || debs=()
[ -e "${zips[0]}" ] || zips=()
if [ ${#debs[@]} -eq 0 ] && [ ${#zips[@]} -eq 0 ]; then
  echo "no packages in $dist: tools/package.sh makes them"
  exit 1
fi

for deb in "${debs[@]}"; do
  name="$(basename "$deb")"
  arch="$(dpkg-deb -f "$deb" Architecture)"
  version="$(dpkg-deb -f "$deb" Version)"
  echo "=== $name"
  dpkg-deb -I "$deb" | sed -n '/^ Package:/,$p'
  echo "--- files"
  dpkg-deb -c "$deb"
  files="$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||')"
  check "$name: the engine, the book, the manual and the documents" has_files "$files" \
    usr/games/vorkin usr/share/games/vorkin/book.bin usr/share/games/vorkin/book.txt \
    usr/share/man/man6/vorkin.6.gz usr/share/doc/vorkin/README.md.gz \
    usr/share/doc/vorkin/copyright usr/share/doc/vorkin/changelog.gz \
    "${deb_pages[@]}"
  check "$name: package named after its version and architecture" \
    test "$name" = "vorkin_${version}_${arch}.deb"

  dir="$scratch/$arch"
  mkdir -p "$dir"
  dpkg -x "$deb" "$dir"
  engine="$dir/usr/games/vorkin"
  data="$dir/usr/share/games/vorkin"
  books+=("$data/book.bin")
  check "$name: the README and docs/ as in the tree, compressed with gzip -n" \
    same_documents "$dir/usr/share/doc/vorkin"
  kind="$(file -b "$engine")"
  echo "--- $kind"
  case "$arch" in
    amd64) machine="x86-64" ;;
    i386) machine="Intel 80386" ;;
    armhf) machine="ARM, EABI5" ;;
    *) machine="?" ;;
  esac
  check "$name: the engine is built for $arch" grep -q "$machine" <<<"$kind"
  depends="$(dpkg-deb -f "$deb" Depends)"
  if grep -q "statically linked" <<<"$kind"; then
    check "$name: static engine, no dependencies" test -z "$depends"
  else
    check "$name: dependencies computed for the dynamic engine" grep -q "libc6" <<<"$depends"
  fi

  echo "--- manual"
  check "$name: man -l renders vorkin.6 without warnings" \
    manual_renders "$dir/usr/share/man/man6/vorkin.6.gz"

  echo "--- lintian"
  if [ "$lintian_ok" = 1 ]; then
    check "$name: lintian reports no error" lintian -I --fail-on error "$deb"
  else
    skip "$name: lintian (cannot be installed)"
  fi

  echo "--- first start, in $data"
  runner=()
  if [ "$arch" = armhf ]; then
    if require qemu-user; then runner=(qemu-arm); else runner=(missing); fi
  fi
  if [ "${runner[0]:-}" = missing ]; then
    skip "$name: engine session (qemu-user cannot be installed)"
  else
    check "$name: installed engine starts, loads book.bin and plays" \
      session "$version" "$data" "${runner[@]}" "$engine"
  fi
done

for zip in "${zips[@]}"; do
  name="$(basename "$zip")"
  version="${name#vorkin-}"
  version="${version%-win64.zip}"
  folder="vorkin-$version-win64"
  echo "=== $name"
  echo "--- files"
  unzip -l "$zip"
  files="$(unzip -Z1 "$zip" | LC_ALL=C sort | tr '\n' ' ')"
  expected="$folder/README.txt $folder/book.bin $folder/book.txt $folder/docs/ "
  for page in "${pages[@]}"; do expected+="$folder/docs/$page.txt "; done
  check "$name: vorkin.exe, book.bin, book.txt, README.txt and docs\\ in one folder" \
    test "$files" = "$expected$folder/vorkin.exe "
  unzip -q "$zip" -d "$scratch/win64"
  dir="$scratch/win64/$folder"
  books+=("$dir/book.bin")
  kind="$(file -b "$dir/vorkin.exe")"
  echo "--- $kind"
  check "$name: vorkin.exe is a 64-bit Windows console program" \
    grep -q "PE32+ executable (console) x86-64" <<<"$kind"
  check "$name: README.txt and docs\\*.txt are the tree's text with Windows line ends" \
    windows_text "$dir"

  echo "--- first start under wine, in its folder"
  if require wine wine64; then
    check "$name: vorkin.exe starts, loads book.bin and plays" \
      session "$version" "$dir" "$root/tools/cross/wine-run" "$dir/vorkin.exe"
  else
    skip "$name: engine session (wine cannot be installed)"
  fi
done

echo "=== book.bin"
sha256sum "${books[@]}" | sed "s|$scratch/||"
check "book.bin is the same file in every package" \
  test "$(sha256sum "${books[@]}" | awk '{print $1}' | sort -u | wc -l)" -eq 1

echo
[ ${#skipped[@]} -ne 0 ] && printf 'skipped: %s\n' "${skipped[@]}"
[ ${#failed[@]} -ne 0 ] && printf 'failed: %s\n' "${failed[@]}"
echo "packages: $passed passed, ${#failed[@]} failed"
[ ${#failed[@]} -ne 0 ] && exit 1
[ ${#skipped[@]} -ne 0 ] && exit 77
exit 0
