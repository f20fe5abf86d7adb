#!/usr/bin/env bash
# 32-bit ARM Linux (hard float): builds the engine and the tests with the ARM cross compiler
# and runs the tests under qemu-user. Extra arguments go to CMake.
source "$(dirname "$0")/common.sh"
vorkin_require_packages cmake make g++-arm-linux-gnueabihf qemu-user googletest
vorkin_build_and_test armhf arm-linux-gnueabihf.cmake "$@"
