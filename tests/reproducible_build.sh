#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the door twice, from two copies of the sources at different paths,
# in build directories of different names, one after the other, with no
# GoogleTest to be found (as `make run` needs none), and compares what the
# builds made: the programs, the text stores and the packages must be the
# same, byte for byte.
# usage: reproducible_build.sh SOURCE_DIR [TOOLCHAIN_FILE]
set -eu
sources=$1
toolchain=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build() { # copy build_dir
  mkdir -p "$1"
  (cd "$sources" && tar -cf - --exclude='./build*' --exclude=./.git .) |
    (cd "$1" && tar -xf -)
  cmake -S "$1" -B "$1/$2" -G Ninja ${toolchain:+--toolchain "$toolchain"} \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DVOSK_GOOGLETEST_SOURCES="$work/no-googletest" >"$work/log" 2>&1 ||
    { cat "$work/log"; exit 1; }
  if [ -e "$1/$2/unit_tests" ] || grep -q unit_tests "$1/$2/build.ninja"; then
    echo "the tests were configured without GoogleTest"; exit 1
  fi
  cmake --build "$1/$2" --target door >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
  (cd "$1/$2" && cpack -G DEB -B package) >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
}

build "$work/one/vosk11d" build
build "$work/second-copy/src" out

status=0
for file in vosk11d vosk11d.ovr; do
  cmp "$work/one/vosk11d/build/$file" "$work/second-copy/src/out/$file" || status=1
done
for deb in "$work"/one/vosk11d/build/package/*.deb; do
  cmp "$deb" "$work/second-copy/src/out/package/${deb##*/}" || status=1
done
ls "$work"/one/vosk11d/build/package/*.deb >/dev/null || status=1
exit $status
