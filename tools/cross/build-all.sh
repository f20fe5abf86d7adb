#!/usr/bin/env bash
# All three cross targets, one after the other. A target whose toolchain cannot be installed
# is reported as skipped; any other failure stops the run.
here="$(dirname "$0")"
source "$here/common.sh"
cmake_args=("$@")
build() { "$here/build-$1.sh" "${cmake_args[@]}"; }
vorkin_each_target build i386 armhf win64
if [ ${#VORKIN_SKIPPED_TARGETS[@]} -ne 0 ]; then
  echo "=== cross targets skipped (toolchain not installable): ${VORKIN_SKIPPED_TARGETS[*]}"
fi
