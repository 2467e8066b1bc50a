"""The Wall end to end, through the door kit's harness: a caller reads the last ten lines and
adds one, on a pseudo-terminal and on a DOOR32.SYS socket with telnet and UTF-8; every drop-file
family, the sysop's keys, chat and console, the time limit, a hang-up and the monitor come from
the kit's entry point, with no code of the wall's own.

usage: DOORKIT_E2E_HARNESS=kit/tests/e2e /usr/bin/python3 test_wall.py path/to/wall
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.environ.get("DOORKIT_E2E_HARNESS", os.path.join(os.path.dirname(__file__), "../../../tests/e2e")))
import harness  # noqa: E402
from harness import Board, Door  # noqa: E402
import monitor_harness  # noqa: E402
import test_pcboard_caller as pcboard  # noqa: E402

MENU = "[A]dd a line or [Q]uit?"
PROMPT = "Press <ENTER> to Continue"
EMPTY = "Nobody has written on the wall yet."
F10 = b"\x1b[21~"
IAC, DO, WILL, SB, SE = 255, 253, 251, 250, 240
CLIENT_ANSWERS = bytes([IAC, DO, 1, IAC, DO, 3, IAC, DO, 0, IAC, WILL, 0])


def wall_board(drop_name="DOOR.SYS"):
    return Board(drop_name=drop_name, config_name="WALL.CFG")


def wall_lines(board):
    if not board.exists("WALL.DAT"):
        return []
    return [line.split("\t") for line in board.read("WALL.DAT").decode("cp437").split("\r\n")[:-1]]


def add_line(door, text, enter=b"\r"):
    """From the menu: adds a line, answers the continue prompt, expects the door's end."""
    door.wait_for(MENU)
    door.send(b"a")
    door.wait_for("Your line:")
    door.send(text + enter)
    door.wait_for("Your line is on the wall.")
    door.wait_for(PROMPT)
    door.send(enter)
    assert door.wait_exit() == 0, door.dump()


def leave(door):
    door.wait_for(MENU)
    door.send(b"q")
    door.wait_for(PROMPT)
    door.send(b"\r")
    assert door.wait_exit() == 0, door.dump()


class ReadingAndWriting(unittest.TestCase):
    def test_a_caller_adds_a_line_and_the_next_caller_reads_it(self):
        with wall_board() as board:
            board.write_door_sys()
            with Door(board, caller="pty") as door:
                door.wait_for(EMPTY)
                add_line(door, b"Hello, wall!")
            self.assertEqual(len(board.door_sys_lines()), 52)  # the kit wrote the drop file back
            [(date, name, text)] = wall_lines(board)
            self.assertEqual((date, name, text), (time.strftime("%m-%d-%Y"), "JANE CALLER", "Hello, wall!"))
            board.write_door_sys({10: "BOB CALLER"})
            with Door(board, caller="pipes") as door:
                door.wait_for("JANE CALLER: Hello, wall!")
                leave(door)
            self.assertEqual(len(wall_lines(board)), 1)
            self.assertFalse(board.exists("LINTEL.ERR"))

    def test_the_last_ten_are_shown_as_written(self):
        with wall_board() as board:
            board.write_door_sys()
            stored = ["01-01-1993\tCaller %d\tline %d\r\n" % (n, n) for n in range(1, 12)]
            stored.append("01-01-1993\tMallory\t^not yellow^ \x1b[2Jstill here\r\n")
            board.write("WALL.DAT", "".join(stored))
            with Door(board, caller="pty") as door:
                door.wait_for(MENU)
                screen = door.screen_text()
                for n in range(3, 12):
                    self.assertIn("Caller %d: line %d" % (n, n), screen)
                self.assertNotIn("line 1\n", screen + "\n")
                self.assertNotIn("Caller 2:", screen)
                self.assertIn("Mallory: ^not yellow^  [2Jstill here", screen)
                self.assertNotIn(b"\x1b[2Jstill", door.caller_bytes)
                door.send(b"x")  # no key of the menu: ignored
                door.send(b"\r")  # Enter: quit
                door.wait_for(PROMPT)
                door.send(b"\r")
                self.assertEqual(door.wait_exit(), 0, door.dump())
            self.assertEqual(len(wall_lines(board)), 12)

    def test_a_caller_on_a_door32_socket_with_telnet_and_utf8(self):
        with wall_board("door32.sys") as board:
            board.write("WALL.ANS", b"\x1b[1;33m\xdb\xdb The Castle's wall \xdb\xdb\x1b[0m\r\n\x1aSAUCE00")
            def write_drop(door):
                board.write("door32.sys", "2\r\n%d\r\n115200\r\nCastle BBS\r\n2\r\nRené Caller\r\nrene\r\n30\r\n60\r\n"
                            "1\r\n1\r\n" % door.handle)
            with Door(board, caller="inherited-socket", caller_encoding="utf-8", before_start=write_drop,
                      env={"DOOR_CHARSET": "utf8"}) as door:
                door.wait_until(lambda: len(door.caller_bytes) >= 12, what="the telnet offers")
                door.send(CLIENT_ANSWERS)
                door.wait_for("██ The Castle's wall ██")  # the sysop's art above the wall, CP437 in UTF-8
                self.assertNotIn("SAUCE", door.screen_text())
                add_line(door, "Grüße, ½ voilà".encode("utf-8"), enter=b"\r\n")
                # Apart from the telnet commands, every byte the caller got is UTF-8.
                text = re.sub(rb"\xff[\xfb-\xfe].", b"", door.caller_bytes, flags=re.S).decode("utf-8")
                self.assertIn("Grüße, ½ voilà", text)
            [(_, name, text)] = wall_lines(board)
            self.assertEqual((name, text), ("René Caller", "Grüße, ½ voilà"))  # kept in CP437
            self.assertIn(b"Gr\x81\xe1e, \xab voil\x85", board.read("WALL.DAT"))


# One caller of each family the kit reads, the files as the kit's own end-to-end tests write them.
def lf(lines):
    return "".join(line + "\n" for line in lines)


FAMILIES = [
    ("DOOR.SYS", "door.sys", None, "JANE CALLER"),
    ("DOOR32.SYS", "door32.sys", {"door32.sys": "2\r\n-1\r\n38400\r\nBBS\r\n7\r\nDora Caller\r\ndora\r\n30\r\n60\r\n1\r\n1\r\n"},
     "Dora Caller"),
    ("PCBOARD.SYS", "pcboard.sys", {"pcboard.sys": pcboard.pcboard_sys(), "pcboard.dat": pcboard.pcboard_dat(),
                                     "users": pcboard.users_file()}, "JOHN Q PUBLIC"),
    ("USERS.SYS", "users.sys", {"pcboard.sys": pcboard.pcboard_sys(), "pcboard.dat": pcboard.pcboard_dat(),
                                 "users": pcboard.users_file(), "users.sys": pcboard.users_sys()}, None),
    ("DORINFO1.DEF", "dorinfo1.def", {"dorinfo1.def": lf(["SHADY GROVE BBS", "JANE", "SYSOP", "COM1",
                                                          "38400 BAUD,N,8,1", " 0", "JOHN", "DOE", "SPRINGFIELD, IL",
                                                          "1", "20", "45"])}, "JOHN DOE"),
    ("CHAIN.TXT", "chain.txt", {"chain.txt": lf(["7", "ZAPHOD", "Zaphod Beeblebrox", "", "42", "M", "0", "Never.",
                                                 "80", "25", "50", "0", "0", "1", "1", "    2700.00", "/g/", "/d/",
                                                 "/l", "38400", "1", "Heart of Gold", "Jane Sysop", "   45296.00",
                                                 "     600.00", "120", "3", "4500", "31", "8N1", "38400"])},
     "Zaphod Beeblebrox"),
    ("CALLINFO.BBS", "callinfo.bbs", {"callinfo.bbs": lf(["JOHN DOE", "3", "SPRINGFIELD, IL", "30", "60", "COLOR",
                                                          "SECRET", "42", "5", "1", "14:05 06-12-93", "1,2,3", "2",
                                                          "1000", "250", "3", "555-1234", "01/15/93", "NOVICE", "Z",
                                                          "01/10/93", "17", "24", "0", "3", "12", "8", "REMOTE",
                                                          "COM1", "05/05/65", "38400", "FALSE", "MNP/V42",
                                                          "12/31/93", "1", "1"])}, "JOHN DOE"),
    ("SFDOORS.DAT", "sfdoors.dat", {"sfdoors.dat": lf(["17", "JOHN DOE", "SECRET", "JOHN", "14400", "1", "45",
                                                       "45296", "/sf/", "TRUE", "50", "3", "12", "60", "33320", "2",
                                                       "FALSE", "FALSE", "FALSE", "TRUE", "TRUE", "0", "0", "1", "3",
                                                       "1", "1000", "250", "120", "4500", "555-1234",
                                                       "SPRINGFIELD, IL"])}, "JOHN DOE"),
    ("USERINFO.DAT", "userinfo.dat", {"userinfo.dat": lf(["JOHN Q DOE", "38400", "", "Y", "Y", "12:30", "", "40",
                                                          "", "", "", "", "", "", "JQD", "", "", "", "01-20-93"])},
     "JOHN Q DOE"),
    ("GTUSER.BBS", "gtuser.bbs", {"gtuser.bbs": "A JOHN DOE X 2400,38400 ANSI 01-15-93 60 45 %s\n"}, "JOHN DOE"),
    ("TRIBBS.SYS", "tribbs.sys", {"tribbs.sys": lf(["23", "JOHN DOE", "SECRET", "40", "N", "Y", "55", "555-1234",
                                                    "SPRINGFIELD, IL", "05/05/65", "2", "1", "28800", "38400", "Y",
                                                    "Y", "THE TRIBE BBS", "JANE SYSOP"])}, "JOHN DOE"),
]


class EveryFamily(unittest.TestCase):
    def test_a_caller_of_each_family_gets_on_the_wall(self):
        self.assertEqual(len(FAMILIES), 11)
        for family, drop_name, files, name in FAMILIES:
            with self.subTest(family), wall_board(drop_name) as board:
                if files is None or family == "USERINFO.DAT":
                    board.write_door_sys(name="door.sys")
                for file_name, data in (files or {}).items():
                    if isinstance(data, str) and "%s" in data:
                        data = data % time.strftime("%H:%M")
                    board.write(file_name, data)
                if family == "GTUSER.BBS":
                    board.write_config([board.file(drop_name), "THE CASTLE", "JOHN", "DOE", "1", "2"])
                # DOOR32.SYS with no handle: the caller on standard input/output, as on a pty board.
                caller = "stdio-pty" if family == "DOOR32.SYS" else "pty"
                with Door(board, caller=caller) as door:
                    add_line(door, b"from " + family.encode())
                [(_, who, text)] = wall_lines(board)
                self.assertEqual(text, "from " + family)
                if name:
                    self.assertEqual(who, name)


    def test_a_boards_own_drop_file_by_the_sysops_description(self):
        with wall_board("info.bbs") as board:
            board.write("info.fmt", "# INFO.BBS of my board\n1 comport\n2 speed\n4 name\n7 minutes\n")
            board.write("info.bbs", "COM1\n38400\nwhatever\nIrma Info\n\n\n45\n")
            with Door(board, caller="pty", env={"DOOR_DROPFILE_FORMAT": board.file("info.fmt")}) as door:
                add_line(door, b"described")
            self.assertEqual(wall_lines(board)[0][1:], ["Irma Info", "described"])
            self.assertEqual(board.read("info.bbs"), b"COM1\n38400\nwhatever\nIrma Info\n\n\n45\n")  # read only


class TheKitsCapabilities(unittest.TestCase):
    def test_the_sysops_chat_status_rows_and_f8_at_the_console(self):
        with wall_board() as board:
            board.write_door_sys()
            with Door(board, caller="pty", console="pty") as door:
                door.wait_for(MENU)
                door.wait_until(lambda: "The Wall v1.0" in door.console_screen.display[24]
                                or "The Wall v1.0" in door.console_screen.display[23], what="the status rows")
                door.send_console(F10)
                door.wait_for("Sysop CHAT active at")
                door.send(b"hi sysop\r")
                door.wait_console("hi sysop")
                door.send_console(b"\x1b")
                door.wait_for("Sysop CHAT ended at")
                door.send(b"\r")
                door.wait_for(MENU)
                door.send_console(b"\x1b[19~")  # F8: the caller is sent back with the farewell
                door.wait_for("Thank you for using The Wall")
                self.assertEqual(door.wait_exit(), 0, door.dump())
            self.assertEqual(len(board.door_sys_lines()), 52)
            self.assertEqual(wall_lines(board), [])

    def test_the_sysops_shell_while_the_caller_waits_at_the_menu(self):
        with wall_board() as board:
            board.write_door_sys()
            with Door(board, caller="pty", console="pty", env={"SHELL": "/bin/sh", "PS1": "shell> "}) as door:
                door.wait_for(MENU)
                door.wait_console(MENU)
                before = len(door.console_bytes)
                door.send_console(b"\x1b[15~")  # F5
                door.wait_for("Sysop has exited to DOS ...")
                door.wait_until(lambda: b"shell> " in door.console_bytes[before:], what="the shell's prompt")
                door.send_console(b"echo shell_ran_$((6*7))\r")
                door.wait_until(lambda: b"shell_ran_42" in door.console_bytes, what="the shell's answer")
                door.send_console(b"exit\r")
                door.wait_bytes(b"I'm back. Thanks for waiting!")
                door.wait_for(PROMPT)
                door.send(b"\r")  # the shell's own continue prompt; then the wall as it was
                door.wait_until(lambda: "I'm back" not in door.screen_text(), what="the repaint")
                leave(door)

    def test_started_by_hand_without_a_configuration_it_says_so_in_its_own_name(self):
        folder = tempfile.mkdtemp(prefix="wall_bare_")
        self.addCleanup(shutil.rmtree, folder, True)
        environment = {k: v for k, v in os.environ.items() if not k.startswith("DOOR_")}
        done = subprocess.run([harness.BINARY], cwd=folder, env=environment, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0)
        self.assertEqual(done.stderr.decode(), "wall: No Configuration file has been specified!\n")

    def test_a_caller_out_of_time_is_sent_back_at_once(self):
        with wall_board() as board:
            board.write_door_sys({19: "1"})  # one minute left
            with Door(board, caller="pty") as door:
                door.wait_for("Sorry, but your time has expired!")
                door.wait_for("Thank you for using The Wall")
                self.assertEqual(door.wait_exit(), 0, door.dump())
            self.assertEqual(len(board.door_sys_lines()), 52)

    def test_a_hang_up_while_typing_the_line_writes_nothing_on_the_wall(self):
        with wall_board() as board:
            board.write_door_sys()
            with Door(board, caller="pty") as door:
                door.wait_for(MENU)
                door.send(b"a")
                door.wait_for("Your line:")
                door.send(b"half a li")
                door.hang_up()
                self.assertEqual(door.wait_exit(), 0, door.dump())
            self.assertEqual(wall_lines(board), [])
            self.assertEqual(len(board.door_sys_lines()), 52)  # the quiet shutdown still wrote it back

    def test_the_door_is_its_own_monitor_client(self):
        folder = tempfile.mkdtemp(prefix="wall_monitor_")
        self.addCleanup(shutil.rmtree, folder, True)
        with wall_board() as board:
            board.write_door_sys()
            with Door(board, caller="pty", env={"DOOR_MONITOR_DIR": folder}) as door:
                door.wait_for(MENU)
                door.wait_until(lambda: os.path.exists(os.path.join(folder, "node-1.sock")), what="the socket")
                out, err, code = monitor_harness.listing(folder)  # `wall --monitor --dir folder`
                self.assertEqual(code, 0, err)
                self.assertRegex(out.splitlines()[1], r"^1 +JANE CALLER ")
                with monitor_harness.Monitor(folder, 1) as monitor:  # `wall --monitor 1 --dir folder`
                    monitor.wait_text(MENU, door=door)
                    monitor.wait_text("Node 1: attached. Ctrl-] detaches.", door=door)
                    monitor.send(b"\x1d")
                    self.assertEqual(monitor.wait_exit(), 0)
                leave(door)
        # The texts name the wall, not another door of the kit.
        done = subprocess.run([harness.BINARY, "--monitor", "three"], capture_output=True, timeout=20)
        self.assertEqual(done.returncode, 2)
        self.assertEqual(done.stderr, b"wall: not a node number: three\nUsage: wall --monitor [NODE] [--dir DIR]\n")

if __name__ == "__main__":
    harness.run_tests()
