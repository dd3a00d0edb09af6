#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds these sources and runs the whole test suite inside a Debian
# release's own root, with the compiler, CMake and GoogleTest that release
# ships: how the README's oldest release for a source build was found. The
# root is made with debootstrap from Debian's archive the first time (a few
# minutes, some 400 MB) and kept for the next run. Needs root.
# usage: tools/release_check.sh RELEASE ROOT   (e.g. bullseye /var/tmp/bullseye)
set -eu
[ $# -eq 2 ] || { echo "usage: $0 RELEASE ROOT" >&2; exit 2; }
release=$1
root=$2
sources=$(cd "$(dirname "$0")/.." && pwd)
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
# A source build and its suite, and dpkg-dev and file for make package there.
packages="g++ cmake ninja-build libgtest-dev make dpkg-dev file"
[ -e "$root/usr/bin/apt-get" ] ||
  debootstrap --variant=minbase --include="$(echo $packages | tr ' ' ,)" \
    "$release" "$root" "$mirror"
# A fresh copy of what git holds, as a clone would have it.
rm -rf "$root/src"
mkdir "$root/src"
git -C "$sources" ls-files -z | (cd "$sources" && xargs -0 tar -cf -) |
  tar -xf - -C "$root/src"
mounted=
cleanup() {
  for point in $mounted; do umount "$root/$point"; done
}
trap cleanup EXIT
# The root a mount point of its own, as / is, for the tests that mount a
# small file system in a namespace of their own.
mount --bind "$root" "$root"
mounted=.
for point in proc dev dev/pts; do
  mount --bind "/$point" "$root/$point"
  mounted="$point $mounted"
done
chroot "$root" sh -c "apt-get install -y --no-install-recommends $packages" >/dev/null
echo "$release: $(chroot "$root" sh -c \
  'g++ --version | head -n 1; cmake --version | head -n 1; ldd --version | head -n 1' |
  tr '\n' ' ')"
chroot "$root" sh -c 'cd /src && make test'
