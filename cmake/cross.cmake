# SPDX-License-Identifier: MIT
# The toolchain file of a cross build for VOSK_ARCH, one of the targets in
# cmake/cross-arches: Debian's cross compilers, with every program the build
# makes (the text store builder, the stamper, the tests) run under qemu-user.
#   cmake -B build-armhf --toolchain cmake/cross.cmake -DVOSK_ARCH=armhf
# (`make ARCH=armhf` does this.) Sets VOSK_DEB_ARCH, the package's Debian
# architecture.
# The checks' test projects read this file again, VOSK_ARCH unset in some
# (check_ipo_supported's): the environment carries it to them.
if(VOSK_ARCH)
  set(ENV{VOSK_CROSS_ARCH} ${VOSK_ARCH})
else()
  set(VOSK_ARCH $ENV{VOSK_CROSS_ARCH})
endif()
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/cross-arches target
  REGEX "^${VOSK_ARCH}[ \t]")
if(NOT VOSK_ARCH OR NOT target)
  file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/cross-arches known REGEX "^[^# \t]")
  list(TRANSFORM known REPLACE "[ \t].*" "")
  message(FATAL_ERROR "VOSK_ARCH is one of: ${known}")
endif()
string(REGEX REPLACE "[ \t]+" ";" target "${target}")
list(GET target 1 VOSK_DEB_ARCH)
list(GET target 2 triple)
list(GET target 3 flags)
list(SUBLIST target 4 -1 emulator)

set(CMAKE_SYSTEM_NAME Linux)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR ${triple})
set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)
if(NOT flags STREQUAL "-")
  string(REPLACE "," " " flags "${flags}")
  set(CMAKE_C_FLAGS_INIT "${flags}")
  set(CMAKE_CXX_FLAGS_INIT "${flags}")
endif()

# Headers and libraries come from the target's root only; programs (cmake,
# gzip, dpkg-shlibdeps) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -L is where the target's dynamic loader and libraries are. The loader
# would also read this machine's loader cache, which names the target's
# libraries of this machine's own where they are installed too (libc6:armhf
# beside libc6-armhf-cross, as a cross dpkg-buildpackage wants): a C library
# of another build than the loader's, and every fork crashes. Its search
# path (/lib inside that root) comes before the cache.
list(POP_FRONT emulator qemu)
find_program(VOSK_CROSS_QEMU_PATH ${qemu})
if(NOT VOSK_CROSS_QEMU_PATH)
  message(FATAL_ERROR "${qemu} not found: apt-get install qemu-user")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${VOSK_CROSS_QEMU_PATH} ${emulator}
  -L /usr/${triple} -E LD_LIBRARY_PATH=/lib)
