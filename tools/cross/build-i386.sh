#!/usr/bin/env bash
# 32-bit x86 Linux: builds the engine and the tests with the i686 cross compiler and runs the
# tests natively (the programs are static). Extra arguments go to CMake.
source "$(dirname "$0")/common.sh"
vorkin_require_packages cmake make g++-i686-linux-gnu googletest
vorkin_build_and_test i386 i686-linux-gnu.cmake "$@"
