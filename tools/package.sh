#!/bin/sh
# SPDX-License-Identifier: MIT
# The Debian source and binary packages of these sources, built by
# dpkg-buildpackage from debian/ on a copy of them under OUTPUT (it writes
# beside the tree it builds and leaves a build tree in it): the .dsc and
# .tar.xz, the door's .deb and its -dbgsym, the .buildinfo and .changes end
# up in OUTPUT, and the copy is removed. ARCH (a target of
# cmake/cross-arches, as make ARCH=... names it) cross-builds for it, the
# tests under qemu-user; DEB_BUILD_OPTIONS=nocheck leaves the tests out.
# `make package` calls this.
# usage: package.sh OUTPUT [ARCH [JOBS]]
set -eu
sources=$(cd "$(dirname "$0")/.." && pwd)
output=$1
arch=${2:-}
jobs=${3:-1}
if ! command -v dpkg-buildpackage >/dev/null || ! command -v dh >/dev/null; then
  echo "make package needs debhelper: apt-get install debhelper dpkg-dev" >&2
  exit 1
fi
mkdir -p "$output"
output=$(cd "$output" && pwd)
work=$output/src
rm -rf "$work"
# What an earlier build left goes first: while this one runs, or after it
# fails, the folder holds no package of other sources for a test to take as
# this one.
rm -f "$output"/vosk11d_* "$output"/vosk11d-dbgsym_* "$output"/build.log
mkdir -p "$work/vosk11d"
# The sources as a release holds them: no build trees, no git, nothing of
# this run, each file with the same mode and date whoever unpacked them.
skip_output=
case $output in "$sources"/*) skip_output=./${output#"$sources"/} ;; esac
(cd "$sources" && tar -cf - --exclude='./build*' --exclude='./obj-*' \
  --exclude=./.git ${skip_output:+--exclude="$skip_output"} .) |
  (cd "$work/vosk11d" && tar -xf -)
chmod -R u+rwX,go+rX,go-w "$work/vosk11d"
date=$(dpkg-parsechangelog -l "$work/vosk11d/debian/changelog" -S Timestamp)
find "$work/vosk11d" -exec touch -h -d "@$date" {} +

# A cross build's row of cmake/cross-arches: make's ARCH, for debian/rules,
# and the Debian architecture.
debian_arch=
if [ -n "$arch" ]; then
  debian_arch=$(awk -v arch="$arch" '$1 == arch {print $2}' \
    "$sources/cmake/cross-arches")
  if [ -z "$debian_arch" ]; then
    echo "ARCH=$arch is not a target of cmake/cross-arches" >&2
    exit 2
  fi
  missing=$("$sources/tools/cross_needs.sh" "$arch" | tr '\n' ' ')
  if [ -n "$missing" ]; then
    echo "make package ARCH=$arch needs: apt-get install $missing" >&2
    exit 1
  fi
fi

status=0
(cd "$work/vosk11d" && VOSK_ARCH=$arch dpkg-buildpackage -us -uc -j"$jobs" \
  ${debian_arch:+-a "$debian_arch" -Pcross}) >"$work/build.log" 2>&1 ||
  status=$?
if [ $status -ne 0 ]; then
  tail -n 60 "$work/build.log" >&2
  echo "dpkg-buildpackage failed; its whole output: $work/build.log" >&2
  exit $status
fi
for file in "$work"/vosk11d_* "$work"/vosk11d-dbgsym_*; do mv "$file" "$output/"; done
mv "$work/build.log" "$output/"
rm -rf "$work"
ls "$output"/vosk11d*_*
