#!/usr/bin/env bash
# Formats the C++ sources with the tree's .clang-format; with --check, changes nothing and fails
# when a file differs. Layout differs between clang-format releases, so the check runs only with
# the release the tree is formatted with (VORKIN_CLANG_FORMAT_MAJOR) and is skipped with a
# message (status 77) otherwise.
set -u
cd "$(dirname "$0")/.."
want=${VORKIN_CLANG_FORMAT_MAJOR:-14}

tool=""
for candidate in "clang-format-$want" clang-format; do
  if command -v "$candidate" >/dev/null 2>&1; then
    tool=$candidate
    break
  fi
done
if [ -z "$tool" ] && command -v apt-get >/dev/null 2>&1 && [ "$(id -u)" = 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang-format >/dev/null 2>&1 ||
    { apt-get update -qq >/dev/null 2>&1 &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang-format >/dev/null 2>&1; }
  command -v clang-format >/dev/null 2>&1 && tool=clang-format
fi
if [ -z "$tool" ]; then
  echo "format check skipped: clang-format could not be installed"
  exit 77
fi
major=$("$tool" --version | sed -n 's/.*version \([0-9]*\).*/\1/p')
if [ "$major" != "$want" ]; then
  echo "format check skipped: $tool is release $major, the tree is formatted with $want"
  exit 77
fi

mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
  if "$tool" --dry-run --Werror "${files[@]}" 2>/tmp/vorkin-format.$$; then
    rm -f /tmp/vorkin-format.$$
    echo "format check: ${#files[@]} files as .clang-format lays them out"
    exit 0
  fi
  grep -o '^[^:]*:[0-9]*' /tmp/vorkin-format.$$ | sort -u | head -20
  rm -f /tmp/vorkin-format.$$
  echo "format check failed: run tools/format.sh to lay the files out"
  exit 1
fi
"$tool" -i "${files[@]}"
