# SPDX-License-Identifier: MIT
# armhf (32-bit Raspberry Pi OS, Debian armhf) with Debian's
# g++-arm-linux-gnueabihf, run here under qemu-user:
#   cmake -B build-armhf --toolchain cmake/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_PROCESSOR arm)
set(VOSK_CROSS_TRIPLE arm-linux-gnueabihf)
set(VOSK_CROSS_QEMU qemu-arm)
set(VOSK_DEB_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
