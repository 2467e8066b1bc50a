"""Every way a board or a network drops the caller ends the door promptly and cleanly: exit
code 0 and the drop file written back with the time left, while the door waits at its continue
prompt."""

import signal
import time
import unittest

import harness

# Generous margins: this is a real process on a shared machine; the door itself must take well
# under a second (the board sends SIGKILL ten seconds after its SIGHUP).
PROMPTLY = 3.0


class HangUp(unittest.TestCase):
    def run_case(self, caller, drop):
        with harness.Board() as board:
            board.write_door_sys({17: "01/30/93", 19: "45"})
            with harness.Door(board, caller=caller) as door:
                door.wait_for("to Continue")
                started = time.monotonic()
                drop(door)
                code = door.wait_exit(timeout=15)
                elapsed = time.monotonic() - started
            self.assertEqual(code, 0, door.dump())
            self.assertLess(elapsed, PROMPTLY)
            lines = board.door_sys_lines()
            self.assertEqual(len(lines), 52)
            self.assertTrue(board.read("DOOR.SYS").endswith(b"0\r\n"))
            self.assertEqual(lines[16], "01-30-93")  # rewritten by the door, not left as it was
            self.assertIn(lines[18], ("44", "45"))   # line 19: the time left at the end

    def test_every_kind_of_hang_up(self):
        cases = [
            ("the caller's pty closed", "pty", lambda door: door.hang_up()),
            ("SIGHUP alone, the line still up", "pty", lambda door: door.signal(signal.SIGHUP)),
            ("the controlling pty on stdio closed", "stdio-pty", lambda door: door.hang_up()),
            ("stdio pipes closed with no signal", "pipes", lambda door: door.hang_up()),
            ("the inherited socket closed", "socket", lambda door: door.hang_up()),
            ("SIGTERM from the board", "pty", lambda door: door.signal(signal.SIGTERM)),
        ]
        for what, caller, drop in cases:
            with self.subTest(what):
                self.run_case(caller, drop)

    def test_the_board_s_full_sequence_is_done_before_its_sigterm(self):
        # SIGHUP, and the line closed right after it, as a board that drops a caller does.
        def drop(door):
            door.signal(signal.SIGHUP)
            door.hang_up()
        self.run_case("stdio-pty", drop)

    def test_the_sysop_sees_the_notice(self):
        with harness.Board(bbs="THE CASTLE") as board:
            board.write_door_sys()
            with harness.Door(board, caller="pty", console="pty") as door:
                door.wait_console("to Continue")
                door.hang_up()
                self.assertEqual(door.wait_exit(timeout=15), 0)
                row = door.console_screen.display[9]
            self.assertEqual(row[19:54], "Carrier lost ... Loading THE CASTLE")

    def test_a_hang_up_signal_ends_a_local_session_quietly(self):
        with harness.Board() as board:
            board.write_door_sys()
            before = board.read("DOOR.SYS")
            with harness.Door(board, caller="local", console="pty", args=["LOCAL"]) as door:
                door.wait_console("to Continue")
                started = time.monotonic()
                door.signal(signal.SIGHUP)
                code = door.wait_exit(timeout=15)
                elapsed = time.monotonic() - started
                screen = door.console_text()
            self.assertEqual(code, 0)
            self.assertLess(elapsed, PROMPTLY)
            self.assertNotIn("Carrier lost", screen)
            self.assertIn("Returning you to DOS", screen)
            self.assertEqual(board.read("DOOR.SYS"), before)

    def test_the_sysop_s_terminal_is_given_back_on_every_way_out(self):
        # The board's sysop pane must not be left raw, nor in the door's keypad or Meta modes.
        cases = [
            ("F8", True, lambda door: door.send_console(b"\x1b[19~")),
            ("the caller's pty closed", True, lambda door: door.hang_up()),
            ("SIGHUP", True, lambda door: door.signal(signal.SIGHUP)),
            ("SIGTERM", True, lambda door: door.signal(signal.SIGTERM)),
            ("a missing DOOR.SYS: the error trap", False, lambda door: door.send_console(b" ")),
        ]
        for what, with_drop_file, leave in cases:
            with self.subTest(what), harness.Board() as board:
                board.write("quotar.sys", '3\r\n"01-01-1990"\r\n')
                if with_drop_file:
                    board.write_door_sys()
                with harness.Door(board, caller="pty", console="pty") as door:
                    door.wait_console("to Continue" if with_drop_file else "Error reading System File!!")
                    self.assertNotEqual(door.console_settings(), door.console_settings_before)
                    leave(door)
                    if not with_drop_file:
                        door.wait_console("Aborting")
                        door.send_console(b" ")
                    self.assertEqual(door.wait_exit(timeout=15), 0, door.dump())
                    self.assertEqual(door.console_settings(), door.console_settings_before)
                    after_meta_off = door.console_bytes.rsplit(b"\x1b[?1034l", 1)[-1]
                    self.assertTrue(b"\x1b[?1034h" in after_meta_off, "the Meta mode is not given back")
                    self.assertTrue(door.console_bytes.endswith(b"\x1b[?1l\x1b>"), door.console_bytes[-40:])


if __name__ == "__main__":
    harness.run_tests()
