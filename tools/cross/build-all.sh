#!/usr/bin/env bash
# All three cross targets, one after the other. A target whose toolchain cannot be installed
# is reported as skipped; any other failure stops the run.
set -uo pipefail
here="$(dirname "$0")"
skipped=()
for target in i386 armhf win64; do
  echo "=== $target"
  "$here/build-$target.sh" "$@"
  status=$?
  if [ "$status" -eq 77 ]; then
    skipped+=("$target")
  elif [ "$status" -ne 0 ]; then
    echo "=== $target failed (status $status)"
    exit "$status"
  fi
done
if [ ${#skipped[@]} -ne 0 ]; then
  echo "=== cross targets skipped (toolchain not installable): ${skipped[*]}"
fi
