# SPDX-License-Identifier: MIT
# What the toolchain files for Debian's cross compilers share. The including
# file sets VOSK_CROSS_TRIPLE (the compilers' prefix, also the name of the
# target's library root under /usr) and VOSK_CROSS_QEMU (the qemu-user
# program that runs the target's code here).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${VOSK_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VOSK_CROSS_TRIPLE}-g++)

# Headers and libraries come from the target's root only; programs (cmake,
# gzip, dpkg-shlibdeps) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VOSK_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The build's own programs (the text store builder, the stamper) and every
# test run through this; -L is where the target's dynamic loader and
# libraries are.
find_program(VOSK_CROSS_QEMU_PATH ${VOSK_CROSS_QEMU})
if(NOT VOSK_CROSS_QEMU_PATH)
  message(FATAL_ERROR "${VOSK_CROSS_QEMU} not found: apt-get install qemu-user")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${VOSK_CROSS_QEMU_PATH} -L /usr/${VOSK_CROSS_TRIPLE})
