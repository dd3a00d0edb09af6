#!/bin/sh
# SPDX-License-Identifier: MIT
# make try: the door as a remote caller sees it, with no BBS. A scratch
# directory gets a door.sys for COM1; try_caller makes a pseudo-terminal
# pair, starts the door there with FOSSIL_COM1 naming the door's end, and
# puts the caller's end on this terminal. Ctrl-] hangs up.
#
# Needs nothing beyond the build: no Debian package. (To call in over real
# telnet instead, see the telnet bridge with socat in docs/sysop-guide.md;
# it needs socat and a telnet client: apt-get install socat telnet.)
set -eu
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
case $build in /*) ;; *) build=$root/$build ;; esac
# Nothing for this machine's build; qemu-user for a cross build's programs.
emulator=$(cat "$build/emulator")
dir=$build/try
mkdir -p "$dir"
cd "$dir"
rm -f door!.inf
# DOOR.SYS as a telnet BBS writes it: COM1, the rates on lines 2 and 5,
# the caller's name on line 10. The door reads lines 1, 5 and 10.
printf '%s\r\n' COM1: 38400 8 1 38400 Y Y Y Y "Sysop Trying" \
  "Linux" "555-1212" "555-1212" "" 10 1 "" 60 3600 GR 25 N "" "" "" \
  > door.sys
echo "Starting the door on a fresh line in $dir; Ctrl-] hangs up."
echo "Its own local screen goes to $dir/local-screen.log."
sleep 1
status=0
$emulator "$build/tools/try_caller" --local local-screen.log \
  -- $emulator "$build/vosk11d" DOOR || status=$?
exit $status
