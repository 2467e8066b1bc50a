#!/bin/sh
# Door entry for a board that hands the door the caller's open socket as a descriptor and puts
# its number on the command line, e.g. "quotar-socket.sh 3 7" for node 3 on descriptor 7.
node=${1:?usage: quotar-socket.sh NODE FD}
fd=${2:?usage: quotar-socket.sh NODE FD}
cd /var/lib/quotar || exit 1
umask 002  # what one node makes in the shared folder, the others may write
DOOR_COM1="fd:$fd" DOOR_CONSOLE=none exec quotar "/etc/quotar/node$node.cfg"
