"""Callers as today's Linux boards hand them over, end to end through the built door: DOOR32.SYS
on an inherited socket and on standard input/output, a socket server the door connects to
(tcp:), telnet on a raw socket, a UTF-8 caller, drop files as boards write them (COM2 without the
colon, a bare port digit, DORINFO10.DEF), an unknown drop-file name, "local" inside a path.

usage: /usr/bin/python3 tests/e2e/test_modern_boards.py path/to/quotar
"""

import os
import re
import socket
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import Board, Door  # noqa: E402

PROMPT = "Press <ENTER> to Continue"
F10 = b"\x1b[21~"  # the sysop's chat key on an xterm

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
ECHO, SGA, BINARY, NAWS = 1, 3, 0, 31
# The door's offers, sent before anything else (in an order of its own).
OFFERS = sorted([bytes([IAC, WILL, ECHO]), bytes([IAC, WILL, SGA]), bytes([IAC, WILL, BINARY]),
                 bytes([IAC, DO, BINARY])])
# What a telnet client answers to that, and what it offers of its own.
CLIENT_ANSWERS = bytes([IAC, DO, ECHO, IAC, DO, SGA, IAC, DO, BINARY, IAC, WILL, BINARY])
CLIENT_OFFERS = bytes([IAC, WILL, NAWS, IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE])

# DOOR32.SYS as Synchronet 3.22a (stdio door) and WWIV 5.9 wrote it, LF only.
SYNCHRONET_STDIO_DOOR32 = (b"0\n-1\n38400\nSynchronet BBS for Linux  Version 3.22a\n2\nJane Q Tester\n"
                           b"Door Tester\n50\n239\n1\n1\n")
WWIV_DOOR32 = b"0\n4\n38400\nWWIV 5.9.0\n1\nJane Sysop\nSYSOP\n255\n15180\n1\n1\n"

NOTICE = re.compile(r"^Lintel: NOTICE DOOR32\.SYS .* ON \d\d-\d\d-\d{4} AT \d\d:\d\d:\d\d$")


def lf(lines):
    return "".join(line + "\n" for line in lines)


def crlf(lines):
    return "".join(line + "\r\n" for line in lines)


def mixed(lines):
    return "".join(line + ("\n" if n % 2 else "\r\n") for n, line in enumerate(lines))


def door32(comm_type, handle, name="Alice Caller", node="1", end=crlf):
    return end([str(comm_type), str(handle), "115200", "Castle BBS 0.0.9", "2", name, "alice", "30",
                "546", "1", node])


def new_board(drop_name="DOOR.SYS", **kwargs):
    board = Board(drop_name=drop_name, **kwargs)
    board.write("quotar.sys", '3\r\n"01-01-1990"\r\n')  # a limit of 3, an old day: a fresh ledger
    return board


def log_lines(board):
    if not board.exists("LINTEL.ERR"):
        return []
    return board.read("LINTEL.ERR").decode("cp437").split("\r\n")[:-1]


def serve(test, door, name, enter=b"\r"):
    """Waits for the verdict of a first visit, answers the continue prompt, expects exit 0."""
    door.wait_for("Opening new record for......" + name)
    door.wait_for(PROMPT)
    door.send(enter)
    test.assertEqual(door.wait_exit(), 0, door.dump())


def telnet_commands(data):
    """The telnet commands in what the door sent (IAC IAC is data, not a command)."""
    commands, at = [], 0
    while at < len(data):
        if data[at] == IAC and at + 1 < len(data):
            if data[at + 1] == IAC:
                at += 2
                continue
            if data[at + 1] in (DO, DONT, WILL, WONT) and at + 2 < len(data):
                commands.append(bytes(data[at:at + 3]))
                at += 3
                continue
            commands.append(bytes(data[at:at + 2]))
            at += 2
            continue
        at += 1
    return commands


def send_bytewise(door, data):
    """Sends one byte at a time, letting the door read each on its own."""
    for byte in data:
        door.send(bytes([byte]))
        door.pump(0.005)


class Door32Callers(unittest.TestCase):
    def test_inherited_socket_is_the_callers_line_and_speaks_telnet_once_spoken_to(self):
        with new_board("door32.sys") as board:
            def write_drop(door):
                board.write("door32.sys", door32(2, door.handle, end=lf))
            with Door(board, caller="inherited-socket", before_start=write_drop) as door:
                door.wait_for("QUOTAR Version 3.2")
                # Nobody has spoken telnet: the door opens no conversation (a board that does the
                # telnet itself would show the caller its offers as garbage).
                self.assertNotIn(bytes([IAC]), door.caller_bytes)
                before = len(door.caller_bytes)
                door.send(CLIENT_OFFERS)
                door.wait_until(lambda: len(telnet_commands(door.caller_bytes[before:])) >= 5, what="the offers")
                commands = telnet_commands(door.caller_bytes[before:])
                self.assertEqual(sorted(commands[:4]), OFFERS)
                self.assertEqual(commands[4:], [bytes([IAC, DONT, NAWS])])
                door.send(CLIENT_ANSWERS)
                serve(self, door, "Alice Caller", enter=b"\r\n")
                # Answers are never answered again: the offers and the refusal are all there is.
                self.assertEqual(len(telnet_commands(door.caller_bytes)), 5)
            self.assertIn("Alice Caller", board.read("quotar.dat").decode("cp437"))
            log = log_lines(board)
            self.assertEqual(len(log), 1, log)
            self.assertRegex(log[0], NOTICE)
            self.assertIn("handle %d is a socket: the caller is on it" % door.handle, log[0])
            # Read only: the board reads nothing back.
            self.assertEqual(board.read("door32.sys"), door32(2, door.handle, end=lf).encode())

    def test_a_socket_of_a_board_that_does_the_telnet_gets_its_bytes_255_as_data(self):
        # Synchronet's socket door: the board's own loopback socket, the board doing the telnet,
        # the caller's byte 255 passed on as it is.
        with new_board("door32.sys") as board:
            def write_drop(door):
                board.write("door32.sys", door32(2, door.handle, end=lf))
            with Door(board, caller="inherited-socket", console="pty", before_start=write_drop) as door:
                door.wait_for(PROMPT)
                door.send_console(F10)
                door.wait_for("Sysop CHAT active at")
                door.send(b"a\xffb\r")
                door.wait_console("a\u00a0b")
                door.send_console(b"\x1b")
                door.wait_for("Sysop CHAT ended at")
                door.send(b"\r")
                door.wait_for(PROMPT)
                door.send(b"\r")
                self.assertEqual(door.wait_exit(), 0, door.dump())
                # The echo's 255 goes out once, as the board passes it on (colour sequences between).
                echo = re.sub(rb"\x1b\[[0-9;]*[A-Za-z]", b"", door.caller_bytes)
                self.assertIn(b"a\xffb", echo)
                self.assertNotIn(bytes([IAC, IAC]), door.caller_bytes)

    def test_handle_minus_one_on_standard_input_output(self):
        # As a board that runs doors on a pseudo-terminal writes it: comm type 2, handle -1, CR LF.
        for run in (1, 2):
            with self.subTest(run=run), new_board("door32.sys") as board:
                board.write("door32.sys", door32(2, -1))
                with Door(board, caller="stdio-pty") as door:
                    serve(self, door, "Alice Caller")
                    self.assertNotIn(bytes([IAC]), door.caller_bytes)  # no telnet on a pty
                log = log_lines(board)
                self.assertEqual(len(log), 1, log)
                self.assertRegex(log[0], NOTICE)
                self.assertIn("handle -1: no handle: the caller is on DOOR_COM1 (stdio)", log[0])

    def test_synchronets_and_wwivs_comm_type_0_serve_the_caller_on_standard_input_output(self):
        # Their own files, byte for byte: comm type 0 with handle -1 (Synchronet) or the
        # socket's number (WWIV) for a caller they give the door on a pseudo-terminal.
        files = {"Synchronet": SYNCHRONET_STDIO_DOOR32, "WWIV": WWIV_DOOR32}
        for name, data in files.items():
            with self.subTest(board=name), new_board("door32.sys") as board:
                board.write("door32.sys", data)
                with Door(board, caller="stdio-pty") as door:
                    caller = data.split(b"\n")[5].decode()
                    door.wait_for("Opening new record for......" + caller, timeout=5)
                    door.wait_for(PROMPT)
                    door.send(b"\r")
                    self.assertEqual(door.wait_exit(), 0, door.dump())
                log = log_lines(board)
                self.assertEqual(len(log), 1, log)
                self.assertIn("comm type 0 handle %s: no handle: the caller is on DOOR_COM1 (stdio)"
                              % data.split(b"\n")[1].decode(), log[0])

    def test_a_socket_servers_port_of_each_call_is_noted_once(self):
        # ENiGMA's socket mode: a new port on every call's command line, the same setting.
        with new_board("door32.sys") as board:
            for name in ("Alice Caller", "Bob Caller", "Cal Caller"):
                board.write("door32.sys", door32(2, -1, name=name))
                with Door(board, caller="tcp", args=[board.config_path, "{port}"],
                          env={"DOOR_COM1": "tcp:127.0.0.1:{1}"}) as door:
                    door.accept()
                    serve(self, door, name)
            log = log_lines(board)
            self.assertEqual(len(log), 1, log)
            self.assertIn("no handle: the caller is on DOOR_COM1 (tcp:127.0.0.1:{1}) ON", log[0])

    def test_the_notice_is_not_repeated_call_after_call(self):
        with new_board("door32.sys") as board:
            board.write("door32.sys", door32(2, -1))
            for name in ("Alice Caller", "Bob Caller"):
                board.write("door32.sys", door32(2, -1, name=name))
                with Door(board, caller="pipes") as door:
                    serve(self, door, name)
            self.assertEqual(len(log_lines(board)), 1, log_lines(board))


class SocketServerCallers(unittest.TestCase):
    """DOOR_COM1=tcp:127.0.0.1:{1}: the port comes from the board's command line."""

    def test_the_door_connects_to_the_boards_server(self):
        with new_board() as board:
            board.write_door_sys()
            with Door(board, caller="tcp", args=[board.config_path, "{port}"],
                      env={"DOOR_COM1": "tcp:127.0.0.1:{1}"}) as door:
                door.accept()
                door.wait_for("QUOTAR Version 3.2")
                serve(self, door, "JANE CALLER")
                self.assertNotIn(bytes([IAC]), door.caller_bytes)  # the board does the telnet
            self.assertEqual(log_lines(board), [])
            self.assertIn(board.door_sys_lines()[18], ("45", "44"))

    def test_the_setting_may_stand_in_the_configuration_file(self):
        # For a board that sets no environment for its doors: the node's file says it all.
        with new_board() as board:
            board.write_door_sys()
            board.write_config([board.file("DOOR.SYS"), "THE CASTLE", "JOHN", "DOE",
                                "DOOR_COM1=tcp:127.0.0.1:{1}"], crlf=False)
            with Door(board, caller="tcp", args=[board.config_path, "{port}"],
                      env={"DOOR_COM1": "/nonexistent/com1"}) as door:
                door.accept()
                serve(self, door, "JANE CALLER")

    def test_tcp_port_alone_means_loopback(self):
        with new_board() as board:
            board.write_door_sys()
            with Door(board, caller="tcp", env={"DOOR_COM1": "tcp:{port}"}) as door:
                door.accept()
                serve(self, door, "JANE CALLER")

    def test_a_dropped_connection_is_a_hang_up(self):
        with new_board() as board:
            board.write_door_sys()
            with Door(board, caller="tcp", args=[board.config_path, "{port}"],
                      env={"DOOR_COM1": "tcp:127.0.0.1:{1}"}) as door:
                door.accept()
                door.wait_for(PROMPT)
                door.hang_up()
                self.assertEqual(door.wait_exit(timeout=3), 0, door.dump())
            self.assertEqual(log_lines(board), [])
            self.assertEqual(board.door_sys_lines()[0], "COM1:")  # written back, as for any hang-up

    def test_a_refused_connection_is_a_hang_up_and_noted(self):
        with new_board() as board:
            board.write_door_sys()
            closed = socket.socket()
            closed.bind(("127.0.0.1", 0))
            port = closed.getsockname()[1]
            closed.close()  # nothing listens there now
            with Door(board, caller="local", args=[board.config_path, str(port)],
                      env={"DOOR_COM1": "tcp:127.0.0.1:{1}"}) as door:
                self.assertEqual(door.wait_exit(timeout=5), 0, door.dump())
            log = log_lines(board)
            self.assertEqual(len(log), 1, log)
            self.assertIn("NOTICE COM1 line tcp:127.0.0.1:%d: connection refused: a hang-up" % port, log[0])
            self.assertFalse(board.exists("quotar.dat"))  # the caller was never served


class TelnetOnARawSocket(unittest.TestCase):
    def run_caller(self, enter, split):
        with new_board() as board:
            board.write_door_sys()
            with Door(board, caller="socket", console="pty", env={"DOOR_COM1_TELNET": "1"}) as door:
                door.wait_for(PROMPT)
                self.assertEqual(sorted(telnet_commands(door.caller_bytes[:12])), OFFERS)
                door.send_console(F10)
                door.wait_for("Sysop CHAT active at")
                # The client's answers and offers, a window size (its "P" is no key), a byte 255
                # and two lines, in the chat where every byte typed is shown.
                talk = (CLIENT_ANSWERS + CLIENT_OFFERS + bytes([IAC, DO, 24]) + b"hello" +
                        bytes([IAC, IAC]) + b"!" + enter + b"next" + enter)
                if split:
                    send_bytewise(door, talk)
                else:
                    door.send(talk)
                door.wait_console("next")
                rows = door.console_screen.display
                # Nothing of the commands reached the line (not the "P" of the window size); the
                # byte 255 did, shown as CP437 255 on the sysop's screen.
                self.assertEqual(rows[2].rstrip(), "hello\u00a0!")
                self.assertEqual(rows[3].rstrip(), "next")
                # The echo, its 255 doubled (between the echoed characters' colour sequences).
                self.assertIn(b"hello\xff\xff!", re.sub(rb"\x1b\[[0-9;]*[A-Za-z]", b"", door.caller_bytes))
                door.send_console(b"\x1b")
                door.wait_for("Sysop CHAT ended at")
                door.send(b"\r")
                door.wait_until(lambda: "Sysop CHAT" not in door.screen_text(), what="the repaint")
                door.wait_for(PROMPT)
                door.send(enter)
                self.assertEqual(door.wait_exit(), 0, door.dump())
                commands = telnet_commands(door.caller_bytes)
                # Each request is refused once, the answers are not answered: no loop.
                self.assertEqual(sorted(commands[:4]), OFFERS)
                self.assertEqual(commands[4:], [bytes([IAC, DONT, NAWS]), bytes([IAC, WONT, 24])])
            self.assertIn(board.door_sys_lines()[18], ("45", "44"))

    def test_cr_nul_and_cr_lf_are_one_enter_whole_or_split_at_every_byte(self):
        for enter in (b"\r\x00", b"\r\n"):
            for split in (False, True):
                with self.subTest(enter=enter, split=split):
                    self.run_caller(enter, split)

    def test_no_telnet_unless_the_line_says_so_or_the_other_end_speaks_it(self):
        with new_board() as board:
            board.write_door_sys()
            with Door(board, caller="socket") as door:
                serve(self, door, "JANE CALLER")
                self.assertNotIn(bytes([IAC]), door.caller_bytes)
        with new_board() as board:
            board.write_door_sys()
            with Door(board, caller="socket", env={"DOOR_COM1_TELNET": "0"}) as door:
                door.wait_for(PROMPT)
                door.send(CLIENT_OFFERS)  # never answered
                door.send(b"\r")
                self.assertEqual(door.wait_exit(), 0, door.dump())
                self.assertNotIn(bytes([IAC]), door.caller_bytes)


class Utf8Caller(unittest.TestCase):
    def test_box_in_utf8_and_typed_characters_in_cp437(self):
        with new_board() as board:
            board.write_door_sys()
            with Door(board, caller="pty", console="pty", caller_encoding="utf-8",
                      env={"DOOR_CHARSET": "utf8"}) as door:
                door.wait_for(PROMPT)
                screen = door.screen_text()
                self.assertIn("««« QUOTAR Version 3.2 »»»", screen)
                self.assertIn("╔" + "═" * 69 + "╗", screen)
                door.caller_bytes.decode("utf-8")  # every byte the caller got is UTF-8
                door.send_console(F10)
                door.wait_for("Sysop CHAT active at")
                # é and € typed, split across reads; a backspace takes one character back.
                send_bytewise(door, "aé€b\b".encode("utf-8"))
                door.send(b"\r")
                # The backspace took the "b" back on both screens: one character, two bytes of UTF-8.
                door.wait_until(lambda: door.console_screen.display[2].rstrip() == "aé?", what="the chat line")
                door.wait_until(lambda: door.caller_screen.display[2].rstrip() == "aé?", what="the echo")
                door.send_console(b"\x1b")
                door.wait_for("Sysop CHAT ended at")
                door.send(b"\r")
                door.wait_for(PROMPT)
                door.send(b"\r")
                self.assertEqual(door.wait_exit(), 0, door.dump())
                door.caller_bytes.decode("utf-8")
            # The ledger stays in CP437.
            self.assertIn(b"JANE CALLER", board.read("quotar.dat"))


class DropFilesAsBoardsWriteThem(unittest.TestCase):
    def test_door_sys_com2_without_the_colon_serves_the_caller_on_com2(self):
        with new_board("door.sys") as board:
            board.write_door_sys({1: "COM2"}, crlf=False)
            with Door(board, caller="pty", port=2) as door:
                serve(self, door, "JANE CALLER")
            self.assertEqual(board.door_sys_lines()[0], "COM2")  # written back as read
            self.assertEqual(log_lines(board), [])

    def test_callinfo_bare_port_digit_serves_the_caller_on_that_port(self):
        read = ["JOHN DOE", "3", "SPRINGFIELD, IL", "30", "60", "COLOR", "SECRET", "42", "5", "1",
                "14:05 06-12-93", "1,2,3", "2", "1000", "250", "3", "555-1234", "01/15/93", "NOVICE",
                "Z", "01/10/93", "17", "24", "0", "3", "12", "8", "REMOTE", "2", "05/05/65",
                "38400", "FALSE", "MNP/V42", "12/31/93", "1", "1"]
        with new_board("callinfo.bbs") as board:
            board.write("callinfo.bbs", mixed(read))
            with Door(board, caller="pty", port=2) as door:
                serve(self, door, "JOHN DOE")
            self.assertEqual(board.door_sys_lines("callinfo.bbs")[28], "2")

    def test_dorinfo10_def_serves_its_caller(self):
        with new_board("DORINFO10.DEF") as board:
            board.write("DORINFO10.DEF", lf(["SHADY GROVE BBS", "JANE", "SYSOP", "COM1", "38400 BAUD,N,8,1",
                                             "0", "JOHN", "DOE", "SPRINGFIELD, IL", "1", "20", "45"]))
            with Door(board, caller="pty") as door:
                serve(self, door, "JOHN DOE")
            self.assertEqual(log_lines(board), [])

    def test_a_configuration_path_holding_local_serves_the_caller(self):
        with new_board() as board:
            board.write_door_sys()
            os.makedirs(board.file("usr/local/etc"))
            config = board.file("usr/local/etc/quotar.cfg")
            os.rename(board.config_path, config)
            with Door(board, caller="pty", args=[config]) as door:
                door.wait_for("QUOTAR Version 3.2")
                serve(self, door, "JANE CALLER")
            self.assertIn(board.door_sys_lines()[18], ("45", "44"))

    def test_an_unknown_drop_file_name_is_shown_at_both_ends_and_logged(self):
        lines = ["Configuration error!  You must specify the path to one of the following:",
                 "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,",
                 "DORINFOx.DEF, SFDOORS.DAT, CHAIN.TXT, GTUSER.BBS, TRIBBS.SYS, or DOOR32.SYS."]
        for kind in ("pty", "stdio-pty", "pipes"):
            with self.subTest(caller=kind), new_board("door.txt") as board:
                with Door(board, caller=kind, console="pty") as door:
                    for text in lines:
                        door.wait_for(text)
                        door.wait_console(text)
                    door.send_console(b" ")  # the sysop's key cuts the waits short
                    door.wait_console("Bad file name  Aborting.......")
                    door.send_console(b" ")
                    self.assertEqual(door.wait_exit(), 0, door.dump())
                log = log_lines(board)
                self.assertEqual(len(log), 1, log)
                self.assertRegex(log[0], r"^Lintel: ERROR #  64  in Line 10  ON \d\d-\d\d-\d{4} AT ")


if __name__ == "__main__":
    harness.run_tests()
