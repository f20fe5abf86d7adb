# 32-bit ARM Linux (hard float) with Debian's cross compiler (package g++-arm-linux-gnueabihf).
# Programs are linked statically and run under qemu-user, which also starts the engine for the
# protocol tests (no binfmt registration is needed).
include(${CMAKE_CURRENT_LIST_DIR}/toolchain.cmake)
vorkin_cross_toolchain(Linux armv7l arm-linux-gnueabihf)
find_program(VORKIN_QEMU_ARM NAMES qemu-arm qemu-arm-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VORKIN_QEMU_ARM})
