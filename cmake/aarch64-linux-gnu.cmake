# SPDX-License-Identifier: MIT
# arm64 (a 64-bit Raspberry Pi OS, Debian arm64) with Debian's
# g++-aarch64-linux-gnu, run here under qemu-user:
#   cmake -B build-arm64 --toolchain cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VOSK_CROSS_TRIPLE aarch64-linux-gnu)
set(VOSK_CROSS_QEMU qemu-aarch64)
set(VOSK_DEB_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
