# 64-bit Windows with Debian's mingw-w64 (package g++-mingw-w64-x86-64-posix; the posix thread
# model gives the C++ library its threads). Static linking keeps the programs free of the
# toolchain's DLLs, so wine runs them from the build directory as they are.
include(${CMAKE_CURRENT_LIST_DIR}/toolchain.cmake)
vorkin_cross_toolchain(Windows x86_64 x86_64-w64-mingw32 -posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# Tests (and their discovery) run under wine, in a private quiet prefix.
find_program(VORKIN_WINE NAMES wine wine64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
