"""An idle caller timed out, end to end. The door runs under libfaketime with its clock sixty
times as fast, so the four idle minutes pass in about four seconds: nothing here waits out a
real timeout. (The preloaded clock does not speed up the door's poll, so the door still wakes
about once a real second, a minute of its clock: the half-minute status refresh, and so a time
limit running out during the wait, is left to the unit tests on the injected clock.)

usage: /usr/bin/python3 tests/e2e/test_time_limits.py path/to/quotar
"""

import os
import stat
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import Board, Door  # noqa: E402

# libfaketime preloaded straight, not through the faketime wrapper: the wrapper shares its
# clock with children through a named semaphore and shared memory that a killed run leaves
# behind, and a later run whose process number matches a leftover fails at "sem_open: File
# exists" before the door starts.
FAKETIME_LIBRARIES = ["/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                      "/usr/lib/faketime/libfaketime.so.1",
                      "/usr/local/lib/faketime/libfaketime.so.1"]
FAKETIME = next((path for path in FAKETIME_LIBRARIES if os.path.exists(path)), None)

# libfaketime is preloaded ahead of the sanitizer runtime of the test build.
ENV = {"ASAN_OPTIONS": "verify_asan_link_order=0:detect_leaks=0"}
FAST = {"LD_PRELOAD": FAKETIME or "", "FAKETIME": "+0 x60"}


def fast_clock_binary(board):
    """A wrapper that starts the door with its clock running sixty times as fast."""
    path = board.file("quotar-fast")
    with open(path, "w") as out:
        out.write('#!/bin/sh\nLD_PRELOAD=%s FAKETIME="+0 x60" exec %s "$@"\n' % (FAKETIME, harness.BINARY))
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


def faketime_works():
    """libfaketime cannot preload into every build (clang's sanitizer runtime calls the clock
    before the library is ready and the door then hangs at start): try it on --version first."""
    try:
        done = subprocess.run([harness.BINARY, "--version"], env=dict(os.environ, **ENV, **FAST),
                              capture_output=True, timeout=10)
    except subprocess.TimeoutExpired:
        return False
    return done.returncode == 0 and done.stdout.startswith(b"quotar")


@unittest.skipUnless(FAKETIME, "libfaketime is not installed")
class TimeLimits(unittest.TestCase):
    def setUp(self):
        if not faketime_works():
            self.skipTest("libfaketime does not load into this build of the door")

    def run_fast(self, board, check):
        real = harness.BINARY
        harness.BINARY = fast_clock_binary(board)
        try:
            with Door(board, env=ENV) as door:
                door.wait_for("Press <ENTER> to Continue")
                check(door)
                self.assertEqual(door.wait_exit(timeout=30), 0, door.dump())
        finally:
            harness.BINARY = real

    def test_an_idle_caller_is_timed_out_with_the_farewell(self):
        with Board() as board:
            board.write("quotar.sys", '3\r\n"01-01-1990"\r\n')
            board.write_door_sys({19: "45"})

            def check(door):
                door.wait_for("Keyboard timeout after 4.0 minutes . . .", timeout=30)
                door.wait_for("Thank you for using", timeout=30)
                # Centred in light red, the bell after it, to the caller only.
                self.assertIn(b"\x1b[1;31;40mKeyboard timeout after 4.0 minutes . . .\x1b[0m\x07",
                              door.caller_bytes)

            self.run_fast(board, check)
            # Written back with the time left as last computed (45, less what the door saw pass).
            left = int(board.door_sys_lines()[18])
            self.assertTrue(39 <= left <= 45, left)


if __name__ == "__main__":
    harness.run_tests()
