#!/bin/sh
# SPDX-License-Identifier: MIT
# The Debian packages that a cross build for each ARCH given (every target
# of cmake/cross-arches when none is) needs and this machine lacks, one a
# line; nothing when it has them all. The Makefile says them for ARCH=...;
# .ci/run installs them.
set -eu
arches=$(dirname "$0")/../cmake/cross-arches
[ $# -gt 0 ] || set -- $(awk '/^[^# ]/ {print $1}' "$arches")
for arch in "$@"; do
  line=$(awk -v arch="$arch" '$1 == arch' "$arches")
  [ -n "$line" ] || { echo "$0: no ARCH $arch in $arches" >&2; exit 2; }
  set -- $line
  deb=$2 triple=$3 qemu=$5
  command -v "$triple-g++" >/dev/null || echo "g++-$triple"
  # Only recommended by the compiler, so named here for --no-install-recommends.
  [ -e "/usr/$triple/include/stdio.h" ] || echo "libc6-dev-$deb-cross"
  command -v "$qemu" >/dev/null || echo qemu-user
done
# GoogleTest is built from its sources for the target.
[ -e /usr/src/googletest/CMakeLists.txt ] || echo googletest
command -v cmake >/dev/null || echo cmake
command -v ninja >/dev/null || echo ninja-build
