"""How long a sysop's key at the monitor takes to reach the caller's screen, over pseudo-terminals:
the door in chat (F10 from the monitor), each key typed at the monitor's terminal and timed until
the door has echoed it to the caller's pseudo-terminal. Not a test (ctest does not run it): a
measurement for the notes.

usage: /usr/bin/python3 tests/e2e/measure_monitor_latency.py path/to/quotar [keys]
"""

import os
import select
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import Board, Door  # noqa: E402
from monitor_harness import KEYS, Monitor  # noqa: E402

# Letters that no sequence the door sends to the caller holds (its sequences end in f, m, J, K, H).
LETTERS = b"ABCDEGILNOPQRSTUVWXYZ"


def wait_for_byte(fd, byte, deadline):
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], deadline - time.monotonic())
        if ready and byte in os.read(fd, 65536):
            return True
    return False


def main():
    harness.BINARY = os.path.abspath(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 500
    folder = tempfile.mkdtemp(prefix="quotar_latency_")
    board = Board()
    board.write("quotar.sys", '3\r\n"01-01-1990"\r\n')
    board.write_door_sys({})
    try:
        with Door(board, caller="pty", env={"DOOR_MONITOR_DIR": folder}) as door:
            door.wait_for("Press <ENTER> to Continue")
            with Monitor(folder, 1) as monitor:
                monitor.wait_text("Press <ENTER> to Continue", door=door)
                monitor.send(KEYS["kf10"])
                door.wait_for("Sysop CHAT active at")
                monitor.pump(0.2)
                door.pump(0.2)
                samples = []
                for number in range(count):
                    if number % 60 == 59:  # a new line now and then; not timed
                        monitor.send(b"\r")
                        time.sleep(0.02)
                        door.pump(0.02)
                        continue
                    letter = LETTERS[number % len(LETTERS):][:1]
                    start = time.perf_counter()
                    monitor.send(letter)
                    if not wait_for_byte(door._read_caller, letter, time.monotonic() + 5):
                        sys.exit("key %d never reached the caller" % number)
                    samples.append((time.perf_counter() - start) * 1000)
                    monitor.pump(0)  # the monitor's terminal is drained, as a sysop's is
                monitor.send(b"\x1b")
                samples.sort()
                p99 = samples[min(len(samples) - 1, int(len(samples) * 0.99))]
                print("keys %d: median %.2f ms, 99th percentile %.2f ms, max %.2f ms"
                      % (len(samples), statistics.median(samples), p99, samples[-1]))
    finally:
        board.cleanup()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
