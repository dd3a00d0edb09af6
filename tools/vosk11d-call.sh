#!/bin/sh
# SPDX-License-Identifier: MIT
# vosk11d-call NODES
#
# One call for a bridge that hands each caller's connection to a program of
# its own on standard input and output: socat's TCP-LISTEN with fork and
# EXEC with nofork, inetd's nowait, a systemd socket with Accept=yes. The
# call gets a node directory of its own under NODES, with a copy of
# NODES/door.sys in it, and the door on the connection, which carries raw
# telnet. When the door ends, the connection is closed, so the caller is
# hung up on, and the node directory is removed: the sysop log keeps the
# record of the call.

set -eu

nodes=${1:?usage: vosk11d-call NODES}

# The connection becomes descriptor 3, the door's line; standard input and
# output, the door's local keyboard and screen, are nobody's here.
exec 3<&0 </dev/null >/dev/null

# mktemp makes the directory for this user alone, under a name no other
# call has.
node=$(mktemp -d "$nodes/call.XXXXXX")
trap 'rm -rf -- "$node"' EXIT
cp -- "$nodes/door.sys" "$node/door.sys"

status=0
vosk11d-node "$node" fd:3,telnet || status=$?
# The door has ended: let go of the connection at once.
exec 3<&-
exit "$status"
