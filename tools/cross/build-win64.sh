#!/usr/bin/env bash
# 64-bit Windows: builds the engine and the tests with mingw-w64 and runs the tests under wine
# (in a private prefix, see wine-run), with the checks that need a Linux parent. Extra
# arguments go to CMake.
source "$(dirname "$0")/common.sh"
vorkin_require_packages cmake make g++-mingw-w64-x86-64-posix wine wine64 googletest python3
vorkin_build_and_test win64 x86_64-w64-mingw32.cmake "$@"
