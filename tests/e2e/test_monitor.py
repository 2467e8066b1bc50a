"""The sysop's monitor end to end: a door with its caller on a pseudo-terminal and no console,
watched and steered from `quotar --monitor` on a pseudo-terminal of its own.

usage: /usr/bin/python3 tests/e2e/test_monitor.py path/to/quotar
"""

import os
import signal
import socket
import sys
import tempfile
import termios
import shutil
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import Board, Door  # noqa: E402
from monitor_harness import KEYS, Monitor, listing  # noqa: E402

PROMPT = "Press <ENTER> to Continue"
DETACH = b"\x1d"
NOBODY = 65534


def board_with(node="1", name="JANE CALLER"):
    board = Board()
    board.write("quotar.sys", '3\r\n"01-01-1990"\r\n')
    board.write_door_sys({4: node, 10: name})
    return board


def door_on(board, folder):
    return Door(board, caller="pty", env={"DOOR_MONITOR_DIR": folder})


def error_log(board):
    """The door's log, LINTEL.ERR in its folder ("" while there is none)."""
    return board.read("LINTEL.ERR").decode("cp437") if board.exists("LINTEL.ERR") else ""


def reachable_binary(test):
    """A copy of the door (and its console module) in a folder every user may enter, for a client
    run as another user: the build folder may live where only its owner gets in (root's home, a
    mktemp -d folder)."""
    folder = tempfile.mkdtemp(prefix="quotar_bin_")
    test.addCleanup(shutil.rmtree, folder, True)
    os.chmod(folder, 0o755)
    source = os.path.dirname(harness.BINARY)
    for name in [os.path.basename(harness.BINARY)] + [n for n in os.listdir(source) if n.endswith("-console.so")]:
        if os.path.isfile(os.path.join(source, name)):
            shutil.copy2(os.path.join(source, name), folder)
            os.chmod(os.path.join(folder, name), 0o755)
    return os.path.join(folder, os.path.basename(harness.BINARY))


class MonitorFolder(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="quotar_monitor_")
        os.rmdir(self.folder)  # the door makes it
        self.addCleanup(shutil.rmtree, self.folder, True)

    def socket_path(self, node):
        return os.path.join(self.folder, "node-%d.sock" % node)

    def attached(self, door, node=1, shows=PROMPT, **kwargs):
        door.wait_for(PROMPT)
        door.wait_until(lambda: os.path.exists(self.socket_path(node)), what="the monitor socket")
        monitor = Monitor(self.folder, node, **kwargs)
        self.addCleanup(monitor.close)
        monitor.wait_text(shows, door=door)
        return monitor

    def status_minutes(self, monitor):
        return monitor.row(25)[69:73]


class Watching(MonitorFolder):
    def test_attach_shows_the_page_and_status_rows_and_up_adds_five_minutes(self):
        with board_with() as board, door_on(board, self.folder) as door:
            monitor = self.attached(door)
            monitor.wait_text("Node 1: attached. Ctrl-] detaches.", door=door)
            self.assertEqual(monitor.row(24)[:22], "1 (38400E) JANE CALLER")
            self.assertIn("Opening new record for......JANE CALLER", monitor.text())
            caller_bytes = door.caller_bytes
            monitor.send(KEYS["kcuu1"])  # a key also takes the note away
            monitor.wait_until(lambda: self.status_minutes(monitor) in ("  50", "  49"), what="50 minutes left",
                               door=door)
            self.assertEqual(monitor.row(25)[59:68], "HOME=Help")
            monitor.send(DETACH)
            self.assertEqual(monitor.wait_exit(), 0)
            self.assertIn("Detached from node 1.", monitor.output())
            door.pump(0.2)
            self.assertEqual(door.caller_bytes, caller_bytes)  # the caller saw nothing of it
            door.send(b"\r")
            self.assertEqual(door.wait_exit(), 0, door.dump())
            self.assertFalse(os.path.exists(self.socket_path(1)))  # the door took its socket away
            self.assertIn(board.door_sys_lines()[18], ("50", "49"))

    def test_detach_and_attach_again(self):
        with board_with() as board, door_on(board, self.folder) as door:
            first = self.attached(door)
            first.send(DETACH)
            self.assertEqual(first.wait_exit(), 0)
            again = self.attached(door)
            again.wait_text("Node 1: attached.", door=door)  # it steers again: nothing was left behind
            again.send(KEYS["kcuu1"])
            again.wait_until(lambda: self.status_minutes(again) in ("  50", "  49"), what="50 minutes left", door=door)
            again.send(DETACH)
            self.assertEqual(again.wait_exit(), 0)
            door.send(b"\r")
            self.assertEqual(door.wait_exit(), 0, door.dump())

    def test_two_monitors_see_the_same_page_and_the_first_steers(self):
        with board_with() as board, door_on(board, self.folder) as door:
            first = self.attached(door)
            second = self.attached(door)
            second.wait_text("Node 1: watching; another monitor steers.", door=door)
            second.send(KEYS["kcuu1"])  # not its door to steer
            first.send(KEYS["kcuu1"])
            for monitor in (first, second):
                monitor.wait_until(lambda: self.status_minutes(monitor) in ("  50", "  49"), what="50 minutes left",
                                   door=door)
            first.send(DETACH)
            self.assertEqual(first.wait_exit(), 0)
            second.wait_text("Node 1: your keys steer the door now.", door=door)
            second.send(KEYS["kcuu1"])
            second.wait_until(lambda: self.status_minutes(second) in ("  55", "  54"), what="55 minutes left",
                              door=door)
            second.send(DETACH)
            self.assertEqual(second.wait_exit(), 0)
            door.send(b"\r")
            self.assertEqual(door.wait_exit(), 0, door.dump())
            self.assertIn(board.door_sys_lines()[18], ("55", "54"))

    def test_the_console_and_a_monitor_show_the_same_page(self):
        with board_with() as board, Door(board, caller="pty", console="pty",
                                         env={"DOOR_MONITOR_DIR": self.folder}) as door:
            door.wait_console(PROMPT)
            monitor = self.attached(door)
            monitor.send(KEYS["kcuu1"])
            monitor.wait_until(lambda: self.status_minutes(monitor) in ("  50", "  49"), what="50 minutes left",
                               door=door)
            door.wait_until(lambda: door.console_screen.display[24][69:73] == monitor.row(25)[69:73],
                            what="the same status row on the console")
            self.assertEqual(door.console_screen.display, monitor.screen.display)
            monitor.send(DETACH)
            self.assertEqual(monitor.wait_exit(), 0)
            door.send(b"\r")
            self.assertEqual(door.wait_exit(), 0, door.dump())

    def test_f5_from_the_monitor_says_the_shell_is_the_consoles_and_goes_on(self):
        with board_with() as board, door_on(board, self.folder) as door:
            monitor = self.attached(door)
            monitor.send(KEYS["kf5"])
            monitor.wait_text("F5: the sysop's shell runs only at the door's console", door=door)
            monitor.send(KEYS["kcuu1"])  # the door is still at its prompt and takes the next key
            monitor.wait_until(lambda: self.status_minutes(monitor) in ("  50", "  49"), what="50 minutes left",
                               door=door)
            self.assertNotIn("Sysop has exited", door.screen_text())
            monitor.send(DETACH)
            self.assertEqual(monitor.wait_exit(), 0)
            door.send(b"\r")
            self.assertEqual(door.wait_exit(), 0, door.dump())

    def test_a_monitor_stopped_and_continued_takes_its_terminal_back(self):
        with board_with() as board, door_on(board, self.folder) as door:
            monitor = self.attached(door)
            monitor.process.send_signal(signal.SIGSTOP)
            # What a shell does for a job it stops: its own modes back on the terminal, its prompt.
            modes = termios.tcgetattr(monitor.master)
            modes[3] |= termios.ICANON | termios.ECHO
            termios.tcsetattr(monitor.master, termios.TCSANOW, modes)
            monitor.stream.feed(b"\x1b[2J$ fg\r\n")
            monitor.process.send_signal(signal.SIGCONT)
            monitor.wait_until(lambda: not termios.tcgetattr(monitor.master)[3] & termios.ICANON,
                               what="the monitor's own modes again", door=door)
            monitor.wait_text("JANE CALLER", door=door)  # drawn anew over what the shell wrote
            monitor.send(KEYS["kcuu1"])  # a key is read as it is typed again, not at the end of a line
            monitor.wait_until(lambda: self.status_minutes(monitor) in ("  50", "  49"), what="50 minutes left",
                               door=door)
            monitor.send(DETACH)
            self.assertEqual(monitor.wait_exit(), 0)
            door.send(b"\r")
            self.assertEqual(door.wait_exit(), 0, door.dump())

    def test_a_small_terminal_shows_what_fits_and_says_so(self):
        with board_with() as board, door_on(board, self.folder) as door:
            monitor = self.attached(door, shows="Opening new record", rows=20, columns=60)
            monitor.wait_text("Terminal 60x20: the 80x25 page is cut. Ctrl-] detaches.", door=door)
            self.assertTrue(monitor.row(20).startswith(" Terminal 60x20"))
            monitor.send(DETACH)
            self.assertEqual(monitor.wait_exit(), 0)


class Chat(MonitorFolder):
    def test_f10_chats_both_ways_through_the_monitor(self):
        with board_with() as board, door_on(board, self.folder) as door:
            monitor = self.attached(door)
            monitor.send(KEYS["kf10"])
            door.wait_for("Sysop CHAT active at")
            monitor.wait_text("Sysop CHAT active at", door=door)
            door.send(b"hello from the caller\r")
            monitor.wait_text("hello from the caller", door=door)
            monitor.send(b"hello from the sysop\r")
            door.wait_for("hello from the sysop")
            monitor.send(b"\x1b")
            door.wait_for("Sysop CHAT ended at")
            monitor.send(DETACH)
            self.assertEqual(monitor.wait_exit(), 0)
            door.send(b"\r")  # the chat's own continue prompt
            door.wait_for(PROMPT)
            door.send(b"\r")
            self.assertEqual(door.wait_exit(), 0, door.dump())

    def test_a_monitor_stopped_then_killed_mid_frame_never_holds_the_caller(self):
        with board_with() as board, door_on(board, self.folder) as door:
            monitor = self.attached(door)
            monitor.send(KEYS["kf10"])
            door.wait_for("Sysop CHAT active at")
            monitor.wait_text("Sysop CHAT active at", door=door)
            monitor.process.send_signal(signal.SIGSTOP)  # reads nothing more: the door's frames pile up
            # The caller types on until the door's queue for the monitor is full and dropped; every
            # line is echoed all the while: the door never waits on the monitor.
            for number in range(3000):
                line = "line %04d from the caller, typed while the monitor reads nothing" % number
                door.send(line.encode() + b"\r")
                door.wait_for(line)
                if "monitor fell behind" in error_log(board):
                    break
            self.assertIn("NOTICE monitor fell behind", error_log(board))
            self.assertNotIn("monitor", door.stderr())  # never on standard error: the caller's screen on a stdio board
            monitor.process.send_signal(signal.SIGKILL)
            monitor.process.wait()
            door.send(b"after the kill\r")
            door.wait_for("after the kill")
            # A new monitor gets the page as it is now, and steers: the chat ends from it.
            again = Monitor(self.folder, 1)
            self.addCleanup(again.close)
            again.wait_text("after the kill", door=door)
            again.send(b"\x1b")
            door.wait_for("Sysop CHAT ended at")
            again.send(DETACH)
            self.assertEqual(again.wait_exit(), 0)
            door.send(b"\r")
            door.wait_for(PROMPT)
            door.send(b"\r")
            self.assertEqual(door.wait_exit(), 0, door.dump())


class Refusals(MonitorFolder):
    def test_a_client_of_another_user_is_refused(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to run the monitor as another user")
        with board_with() as board, door_on(board, self.folder) as door:
            door.wait_for(PROMPT)
            door.wait_until(lambda: os.path.exists(self.socket_path(1)), what="the monitor socket")
            os.chmod(board.path, 0o711)
            binary = reachable_binary(self)
            # The socket's mode keeps others out at connect ...
            os.chmod(self.folder, 0o1771)
            stranger = Monitor(self.folder, 1, user=NOBODY, binary=binary)
            self.addCleanup(stranger.close)
            self.assertEqual(stranger.wait_exit(), 1)
            self.assertIn("Not permitted to watch node 1", stranger.stderr())
            # ... and where a sysop opened it up, the door's own check refuses, with a log line.
            os.chmod(self.socket_path(1), 0o666)
            stranger = Monitor(self.folder, 1, user=NOBODY, binary=binary)
            self.addCleanup(stranger.close)
            self.assertEqual(stranger.wait_exit(), 1)
            self.assertIn("this user may not watch it", stranger.stderr())
            door.wait_until(lambda: "NOTICE monitor refused: user %d" % NOBODY in error_log(board), what="the log line")
            self.assertNotIn("monitor", door.stderr())
            door.send(b"\r")
            self.assertEqual(door.wait_exit(), 0, door.dump())

    def test_a_door_of_another_version_gets_a_clear_message(self):
        os.makedirs(self.folder)
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(listener.close)
        listener.bind(self.socket_path(5))
        listener.listen(1)
        monitor = Monitor(self.folder, 5)
        self.addCleanup(monitor.close)
        peer, _ = listener.accept()
        self.addCleanup(peer.close)
        peer.sendall(b"DM\x02\x01\x01\x00\x00")  # a greeting of version 2
        self.assertEqual(monitor.wait_exit(), 1)
        self.assertIn("The door of node 5 speaks monitor version 2; this quotar speaks version 1.",
                      monitor.stderr())
        self.assertNotIn("\x1b[", monitor.output())  # the terminal was never taken


    def test_a_ninth_monitor_is_told_the_door_is_full(self):
        with board_with() as board, door_on(board, self.folder) as door:
            eight = [self.attached(door) for _ in range(8)]
            ninth = Monitor(self.folder, 1)
            self.addCleanup(ninth.close)
            self.assertEqual(ninth.wait_exit(), 1)
            self.assertIn("The door of node 1 takes no more monitors: 8 monitors are attached to this door already; "
                          "try again when one detaches.", ninth.stderr())
            self.assertNotIn("\x1b[", ninth.output())  # said on a plain terminal
            # Idle connections that never greet do not keep a sysop out either.
            idle = []
            for _ in range(12):
                connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                connection.connect(self.socket_path(1))
                idle.append(connection)
                self.addCleanup(connection.close)
            eight[0].send(DETACH)
            self.assertEqual(eight[0].wait_exit(), 0)
            sysop = self.attached(door)
            sysop.wait_text("Node 1: watching; another monitor steers.", door=door)
            door.send(b"\r")
            self.assertEqual(door.wait_exit(), 0, door.dump())
            self.assertIn("NOTICE monitor refused: 8 monitors are attached already", error_log(board))
            self.assertNotIn("monitor", door.stderr())

    def test_a_link_in_place_of_the_folder_means_no_monitor_and_a_notice(self):
        victim = tempfile.mkdtemp(prefix="quotar_victim_")
        self.addCleanup(shutil.rmtree, victim, True)
        os.chmod(victim, 0o700)
        os.symlink(victim, self.folder)
        self.addCleanup(os.unlink, self.folder)
        with board_with() as board, door_on(board, self.folder) as door:
            door.wait_for(PROMPT)
            door.send(b"\r")
            self.assertEqual(door.wait_exit(), 0, door.dump())
            self.assertIn("NOTICE monitor: no monitor socket this run: the folder %s: it is a link, not a folder"
                          % self.folder, error_log(board))
            self.assertNotIn("monitor", door.stderr())
            self.assertNotIn("monitor", door.screen_text())
        self.assertEqual(os.listdir(victim), [])
        self.assertEqual(os.stat(victim).st_mode & 0o7777, 0o700)


class Listing(MonitorFolder):
    def test_the_list_shows_each_running_door_and_whether_a_sysop_watches(self):
        with board_with("1", "JANE CALLER") as one, board_with("2", "JOHN SMITH") as two, \
                door_on(one, self.folder) as first, door_on(two, self.folder) as second:
            first.wait_for(PROMPT)
            second.wait_for(PROMPT)
            monitor = self.attached(second, node=2)
            # A socket left by a door that was killed is no door.
            stale = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            stale.bind(self.socket_path(7))
            stale.close()
            out, err, code = listing(self.folder)
            self.assertEqual(code, 0, err)
            lines = out.splitlines()
            self.assertEqual(lines[0], "Node  Caller                    Time left   In door     Sysop")
            self.assertEqual(len(lines), 3, out)
            self.assertRegex(lines[1], r"^1     JANE CALLER +4[45] min +[01] min$")
            self.assertRegex(lines[2], r"^2     JOHN SMITH +4[45] min +[01] min +attached$")
            monitor.send(DETACH)
            self.assertEqual(monitor.wait_exit(), 0)
            for door in (first, second):
                door.send(b"\r")
                self.assertEqual(door.wait_exit(), 0, door.dump())
        out, err, code = listing(self.folder)
        self.assertEqual((out, code), ("No doors running in %s.\n" % self.folder, 0))

    def test_two_doors_of_one_node_number_each_get_a_socket(self):
        with board_with("1", "JANE CALLER") as one, board_with("1", "JOHN SMITH") as two, \
                door_on(one, self.folder) as first:
            first.wait_for(PROMPT)
            first.wait_until(lambda: os.path.exists(self.socket_path(1)), what="the first socket")
            with door_on(two, self.folder) as second:
                second.wait_for(PROMPT)
                second.wait_until(lambda: os.path.exists(os.path.join(self.folder, "node-1-2.sock")),
                                  what="the second socket")
                out, err, code = listing(self.folder)
                self.assertEqual(code, 0, err)
                lines = out.splitlines()
                self.assertEqual(len(lines), 3, out)
                self.assertRegex(lines[1], r"^1     JANE CALLER ")
                self.assertRegex(lines[2], r"^1-2   JOHN SMITH ")
                self.assertIn("NOTICE monitor: %s/node-1.sock is another running door's of node 1" % self.folder,
                              error_log(two))
                chooser = Monitor(self.folder, 1)
                self.addCleanup(chooser.close)
                self.assertEqual(chooser.wait_exit(), 1)
                self.assertIn("2 doors of node 1 are running (1, 1-2): attach to one of them, e.g. quotar --monitor 1-2.",
                              chooser.stderr())
                monitor = Monitor(self.folder, "1-2")
                self.addCleanup(monitor.close)
                monitor.wait_text("JOHN SMITH", door=second)
                monitor.send(DETACH)
                self.assertEqual(monitor.wait_exit(), 0)
                second.send(b"\r")
                self.assertEqual(second.wait_exit(), 0, second.dump())
            # With the second gone, the node's one door is the one a bare number attaches to.
            monitor = Monitor(self.folder, 1)
            self.addCleanup(monitor.close)
            monitor.wait_text("JANE CALLER", door=first)
            monitor.send(DETACH)
            self.assertEqual(monitor.wait_exit(), 0)
            first.send(b"\r")
            self.assertEqual(first.wait_exit(), 0, first.dump())


if __name__ == "__main__":
    harness.run_tests()
