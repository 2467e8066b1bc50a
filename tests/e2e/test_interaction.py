"""The caller and the sysop at the continue prompt, end to end: keys from both sides, the sysop's
hot keys typed as real terminal key sequences, the status rows, the chat, the time limit.

usage: /usr/bin/python3 tests/e2e/test_interaction.py path/to/quotar
"""

import curses
import os
import sys
import unittest

import pyte

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import Board, Door  # noqa: E402

PROMPT = "Press <ENTER> to Continue"


def terminal_keys():
    """The key sequences of the sysop's terminal (TERM=xterm), from its terminfo entry."""
    fallback = {"kcuu1": b"\x1bOA", "khome": b"\x1bOH", "kf5": b"\x1b[15~", "kf8": b"\x1b[19~",
                "kf9": b"\x1b[20~", "kf10": b"\x1b[21~"}
    try:
        null = os.open(os.devnull, os.O_WRONLY)
        curses.setupterm(term="xterm", fd=null)
        os.close(null)
        return {name: curses.tigetstr(name) or seq for name, seq in fallback.items()}
    except curses.error:
        return fallback


KEYS = terminal_keys()


def board_with(lines=None):
    board = Board()
    board.write("quotar.sys", '3\r\n"01-01-1990"\r\n')
    board.write_door_sys(lines)
    return board


def console_row(door, row):
    """A row of the sysop's terminal. The terminal is drawn in UTF-8 (the CP437 glyphs as
    Unicode), so its bytes are read here as such."""
    screen = pyte.Screen(80, 25)
    pyte.ByteStream(screen).feed(door.console_bytes)
    return screen.display[row - 1]


def wait_console_row(door, row, check, what):
    door.wait_until(lambda: check(console_row(door, row)), what=what)


def at_prompt(door):
    door.wait_for(PROMPT)
    door.wait_console(PROMPT)


class ContinuePrompt(unittest.TestCase):
    def test_either_sides_key_ends_it(self):
        for side in ("caller", "sysop"):
            with self.subTest(side=side), board_with() as board:
                with Door(board, caller="pty", console="pty") as door:
                    at_prompt(door)
                    if side == "caller":
                        door.send(b"x")
                    else:
                        door.send_console(b"x")
                    self.assertEqual(door.wait_exit(), 0, door.dump())
                    # The door's last clear sets bright white; the board's next text must not
                    # inherit it.
                    self.assertTrue(door.caller_bytes.endswith(b"\x1b[2J\x1b[0m"), door.caller_bytes[-40:])
                self.assertIn(board.door_sys_lines()[18], ("45", "44"))

    def test_one_minute_left_expires_at_once(self):
        with board_with({19: "1"}) as board:
            with Door(board, caller="pty", console="pty") as door:
                door.wait_for("Sorry, but your time has expired!")
                door.wait_for("Thank you for using Quotar!")
                self.assertEqual(door.wait_exit(), 0, door.dump())
            # Below two minutes is out of time; the one minute still left goes back to the board.
            self.assertEqual(board.door_sys_lines()[18], "1")


class StatusRows(unittest.TestCase):
    def test_the_callers_facts_at_their_columns(self):
        with board_with() as board:
            with Door(board, caller="pty", console="pty") as door:
                at_prompt(door)
                wait_console_row(door, 25, lambda text: "HOME=Help" in text, "the status rows")
                top, bottom = console_row(door, 24), console_row(door, 25)
                self.assertEqual(top[:22], "1 (38400E) JANE CALLER", door.dump())
                self.assertEqual(top[32:45], "Quotar! v3.20")
                self.assertEqual(top[74:79], "12:30")
                self.assertEqual(top[73], " ")  # no PCBoard flag for a DOOR.SYS caller
                self.assertEqual(bottom[:13], "G (01-30-93) ")
                self.assertEqual(bottom[14:23], "Sec(0)=30")
                self.assertEqual(bottom[26:46], "Times On=12  Up:Dn=3")
                self.assertEqual(bottom[59:68], "HOME=Help")
                self.assertIn(bottom[69:73], ("  45", "  44"))
                self.assertRegex(bottom[74:79], r"\d\d:\d\d")
                # The caller never sees the sysop's rows.
                self.assertNotIn("HOME=Help", door.screen_text())
                door.send(b"\r")
                self.assertEqual(door.wait_exit(), 0, door.dump())


class SysopHotKeys(unittest.TestCase):
    def test_up_arrow_adds_five_minutes_home_shows_help_f8_dumps(self):
        with board_with() as board:
            with Door(board, caller="pty", console="pty") as door:
                at_prompt(door)
                wait_console_row(door, 25, lambda text: "HOME=Help" in text, "the status rows")
                door.send_console(KEYS["kcuu1"])
                wait_console_row(door, 25, lambda text: text[69:73] in ("  50", "  49"), "50 minutes left")
                door.send_console(KEYS["khome"])
                # The switches as DOOR.SYS lines 7 to 9 gave them: printer off, bell and alarm on.
                help_row = "  F3=Print[N]  F4=Page[Y]  F5=Shell  F7=Alarm[Y]  F8=Dump  F9=Display  F10=Chat"
                wait_console_row(door, 25, lambda text: text.startswith(help_row), "the help line")
                self.assertEqual(console_row(door, 24)[:21], "1  \u2191 = Add Time     \u2193")
                door.send_console(KEYS["kf8"])
                door.wait_for("Thank you for using Quotar!")
                door.wait_for("Please wait while THE CASTLE reloads.")
                self.assertEqual(door.wait_exit(), 0, door.dump())
            # The sysop's five minutes go back to the board with the drop file.
            self.assertIn(board.door_sys_lines()[18], ("50", "49"))


class SysopChat(unittest.TestCase):
    def test_both_sides_see_each_others_lines(self):
        with board_with() as board:
            with Door(board, caller="pty", console="pty") as door:
                at_prompt(door)
                door.send_console(KEYS["kf10"])
                door.wait_for("Sysop CHAT active at")
                door.wait_console("Sysop CHAT active at")
                door.send(b"hello from the caller\r")
                door.wait_console("hello from the caller")
                door.send_console(b"hello from the sysop\r")
                door.wait_for("hello from the sysop")
                door.send_console(b"\x1b")
                door.wait_for("Sysop CHAT ended at")
                door.wait_console("Sysop CHAT ended at")
                door.send(b"\r")  # the chat's own continue prompt
                door.wait_until(lambda: "Sysop CHAT" not in door.screen_text(), what="the repaint")
                door.wait_for("Opening new record for......JANE CALLER")  # the screen as it was
                door.wait_for(PROMPT)
                door.send(b"\r")
                self.assertEqual(door.wait_exit(), 0, door.dump())


class LocalDisplay(unittest.TestCase):
    def test_f9_hides_the_page_at_the_console_only_and_a_chat_still_repaints_it(self):
        verdict = "Opening new record for......JANE CALLER"
        with board_with() as board:
            with Door(board, caller="pty", console="pty") as door:
                at_prompt(door)
                door.send_console(KEYS["kf9"])
                wait_console_row(door, 24, lambda text: "Local display off" in text, "the display-off mark")
                self.assertNotIn(verdict, door.console_text())
                # A chat is on show at the console all the same, and goes back to the mark after it.
                door.send_console(KEYS["kf10"])
                door.wait_console("Sysop CHAT active at")
                door.send_console(b"\x1b")
                door.wait_for("Sysop CHAT ended at")
                door.send(b"\r")  # the chat's own continue prompt
                wait_console_row(door, 24, lambda text: "Local display off" in text, "the mark again")
                # The caller gets their screen back, not 23 blank rows.
                door.wait_until(lambda: "Sysop CHAT" not in door.screen_text(), what="the repaint")
                door.wait_for(verdict)
                door.wait_for(PROMPT)
                door.send_console(KEYS["kf9"])
                door.wait_console(verdict)
                door.wait_console(PROMPT)
                wait_console_row(door, 25, lambda text: "HOME=Help" in text, "the status rows")
                door.send(b"\r")
                self.assertEqual(door.wait_exit(), 0, door.dump())
            self.assertEqual(board.door_sys_lines()[5], "Y")  # line 6: the display as F9 left it


class SysopShell(unittest.TestCase):
    def test_shell_on_the_sysops_terminal_while_the_caller_waits(self):
        with board_with() as board:
            with Door(board, caller="pty", console="pty", env={"SHELL": "/bin/sh", "PS1": "shell> "}) as door:
                at_prompt(door)
                before = len(door.console_bytes)
                door.send_console(KEYS["kf5"])
                door.wait_for("Sysop has exited to DOS ...")
                door.send(b"z")  # typed while the sysop is away: it waits in the line
                # Type at the shell once it asks, not while the door is still handing over.
                door.wait_until(lambda: b"shell> " in door.console_bytes[before:], what="the shell's prompt")
                door.send_console(b"echo shell_ran_$((6*7))\r")
                door.wait_until(lambda: b"shell_ran_42" in door.console_bytes, what="the shell's answer")
                door.send_console(b"exit\r")
                door.wait_bytes(b"I'm back. Thanks for waiting!")
                # The waiting "z" answers the prompt after the shell; the screen is repainted.
                door.wait_until(lambda: "I'm back" not in door.screen_text(), what="the repaint")
                door.wait_for("Opening new record for......JANE CALLER")
                door.wait_for(PROMPT)
                door.send(b"\r")
                self.assertEqual(door.wait_exit(), 0, door.dump())


if __name__ == "__main__":
    harness.run_tests()
