"""The sysop's console is a module of its own (doorkit-console.so beside the door): a run that
draws no console never maps it nor the terminal library; a run with a console loads both; a
door whose module is missing still serves its caller, with no console and one notice."""

import os
import shutil
import subprocess
import tempfile
import unittest

import harness

MODULE = "doorkit-console.so"


def mapped_files(pid):
    with open("/proc/%d/maps" % pid) as maps:
        return {line.split()[-1] for line in maps if "/" in line}


def terminal_library(files):
    return sorted(path for path in files if "ncurses" in path or "libtinfo" in path)


class ConsoleModule(unittest.TestCase):
    def test_the_door_binary_does_not_link_the_terminal_library(self):
        if not shutil.which("readelf"):
            self.skipTest("no readelf")
        needed = subprocess.run(["readelf", "-d", harness.BINARY], capture_output=True, text=True).stdout
        self.assertNotRegex(needed, r"NEEDED.*(ncurses|tinfo)")

    def test_only_a_drawn_console_loads_the_module(self):
        cases = [
            ("no console, caller on pipes", "pipes", None, False),
            ("no console, caller on a pty", "pty", None, False),
            ("a console on a pty", "pty", "pty", True),
        ]
        for what, caller, console, loaded in cases:
            with self.subTest(what), harness.Board() as board:
                board.write_door_sys({})
                with harness.Door(board, caller=caller, console=console) as door:
                    door.wait_for("to Continue")
                    files = mapped_files(door.process.pid)
                    modules = [path for path in files if path.endswith("/" + MODULE)]
                    if loaded:
                        door.wait_console("to Continue")
                        self.assertEqual(len(modules), 1, door.dump())
                        self.assertTrue(terminal_library(files), door.dump())
                    else:
                        self.assertEqual(modules, [], door.dump())
                        self.assertEqual(terminal_library(files), [], door.dump())
                    door.send(b"\r")
                    self.assertEqual(door.wait_exit(), 0, door.dump())

    def test_a_missing_module_leaves_the_door_headless_with_one_notice(self):
        alone = tempfile.mkdtemp(prefix="quotar_alone_")
        binary = harness.BINARY
        try:
            harness.BINARY = shutil.copy(binary, os.path.join(alone, "quotar"))
            with harness.Board() as board:
                board.write_door_sys({})
                with harness.Door(board, caller="pty", console="pty") as door:
                    door.wait_for("to Continue")
                    door.send(b"\r")
                    self.assertEqual(door.wait_exit(), 0, door.dump())
                    self.assertNotIn("to Continue", door.console_text(), "nothing is drawn without the module")
                    self.assertEqual(door.console_settings(), door.console_settings_before)
                    log_path = os.path.join(board.path, "LINTEL.ERR")
                    log = ""
                    if os.path.exists(log_path):
                        with open(log_path, encoding="cp437") as error_log:
                            log = error_log.read()
                    # The notice goes to the error log once the runtime hands the console its log,
                    # to standard error before.
                    notices = [line for line in (log + door.stderr()).splitlines() if MODULE in line]
                    self.assertEqual(len(notices), 1, door.dump())
                self.assertEqual(len(board.door_sys_lines()), 52)
        finally:
            harness.BINARY = binary
            shutil.rmtree(alone)


if __name__ == "__main__":
    harness.run_tests()
