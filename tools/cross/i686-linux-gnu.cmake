# 32-bit x86 Linux with Debian's cross compiler (package g++-i686-linux-gnu).
# Static linking: the host has no i386 C library, and the kernel runs the binaries directly.
include(${CMAKE_CURRENT_LIST_DIR}/toolchain.cmake)
vorkin_cross_toolchain(Linux i686 i686-linux-gnu)
# The x87 unit keeps 80-bit intermediates, so "st 0.3" would truncate 0.3 x 1000 to 299 ms
# where every other target gets 300; SSE2 arithmetic gives the same doubles everywhere.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
