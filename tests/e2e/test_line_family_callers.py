"""Callers of the line-oriented drop files end to end: DORINFOx.DEF, CHAIN.TXT, CALLINFO.BBS,
SFDOORS.DAT, USERINFO.DAT (with the DOOR.SYS beside it), GTUSER.BBS and TRIBBS.SYS, each written
the way a board on Linux writes it (lower-case name, LF or mixed line ends). The door serves the
caller on COM1 and puts back what its family writes, every carried line as the board wrote it."""

import time
import unittest

import harness


def lf(lines):
    return "".join(line + "\n" for line in lines)


def mixed(lines):
    return "".join(line + ("\n" if n % 2 else "\r\n") for n, line in enumerate(lines))


def run_to_end(board):
    """Runs the door to its end, answering the continue prompt; returns the code and what the
    caller received."""
    board.write("quotar.sys", ' 3 \r\n"01-01-1980"\r\n')  # limit 3, an old day: a fresh ledger
    with harness.Door(board, caller="pty") as door:
        door.wait_until(lambda: door.process.poll() is not None or "to Continue" in door.screen_text(),
                        what="the continue prompt or the end")
        if door.process.poll() is None:
            door.send(b"\r")
        return door.wait_exit(), door.caller_bytes.decode("cp437")


class LineFamilyCallers(unittest.TestCase):
    def serve(self, board, name):
        code, sent = run_to_end(board)
        self.assertEqual(code, 0, sent)
        self.assertIn("Opening new record for......" + name, sent)
        self.assertFalse(board.exists("LINTEL.ERR"))

    def assert_written_back(self, board, drop_name, expected, time_left_line, minutes, used_line=None):
        # The time left and minutes used are the run's own (the minute may turn while it runs);
        # every other line is as expected, in CR LF.
        lines = board.door_sys_lines(drop_name)
        self.assertIn(lines[time_left_line - 1].strip(), (str(minutes), str(minutes - 1)))
        lines[time_left_line - 1] = expected[time_left_line - 1]
        if used_line:
            self.assertTrue(lines[used_line - 1].isdigit(), lines[used_line - 1])
            lines[used_line - 1] = expected[used_line - 1]
        self.assertEqual(lines, expected)
        self.assertTrue(board.read(drop_name).endswith(b"\r\n"))
        self.assertEqual(board.read(drop_name).count(b"\r\n"), len(expected))

    def test_dorinfo_caller(self):
        read = ["SHADY GROVE BBS", "JANE", "SYSOP", "COM1", "38400 BAUD,N,8,1", " 0", "JOHN", "DOE",
                "SPRINGFIELD, IL", "1", "20", "45"]
        with harness.Board(drop_name="dorinfo1.def") as board:
            board.write("dorinfo1.def", lf(read))
            self.serve(board, "JOHN DOE")
            expected = read[:5] + ["0"] + read[6:10] + [" 20", " 45"]
            self.assert_written_back(board, "dorinfo1.def", expected, 12, 45)

    def test_chain_txt_caller_writes_nothing(self):
        lines = ["7", "ZAPHOD", "Zaphod Beeblebrox", "", "42", "M", "0", "Never.", "80", "25", "50",
                 "0", "0", "1", "1", "    2700.00", "/bbs/gfiles/", "/bbs/data/", "/bbs/log", "38400",
                 "1", "Heart of Gold", "Jane Sysop", "   45296.00", "     600.00", "120", "3", "4500",
                 "31", "8N1", "38400"]
        with harness.Board(drop_name="chain.txt") as board:
            board.write("chain.txt", mixed(lines))
            self.serve(board, "Zaphod Beeblebrox")
            self.assertEqual(board.read("chain.txt"), mixed(lines).encode("cp437"))

    def test_callinfo_caller(self):
        read = ["JOHN DOE", "3", "SPRINGFIELD, IL", "30", "60", "COLOR", "SECRET", "42", "5", "1",
                "14:05 06-12-93", "1,2,3", "2", "1000", "250", "3", "555-1234", "01/15/93", "NOVICE",
                "Z", "01/10/93", "17", "24", "0", "3", "12", "8", "REMOTE", "COM1", "05/05/65",
                "38400", "FALSE", "MNP/V42", "12/31/93", "1", "1"]
        with harness.Board(drop_name="callinfo.bbs") as board:
            board.write("callinfo.bbs", mixed(read))
            self.serve(board, "JOHN DOE")
            # Minutes used (line 9) count from the logon at 14:05 by the clock.
            self.assert_written_back(board, "callinfo.bbs", read, 5, 60, used_line=9)

    def test_sfdoors_caller(self):
        read = ["17", "JOHN DOE", "SECRET", "JOHN", "14400", "1", "45", "45296", "/sf/", "TRUE", "50",
                "3", "12", "60", "33320", "2", "FALSE", "FALSE", "FALSE", "TRUE", "TRUE", "0", "0",
                "1", "3", "1", "1000", "250", "120", "4500", "555-1234", "SPRINGFIELD, IL"]
        with harness.Board(drop_name="sfdoors.dat") as board:
            board.write("sfdoors.dat", lf(read))
            self.serve(board, "JOHN DOE")
            self.assert_written_back(board, "sfdoors.dat", read, 7, 45)

    def test_userinfo_caller_puts_back_the_door_sys_beside_it(self):
        userinfo = ["JOHN Q DOE", "38400", "", "Y", "Y", "12:30", "", "40", "", "", "", "", "", "",
                    "JQD", "", "", "", "01-20-93"]
        with harness.Board(drop_name="userinfo.dat") as board:
            board.write_door_sys({38: "N", 39: "N"}, crlf=False, name="door.sys")
            before = board.door_sys_lines("door.sys")
            board.write("userinfo.dat", lf(userinfo))
            self.serve(board, "JOHN Q DOE")
            expected = list(before)
            expected[10 - 1] = "JOHN Q DOE"
            expected[17 - 1] = "01-30-93"
            expected[36 - 1] = "JQD"
            expected[38 - 1] = "Y"
            expected[39 - 1] = "Y"
            expected[43 - 1] = "01-20-93"
            self.assert_written_back(board, "door.sys", expected, 19, 40)
            self.assertEqual(board.read("userinfo.dat"), lf(userinfo).encode("cp437"))

    def test_gtuser_caller_writes_nothing(self):
        line = "A JOHN DOE X 2400,38400 ANSI 01-15-93 60 45 " + time.strftime("%H:%M")
        with harness.Board(drop_name="gtuser.bbs") as board:
            board.write_config([board.file("gtuser.bbs"), "THE CASTLE", "JOHN", "DOE", "1", "2"])
            board.write("gtuser.bbs", line + "\n")
            self.serve(board, "JOHN DOE")
            self.assertEqual(board.read("gtuser.bbs"), (line + "\n").encode("cp437"))

    def test_tribbs_caller(self):
        read = ["23", "JOHN DOE", "SECRET", "40", "N", "Y", "55", "555-1234", "SPRINGFIELD, IL",
                "05/05/65", "2", "1", "28800", "38400", "Y", "Y", "THE TRIBE BBS", "JANE SYSOP"]
        with harness.Board(drop_name="tribbs.sys") as board:
            board.write("tribbs.sys", lf(read))
            self.serve(board, "JOHN DOE")
            self.assert_written_back(board, "tribbs.sys", read, 7, 55)


if __name__ == "__main__":
    harness.run_tests()
