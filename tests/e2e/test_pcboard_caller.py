"""A PCBoard caller end to end: the board leaves PCBOARD.SYS (or USERS.SYS with PCBOARD.SYS
beside it), PCBOARD.DAT naming the users file by its DOS path, and the users file; the door
serves the caller and puts the records back, keeping every byte it does not write."""

import struct
import unittest

import harness


def put(record, offset, data):
    record[offset:offset + len(data)] = data


def text(value, width, fill=b" "):
    return value.encode("cp437")[:width].ljust(width, fill)


def pcboard_sys(name="JOHN Q PUBLIC", connect="28800"):
    r = bytearray(b" " * 128)
    put(r, 0, b"-1 0 0-1 -1YA")          # display, printer, bell, alarm, sysop flag, EC, graphics, chat
    put(r, 13, text("38400", 5))
    put(r, 18, text(connect, 5))
    put(r, 23, struct.pack("<h", 2))     # user record 2
    put(r, 25, text(name.split()[0], 15))
    put(r, 40, text("SECRET", 12))
    put(r, 52, struct.pack("<hh", 12 * 60 + 5, 3))
    put(r, 56, b"12:05")
    put(r, 63, struct.pack("<h", 50))
    put(r, 84, text(name, 25))
    put(r, 109, struct.pack("<h", 45))
    put(r, 111, b"\x03")
    put(r, 125, b"1")
    return bytes(r) + bytes(range(1, 17))  # a 15.x board's 16 bytes after the record


def users_file():
    records = b""
    for city in ("ELSEWHERE", "SPRINGFIELD, IL"):
        r = bytearray(b" " * 400)
        put(r, 25, text(city, 24))
        put(r, 87, b"930130")
        put(r, 98, b"NZ 930129")
        put(r, 107, bytes([20]) + struct.pack("<h", 42) + bytes([23]))
        put(r, 185, b"931231")
        records += bytes(r)
    return records


def pcboard_dat():
    lines = ["LINE%d" % n for n in range(1, 141)]
    lines[28] = "C:\\PCB\\MAIN\\USERS"
    return "".join(line + "\r\n" for line in lines)


def users_sys():
    r = bytearray(258)
    put(r, 0, struct.pack("<h", 1500))
    put(r, 40, text("John Q Public", 26, b"\0"))
    put(r, 66, text("Springfield, IL", 25, b"\0"))
    put(r, 91, text("secret", 13, b"\0"))
    put(r, 134, b"11:11 ")
    put(r, 141, b"Z")
    put(r, 145, struct.pack("<hh", 110, 42))
    put(r, 149, bytes([24]))
    put(r, 220, struct.pack("<h", 12))
    return bytes(r) + b"CONFERENCE DATA\x00\xff"


def run_to_end(board, caller="pty"):
    """Runs the door to its end, answering the continue prompt if the door shows one."""
    board.write("quotar.sys", ' 3 \r\n"01-01-1980"\r\n')  # limit 3, an old day: a fresh ledger
    with harness.Door(board, caller=caller) as door:
        door.wait_until(lambda: door.process.poll() is not None or "to Continue" in door.screen_text(),
                        what="the continue prompt or the end")
        if door.process.poll() is None:
            door.send(b"\r")
        code = door.wait_exit()
        return code, door.caller_bytes.decode("cp437")  # the screen itself is cleared at the end


class PcboardCaller(unittest.TestCase):
    def test_pcboard_sys_caller_is_served_and_the_record_put_back(self):
        # A Linux board writes lower-case names; the configuration names PCBOARD.SYS.
        with harness.Board(drop_name="pcboard.sys") as board:
            original = pcboard_sys()
            board.write("pcboard.sys", original)
            board.write("pcboard.dat", pcboard_dat())
            board.write("users", users_file())
            code, sent = run_to_end(board)
            self.assertEqual(code, 0, sent)
            self.assertIn("Opening user record", sent)
            back = board.read("pcboard.sys")
            self.assertEqual(len(back), len(original))
            # Minutes used (54) and time left (109) are the run's own; every other byte stays.
            for offset in range(len(original)):
                if offset not in (54, 55, 109, 110):
                    self.assertEqual(back[offset], original[offset], "byte %d" % offset)
            # 45 minutes left, less the minute the run may have crossed.
            self.assertIn(struct.unpack_from("<h", back, 109)[0], (44, 45))
            self.assertEqual(board.read("users"), users_file())  # only ever read
            self.assertFalse(board.exists("LINTEL.ERR"))

    def test_users_sys_caller_puts_back_both_records(self):
        with harness.Board(drop_name="users.sys") as board:
            board.write("pcboard.sys", pcboard_sys())
            board.write("pcboard.dat", pcboard_dat())
            board.write("users", users_file())
            board.write("users.sys", users_sys())
            code, sent = run_to_end(board)
            self.assertEqual(code, 0, sent)
            back = board.read("users.sys")
            self.assertEqual(back[39], 1)  # the board takes the record over
            self.assertEqual(back[258:], users_sys()[258:])
            self.assertEqual(back[40:134], users_sys()[40:134])
            self.assertEqual(board.read("pcboard.sys")[128:], pcboard_sys()[128:])

    def test_empty_connect_speed_ends_at_once_writing_nothing(self):
        with harness.Board(drop_name="pcboard.sys") as board:
            original = pcboard_sys(connect="")
            board.write("pcboard.sys", original)
            board.write("pcboard.dat", pcboard_dat())
            board.write("users", users_file())
            with harness.Door(board) as door:
                self.assertEqual(door.wait_exit(), 0)
                self.assertNotIn(b"Opening user record", door.caller_bytes)
            self.assertEqual(board.read("pcboard.sys"), original)


if __name__ == "__main__":
    harness.run_tests()
