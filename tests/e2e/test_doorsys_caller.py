"""A DOOR.SYS caller served end to end by the built door, run as a board runs it.

usage: /usr/bin/python3 tests/e2e/test_doorsys_caller.py path/to/quotar
"""

import os
import re
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import DOOR_SYS_DEFAULTS, Board, Door  # noqa: E402

# The row-16 line as the text writer sends it: position, colour 7 on 0, the text, reset.
OPENING_LINE = b"\x1b[16;1f\x1b[0;37;40mOpening user record......\x1b[0m"
LOG_LINE = re.compile(rb"^Lintel: ERROR #  53  in Line 30  ON \d\d-\d\d-\d{4} AT \d\d:\d\d:\d\d\r\n$")
CALLER_KINDS = ("pty", "stdio-pty", "pipes")


def new_day_board(**kwargs):
    """A board whose limit file allows 3 uses a day and dates from another day."""
    board = Board(**kwargs)
    board.write("quotar.sys", '3\r\n"01-01-1990"\r\n')
    return board


def serve(door):
    """Waits for the title and the verdict, then answers the continue prompt."""
    door.wait_for("QUOTAR Version 3.2")
    door.wait_for("QUOTAR reports you may open this door  3 time(s) today.")
    door.wait_for("Opening new record for......JANE CALLER")
    door.send(b"\r")
    return door.wait_exit()


class DoorSysCaller(unittest.TestCase):
    def test_remote_caller_gets_title_verdict_and_time_left_back(self):
        for kind in CALLER_KINDS:
            with self.subTest(caller=kind), new_day_board() as board:
                board.write_door_sys()
                with Door(board, caller=kind) as door:
                    self.assertEqual(serve(door), 0, door.dump())
                    self.assertIn(OPENING_LINE, door.caller_bytes)
                lines = board.door_sys_lines()
                self.assertEqual(len(lines), 52)
                # Line 19 is the time left at exit: the 45 minutes read, less at most the minute
                # boundary the run may have crossed.
                self.assertIn(lines[18], ("45", "44"))
                self.assertTrue(board.read("DOOR.SYS").endswith(b"\r\n"))
                self.assertNotIn(b"\n", board.read("DOOR.SYS").replace(b"\r\n", b""))

    # As a Linux board writes it: a lower-case name, LF line ends and an empty alias on
    # line 36. The file comes back whole, under its own name, with CR LF.
    def test_board_written_door_sys_comes_back_whole(self):
        with new_day_board(drop_name="door.sys") as board:
            board.write_door_sys({36: ""}, crlf=False)
            with Door(board, caller="pty") as door:
                self.assertEqual(serve(door), 0, door.dump())
            self.assertEqual(sorted(n for n in os.listdir(board.path) if n.lower() == "door.sys"), ["door.sys"])
            lines = board.door_sys_lines()
            expected = [DOOR_SYS_DEFAULTS[n] for n in range(1, 53)]
            expected[16] = "01-30-93"
            expected[35] = ""
            expected[18] = lines[18]
            self.assertEqual(lines, expected)
            self.assertIn(lines[18], ("45", "44"))

    def test_missing_door_sys_is_reported_and_logged(self):
        for kind in CALLER_KINDS:
            with self.subTest(caller=kind), new_day_board() as board:
                with Door(board, caller=kind, console="pty") as door:
                    door.wait_console("Error reading System File!!")
                    door.send_console(b" ")  # the sysop's key cuts each wait short
                    door.wait_console("File not found  Aborting.......")
                    door.send_console(b" ")
                    self.assertEqual(door.wait_exit(), 0, door.dump())
                    # Start-up messages are the sysop's: the caller is sent nothing.
                    self.assertEqual(door.caller_bytes, b"")
                self.assertRegex(board.read("LINTEL.ERR"), LOG_LINE)
                self.assertFalse(board.exists("DOOR.SYS"))

    # A session that is local only by the drop file ("COM0:", which some boards write for a
    # remote caller all the same) while the caller is on standard input/output: the sysop's
    # console must not be drawn there, where it would hand the caller the sysop's keys, and with
    # no console and no caller's line nobody can be served: the door ends at once, counting
    # nothing, and says why in the log (and on standard error, here a file of its own).
    def test_local_looking_session_on_stdio_keeps_the_console_off_the_caller(self):
        with new_day_board() as board:
            board.write_door_sys({1: "COM0:"})
            with Door(board, caller="stdio-pty", env={"DOOR_CONSOLE": ""}) as door:
                self.assertEqual(door.wait_exit(), 0, door.dump())
                self.assertEqual(door.caller_bytes, b"")
                self.assertIn("nobody to serve", door.stderr())
            self.assertFalse(board.exists("quotar.dat"))
            self.assertIn(b"NOTICE", board.read("LINTEL.ERR"))
            self.assertIn(b"nobody to serve", board.read("LINTEL.ERR"))
            self.assertEqual(board.door_sys_lines()[0], "COM0:")

if __name__ == "__main__":
    harness.run_tests()
