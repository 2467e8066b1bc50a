#!/bin/sh
# Door entry for a dial-up board with a modem on a serial port: the drop file says COM1 and the
# door drives /dev/ttyS0 (raw 8N1, RTS/CTS, speed as the board left it, carrier from DCD). The
# sysop's screen is the terminal the board runs on.
node=${1:?usage: quotar-modem.sh NODE}
cd /var/lib/quotar || exit 1
umask 002  # what one node makes in the shared folder, the others may write
DOOR_COM1=/dev/ttyS0 exec quotar "/etc/quotar/node$node.cfg"
