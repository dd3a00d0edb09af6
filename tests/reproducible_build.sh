#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the door twice, from two copies of the sources at different paths,
# in build directories of different names, one after the other, with no
# GoogleTest to be found (as `make run` needs none), and compares what the
# builds made: the programs, the text stores and the source and binary
# packages (dpkg-buildpackage, its tests left out) must be the same, byte
# for byte. The second build runs with another umask and time zone.
# usage: reproducible_build.sh SOURCE_DIR [ARCH]   (ARCH: as make ARCH=...)
set -eu
sources=$1
arch=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build() { # copy build_dir
  mkdir -p "$1"
  (cd "$sources" && tar -cf - --exclude='./build*' --exclude=./.git .) |
    (cd "$1" && tar -xf -)
  # The packages first: their sources are the copy as it is, without a
  # build directory in it.
  DEB_BUILD_OPTIONS=nocheck "$1/tools/package.sh" "$1-package" "$arch" \
    >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
  cmake -S "$1" -B "$1/$2" -G Ninja \
    ${arch:+-DCMAKE_TOOLCHAIN_FILE=$1/cmake/cross.cmake -DVOSK_ARCH=$arch} \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DVOSK_GOOGLETEST_SOURCES="$work/no-googletest" >"$work/log" 2>&1 ||
    { cat "$work/log"; exit 1; }
  if [ -e "$1/$2/unit_tests" ] || grep -q unit_tests "$1/$2/build.ninja"; then
    echo "the tests were configured without GoogleTest"; exit 1
  fi
  cmake --build "$1/$2" --target door >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
}

build "$work/one/vosk11d" build
(umask 077 && TZ=Pacific/Kiritimati build "$work/second-copy/src" out)

# Compares one file of the two builds; says what it compared when they
# agree, and cmp's word on the first difference when they do not.
status=0
compared=0
compare() { # first second
  if cmp "$1" "$2"; then
    compared=$((compared + 1))
    echo "same: ${1#"$work"/one/} ($(wc -c <"$1") bytes," \
      "sha256 $(sha256sum <"$1" | cut -d' ' -f1))"
  else
    status=1
  fi
}
for file in vosk11d vosk11d.ovr; do
  compare "$work/one/vosk11d/build/$file" "$work/second-copy/src/out/$file"
done
for file in "$work"/one/vosk11d-package/*.deb \
  "$work"/one/vosk11d-package/*.dsc "$work"/one/vosk11d-package/*.tar.*; do
  compare "$file" "$work/second-copy/src-package/${file##*/}"
done
ls "$work"/one/vosk11d-package/*.deb >/dev/null || status=1
if [ $status -eq 0 ]; then
  echo "reproducible: $compared files the same, byte for byte, from sources" \
    "at two paths built in directories of two names, under two umasks and" \
    "time zones"
fi
exit $status
