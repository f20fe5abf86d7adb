# What the cross toolchain files share, included by them:
#   vorkin_cross_toolchain(SYSTEM PROCESSOR TRIPLE [SUFFIX])
# Debian's cross compiler TRIPLE-gcc/g++ (with SUFFIX, such as -posix), libraries and headers
# from its root /usr/TRIPLE, programs from the host, and statically linked programs.
macro(vorkin_cross_toolchain system processor triple)
  set(CMAKE_SYSTEM_NAME ${system})
  set(CMAKE_SYSTEM_PROCESSOR ${processor})
  set(CMAKE_C_COMPILER ${triple}-gcc${ARGN})
  set(CMAKE_CXX_COMPILER ${triple}-g++${ARGN})
  set(CMAKE_FIND_ROOT_PATH /usr/${triple})
  set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
endmacro()
