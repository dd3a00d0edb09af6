#!/bin/sh
# SPDX-License-Identifier: MIT
# A 32-bit Arm build for ARMv7 refuses an older processor at its entry
# point, with a message and exit code 1, and goes on on ARMv7 and later.
# The check runs under qemu-user as each processor in a program of its own
# (the armhf door itself cannot start under an ARMv6 qemu: Debian's armhf
# dynamic loader is ARMv7 code); the door's entry point is shown to be the
# same check.
# usage: older_arm_cpu_test.sh CHECK_PROGRAM DOOR READELF EMULATOR...
set -eu
check=$1 door=$2 readelf=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

refused="vosk11d: this program is built for ARMv7 or later, and this processor is v6l.
On a Raspberry Pi Zero, Zero W or Pi 1, install the door's armel package instead (see its README)."

# cpu   exit code  standard error (the platform named in it)
while read -r cpu code platform; do
  out=0
  "$@" -cpu "$cpu" "$check" >"$work/out" 2>"$work/err" || out=$?
  if [ "$platform" = - ]; then expected=; else
    expected=$(printf '%s\n' "$refused" | sed "s/is v6l\./is $platform./"); fi
  if [ "$out" != "$code" ] || [ "$(cat "$work/err")" != "$expected" ] ||
     [ -s "$work/out" ]; then
    echo "-cpu $cpu: exit code $out (not $code), standard error:"
    cat "$work/err"
    status=1
  fi
done <<'CASES'
arm1176     1  v6l
arm1136     1  v6l
arm926      1  v5l
cortex-a7   0  -
cortex-a15  0  -
max         0  -
CASES

# The door starts at the same check.
entry=$("$readelf" -h "$door" | awk '/Entry point address/ {print $4}')
symbol=$("$readelf" -s "$door" | awk '$8 == "VoskEntry" {print $2}')
if [ -z "$symbol" ] || [ $((entry)) -ne $((0x$symbol)) ]; then
  echo "the door's entry point $entry is not VoskEntry (${symbol:-none})"
  status=1
fi
exit $status
