#!/bin/sh
# SPDX-License-Identifier: MIT
# vosk11d-node DIRECTORY PORTMAP [KEYWORD]
#
# Starts the door for one node of a BBS, from a short command line of the
# same shape under every BBS: it changes to DIRECTORY (where the BBS wrote
# the node's drop file), maps COM1 to PORTMAP (stdio, fd:N, fd:N,telnet,
# tcp:HOST:PORT, unix:PATH or a device path, as FOSSIL_COM1 takes it) and
# replaces itself with the door beside it, with KEYWORD (DOOR when none is
# given). Being replaced, it leaves no shell between the BBS and the door.
#
# When standard output is not a terminal and the line is not stdio, the
# door's local copy of the screens would only fill the BBS's own log: it is
# turned off unless VOSK11D_LOCAL_COPY already says where it goes.

name=vosk11d-node

# A refusal: one line to the sysop log (the file VOSK11D_LOG names, or the
# system log) and to standard error, which on stdio is the caller's screen
# and is left alone there.
refuse() {
  if [ -n "${VOSK11D_LOG:-}" ]; then
    printf '%s %s[%s]: %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$name" "$$" \
      "$1" >>"$VOSK11D_LOG" 2>/dev/null
  else
    logger -t vosk11d -p user.err -- "$name: $1" 2>/dev/null
  fi
  case "${2:-}" in
    stdio | stdio,*) ;;
    *) printf '%s: %s\n' "$name" "$1" >&2 ;;
  esac
  exit 1
}

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  refuse "usage: $name DIRECTORY PORTMAP [KEYWORD] (got $# arguments)"
fi
directory=$1
map=$2
keyword=${3:-DOOR}

# The door beside this script (bin/vosk11d beside bin/vosk11d-node), or the
# one along PATH when the script was found there by name.
case $0 in
  /*) door=${0%/*}/vosk11d ;;
  */*) door=$PWD/${0%/*}/vosk11d ;;
  *) door=$(command -v vosk11d) ;;
esac

[ -n "$map" ] || refuse "no port map given (the second argument)"
[ -n "$directory" ] || refuse "no directory given (the first argument)" "$map"
[ -d "$directory" ] || refuse "no such directory: $directory" "$map"
cd -- "$directory" 2>/dev/null ||
  refuse "cannot change to directory $directory" "$map"
[ -n "$door" ] && [ -x "$door" ] ||
  refuse "the door is not beside $name: ${door:-vosk11d}" "$map"

case $map in
  stdio | stdio,*) ;;
  *)
    if [ -z "${VOSK11D_LOCAL_COPY+set}" ] && ! [ -t 1 ]; then
      VOSK11D_LOCAL_COPY=off
      export VOSK11D_LOCAL_COPY
    fi
    ;;
esac

FOSSIL_COM1=$map
export FOSSIL_COM1
exec "$door" "$keyword"
