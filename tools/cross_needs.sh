#!/bin/sh
# SPDX-License-Identifier: MIT
# The Debian packages a cross build for ARCH (arm64 or armhf) needs that
# this machine lacks, one a line; nothing when it has them all. The
# Makefile says them for ARCH=...; .ci/run installs them.
set -eu
case ${1:-} in
  arm64) triple=aarch64-linux-gnu qemu=qemu-aarch64 ;;
  armhf) triple=arm-linux-gnueabihf qemu=qemu-arm ;;
  *) echo "usage: $0 arm64|armhf" >&2; exit 2 ;;
esac
command -v "$triple-g++" >/dev/null || echo "g++-$triple"
# Only recommended by the compiler, so named here for --no-install-recommends.
[ -e "/usr/$triple/include/stdio.h" ] || echo "libc6-dev-$1-cross"
command -v "$qemu" >/dev/null || echo qemu-user
# GoogleTest is built from its sources for the target.
[ -e /usr/src/googletest/CMakeLists.txt ] || echo googletest
command -v cmake >/dev/null || echo cmake
command -v ninja >/dev/null || echo ninja-build
