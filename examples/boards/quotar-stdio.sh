#!/bin/sh
# Door entry for a board that runs doors on a pseudo-terminal or pipes on standard input/output
# (the common way on Linux). Point the board's door command at this script with the node number
# as its argument, e.g. "quotar-stdio.sh 3" or "quotar-stdio.sh {node}".
# The folder holds quotar.sys, quotar.dat, day.lim, quotar.lck and LINTEL.ERR for every node.
node=${1:?usage: quotar-stdio.sh NODE}
cd /var/lib/quotar || exit 1
umask 002  # what one node makes in the shared folder, the others may write
exec quotar "/etc/quotar/node$node.cfg"
