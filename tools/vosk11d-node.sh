#!/bin/sh
# SPDX-License-Identifier: MIT
# vosk11d-node DIRECTORY PORTMAP [KEYWORD]
# vosk11d-node --check DIRECTORY PORTMAP [KEYWORD]
#
# Starts the door for one node of a BBS, from a short command line of the
# same shape under every BBS: it changes to DIRECTORY (where the BBS wrote
# the node's drop file), maps COM1 to PORTMAP (stdio, door32, fd:N,
# fd:N,telnet, tcp:HOST:PORT, unix:PATH or a device path, as FOSSIL_COM1
# takes it) and replaces itself with the door beside it, with KEYWORD (DOOR
# when none is given). Being replaced, it leaves no shell between the BBS
# and the door.
#
# When standard output is not a terminal and the line is not stdio, the
# door's local copy of the screens would only fill the BBS's own log: it is
# turned off unless VOSK11D_LOCAL_COPY already says where it goes.
#
# The settings are the door's: the environment, else the settings file,
# which only the door reads (vosk11d --setting NAME answers for it). The
# script needs nothing of the environment: a BBS may start it with none.

name=vosk11d-node

# The door beside this script's own file: a bare name is looked for along
# PATH (the shell's own default when there is none), and a symbolic link to
# the script is followed to where the script lies.
self=$0
case $self in
  */*) ;;
  *) self=$(command -v -- "$self") ;;
esac
target=$(readlink -f -- "$self" 2>/dev/null) && [ -n "$target" ] &&
  self=$target
case $self in
  /*) door=${self%/*}/vosk11d ;;
  */*) door=$PWD/${self%/*}/vosk11d ;;
  *) door= ;;
esac

# A setting as the door sees it: the environment's when it is there (even
# empty), else what the door finds in the settings file. NAME is one of the
# script's own words, never the caller's.
setting() {
  if eval "[ -n \"\${$1+set}\" ]"; then
    eval "printf '%s' \"\$$1\""
  elif [ -x "$door" ]; then
    "$door" --setting "$1" 2>/dev/null
  fi
}

# The words as the door's log writer writes them: a control byte, DEL or a
# byte above 127 escaped (\n, \r, \t, \xNN), so that a directory's name
# can neither end the line nor forge another.
escaped() {
  printf '%s' "$1" | LC_ALL=C od -An -v -tu1 | LC_ALL=C awk '
    { for (i = 1; i <= NF; i++) {
        b = $i
        if (b == 10) printf "\\n"
        else if (b == 13) printf "\\r"
        else if (b == 9) printf "\\t"
        else if (b < 32 || b > 126) printf "\\x%02x", b
        else printf "%c", b
    } }'
}

# A refusal: one line to the sysop log (the file VOSK11D_LOG names, or the
# system log) and to standard error, which on stdio (the port map, the
# second argument) is the caller's screen and is left alone there, as it is
# on door32 where standard input is a terminal (the line it falls back to)
# or a socket (inetd's, on 0, 1 and 2, which the drop file names as handle
# 0). A check (--check) is the sysop's at a shell: it is always told there.
refuse() {
  # The door's own log writer, which knows where the lines go when there is
  # no system log; the script's own only when the door cannot run.
  if ! { [ -x "$door" ] &&
    FOSSIL_COM1=${2:-} "$door" --sysop-log "$name: $1" 2>/dev/null; }; then
    log=${VOSK11D_LOG:-}
    line=$(escaped "$name: $1")
    if [ -n "$log" ]; then
      printf '%s vosk11d[%s]: %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$$" \
        "$line" >>"$log" 2>/dev/null
    else
      # A system log that takes nothing (stuck, restarting) would hold
      # logger for ever: the line is given a second, then lost.
      timeout 1 logger -t vosk11d -p user.err -- "$line" 2>/dev/null
    fi
  fi
  case "$check${2:-}" in
    stdio | stdio,*) ;;
    door32 | door32,*)
      [ -t 0 ] || [ -S /dev/stdin ] || printf '%s: %s\n' "$name" "$1" >&2
      ;;
    *) printf '%s: %s\n' "$name" "$1" >&2 ;;
  esac
  exit 1
}

check=
if [ "${1:-}" = --check ]; then
  check=--check
  shift
fi
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  refuse "usage: $name ${check:+--check }DIRECTORY PORTMAP [KEYWORD] (got $# arguments)" "${2:-}"
fi
directory=$1
map=$2
keyword=${3:-DOOR}

[ -n "$map" ] || refuse "no port map given (the second argument)"
[ -n "$directory" ] || refuse "no directory given (the first argument)" "$map"
[ -d "$directory" ] || refuse "no such directory: $directory" "$map"
[ -n "$door" ] && [ -x "$door" ] ||
  refuse "the door is not beside $name: ${door:-vosk11d}" "$map"
# The directory given and no other: cd looks a relative name up along
# CDPATH, takes "-" for OLDPWD and then prints where it went (onto the
# caller's screen), which ./ in front of the name rules out; -P takes ".."
# where a linked directory really is, as the test above and the BBS did.
case $directory in
  /*) path=$directory ;;
  *) path=./$directory ;;
esac
cd -P -- "$path" >/dev/null 2>&1 ||
  refuse "cannot change to directory $directory" "$map"

case $check$map in
  --check* | stdio | stdio,*) ;;
  *)
    if ! [ -t 1 ] && [ -z "${VOSK11D_LOCAL_COPY+set}" ] &&
      [ -z "$(setting VOSK11D_LOCAL_COPY)" ]; then
      VOSK11D_LOCAL_COPY=off
      export VOSK11D_LOCAL_COPY
    fi
    ;;
esac

FOSSIL_COM1=$map
export FOSSIL_COM1
if [ -n "$check" ]; then
  exec "$door" --check "$keyword"
fi
exec "$door" "$keyword"
