#!/usr/bin/env bash
# All three cross targets, one after the other; stops at the first failure.
set -euo pipefail
here="$(dirname "$0")"
for target in i386 armhf win64; do
  echo "=== $target"
  "$here/build-$target.sh" "$@"
done
