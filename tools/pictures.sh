#!/bin/sh
# SPDX-License-Identifier: MIT
# make pictures: the door's screens as PNG pictures, from the bytes it
# really sends a caller. A scripted visit saves each screen from its clear
# on (the ANSI-BBS bytes, code page 437), and ansilove draws it with the
# PC's 80x25 font. Needs ansilove: apt-get install ansilove.
set -eu
build=${1:-build}
out=${2:-docs}
root=$(cd "$(dirname "$0")/.." && pwd)
case $build in /*) ;; *) build=$root/$build ;; esac
# Nothing for this machine's build; qemu-user for a cross build's programs.
emulator=$(cat "$build/emulator")
case $out in /*) ;; *) out=$root/$out ;; esac
if ! command -v ansilove >/dev/null 2>&1; then
  echo "make pictures needs ansilove: apt-get install ansilove" >&2
  exit 1
fi
dir=$build/pictures
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
printf '%s\r\n' COM1: 38400 8 1 38400 Y Y Y Y "Sysop Trying" > door.sys
$emulator "$build/tools/try_caller" --local local-screen.log \
  'wait:[Y/n] ' 'save:screen-ansi-check.ans' 'type:y' \
  'wait:Please select your text display color!' 'wait:Your Choice' \
  'save:screen-colour.ans' 'type:f' \
  'wait:Select Text Color' 'wait:Your Choice' 'save:screen-main-menu.ans' \
  'type:c' 'wait:Any Other Key To Main Menu' 'save:screen-group-menu.ans' \
  'type:e' 'wait:Q to Quit' 'save:screen-paper.ans' \
  -- $emulator "$build/vosk11d" DOOR
for screen in screen-*.ans; do
  ansilove -q -f 80x25 -o "$out/${screen%.ans}.png" "$screen"
  echo "$out/${screen%.ans}.png"
done
