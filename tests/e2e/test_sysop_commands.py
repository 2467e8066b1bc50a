"""The sysop's commands of the built door: --help, --version, the refusals, and --reset and
--limit run while door processes of several nodes count their callers on one ledger.

usage: /usr/bin/python3 tests/e2e/test_sysop_commands.py path/to/quotar
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import Board, Door  # noqa: E402

SOURCE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
PRODUCT_FOLDERS = ("platform", "session", "dropfiles", "output", "runtime", "interact", "app")


def command(args, cwd, env=None):
    """Runs the binary as the sysop would; returns (code, stdout, stderr)."""
    environment = {k: v for k, v in os.environ.items() if not k.startswith("DOOR_")}
    environment.update(env or {})
    done = subprocess.run([harness.BINARY] + args, cwd=cwd, env=environment, capture_output=True, timeout=60)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")


def snapshot(folder):
    """Every file under folder with its bytes and modification time."""
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as source:
                files[os.path.relpath(path, folder)] = (source.read(), os.stat(path).st_mtime_ns)
    return files


def settings_the_door_reads():
    """The environment names the product code asks for, from the lines that call getenv,
    ProcessGetEnv or line_settings' Environment and Given with a literal name."""
    names = set()
    call = re.compile(r"\b(?:getenv|ProcessGetEnv|Environment|Given)\(")
    for folder in PRODUCT_FOLDERS:
        for root, _, files in os.walk(os.path.join(SOURCE, folder)):
            for name in files:
                if not name.endswith((".cc", ".h")) or name.startswith("sysop_commands"):
                    continue
                with open(os.path.join(root, name), encoding="utf-8", errors="replace") as source:
                    for line in source:
                        if not call.search(line):
                            continue
                        literals = re.findall(r'"([A-Z_][A-Z0-9_]*)"', line)
                        if "DOOR_COM" in literals:
                            names.add("DOOR_COMn_TELNET" if "_TELNET" in literals else "DOOR_COMn")
                        names.update(n for n in literals if n not in ("DOOR_COM", "_TELNET"))
    return names


def man_page_text():
    with open(os.path.join(SOURCE, "doc", "quotar.1"), encoding="utf-8") as page:
        text = page.read()
    return re.sub(r"\\f[BIRP]", "", text).replace("\\-", "-").replace("\\&", "")


class HelpAndVersion(unittest.TestCase):
    def test_help_and_version_print_and_touch_nothing(self):
        folder = tempfile.mkdtemp(prefix="quotar_e2e_")
        try:
            for args in (["--help"], ["-h"], ["--version"]):
                code, out, err = command(args, folder)
                self.assertEqual((code, err), (0, ""), args)
                self.assertEqual(os.listdir(folder), [], args)  # no LINTEL.ERR, no lock file
            self.assertTrue(command(["--help"], folder)[1].startswith("Quotar! "))
            # The version is the build's own.
            with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as lists:
                version = re.search(r"project\(quotar VERSION ([0-9.]+)", lists.read()).group(1)
            self.assertEqual(command(["--version"], folder)[1], "quotar (Quotar!) %s\n" % version)
            # Nothing of the door's is opened (the loader's libraries and, in a sanitizer build,
            # its /proc reads aside), nothing is opened for writing, nothing written but the text.
            if shutil.which("strace"):
                mutating = re.compile(r"^(?:\d+ +)?(mkdir|rename|unlink|rmdir|link|symlink|chmod|chown|"
                                      r"truncate|creat|utime)\w*\(")
                opened_fd = re.compile(r'\bopen(?:at)?\(.*\) = (\d+)$')
                for args in (["--help"], ["--version"], ["--frobnicate"]):
                    log = os.path.join(tempfile.gettempdir(), "quotar_strace_%d.log" % os.getpid())
                    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
                    subprocess.run(["strace", "-f", "-qq", "-o", log, "-e", "trace=%file,write",
                                    harness.BINARY] + args, cwd=folder, env=env, capture_output=True, timeout=60)
                    with open(log, encoding="utf-8", errors="replace") as trace:
                        calls = [line for line in trace.read().splitlines() if line.strip()]
                    os.unlink(log)
                    self.assertTrue(calls, "strace recorded nothing")
                    files = set()  # descriptors opened on a path: nothing may be written to them
                    for call in calls:
                        self.assertNotRegex(call, mutating, call)
                        fd = opened_fd.search(call)
                        if fd:
                            files.add(fd.group(1))
                        opened = re.search(r'\bopen(?:at)?\([^"]*"([^"]*)", ([A-Z_|]+)', call)
                        if opened:
                            self.assertTrue(opened.group(1).startswith("/"), call)
                            self.assertFalse(opened.group(1).startswith(folder), call)
                            self.assertNotRegex(opened.group(2), r"O_WRONLY|O_RDWR|O_CREAT|O_TRUNC", call)
                        written = re.search(r"\bwrite\((\d+),", call)
                        if written:
                            # A sanitizer build's runtime writes to a pipe of its own; never to a file.
                            self.assertNotIn(written.group(1), files, call)
        finally:
            shutil.rmtree(folder)

    def test_every_setting_the_door_reads_is_in_the_help_and_the_man_page(self):
        names = settings_the_door_reads()
        self.assertTrue({"DOOR_COMn", "DOOR_CONSOLE", "PCBDAT"} <= names, names)  # the search still finds them
        help_text = command(["--help"], tempfile.gettempdir())[1]
        page = man_page_text()
        for name in sorted(names):
            shown = "DOOR_COM1" if name == "DOOR_COMn" else name
            self.assertIn(shown, help_text, name)
            self.assertIn(shown, page, name)


class NoArguments(unittest.TestCase):
    """quotar alone, as a sysop trying it types it: the screen that says what is missing."""

    def test_at_a_terminal_the_screen_is_drawn_there(self):
        import fcntl
        import pty
        import select
        import struct
        import termios
        folder = tempfile.mkdtemp()
        master, slave = pty.openpty()
        try:
            fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            environment = {k: v for k, v in os.environ.items() if not k.startswith("DOOR_")}
            environment["TERM"] = "xterm"
            door = subprocess.Popen([harness.BINARY], cwd=folder, env=environment, stdin=slave, stdout=slave,
                                    stderr=slave, start_new_session=True)
            os.close(slave)
            shown = b""
            while select.select([master], [], [], 10)[0]:
                try:
                    data = os.read(master, 4096)
                except OSError:
                    break
                if not data:
                    break
                shown += data
            self.assertEqual(door.wait(timeout=10), 0)
            self.assertIn(b"No Configuration file has been specified!", shown)
            self.assertNotIn(b"quotar: No Configuration", shown)  # drawn, not said on standard error
        finally:
            os.close(master)
            shutil.rmtree(folder)

    def test_without_a_terminal_it_is_said_on_standard_error_at_once(self):
        folder = tempfile.mkdtemp()
        try:
            code, out, err = command([], folder)
            self.assertEqual(code, 0)
            self.assertEqual(err, "quotar: No Configuration file has been specified!\n")
        finally:
            shutil.rmtree(folder)


class Refusals(unittest.TestCase):
    def test_unknown_option_and_refusals_leave_the_door_folder_as_it_was(self):
        with Board() as board:
            board.write("quotar.sys", '3\r\n"01-01-1990"\r\n')
            board.write("quotar.dat", '1\r\n"Nobody","01-01-1990",0\r\n')
            board.write("quotar.lck", "")  # as any run of the door leaves it
            os.mkdir(board.file("empty"))
            before = snapshot(board.path)
            cases = [
                (["--frobnicate"], 2, "quotar: unknown option --frobnicate"),
                (["--reset"], 2, "quotar: --reset needs a caller's name"),
                (["--reset", "NOBODY HERE"], 1, 'quotar: no caller "NOBODY HERE" in the ledger of 01-01-1990'),
                (["--limit", "3x"], 1, 'quotar: not a daily limit: "3x"'),
                (["--ledger", "--dir", "missing"], 1, 'quotar: cannot enter the folder "missing"'),
                (["--ledger", "--dir", "empty"], 1, 'quotar: no quotar.sys (the limit file) in "empty"'),
            ]
            for args, expected_code, first in cases:
                code, out, err = command(args, board.path)
                self.assertEqual(code, expected_code, (args, err))
                self.assertEqual(out, "", args)
                lines = err.splitlines()
                self.assertTrue(lines[0].startswith(first), err)
                if expected_code == 2:
                    self.assertTrue(lines[1].startswith("Usage: quotar "), err)
                else:
                    self.assertEqual(len(lines), 1, err)
            self.assertEqual(snapshot(board.path), before)


class RaceWithTheDoors(unittest.TestCase):
    """Doors of three nodes count two callers while the sysop's commands rewrite the same files
    between them: every count the doors made must be in the ledger at the end."""

    RUNS_PER_NODE = 12
    FILLERS = 20000  # a ledger of some size, so each rewrite takes a while

    def make_board(self, board, callers, date):
        for node, caller in enumerate(callers, start=1):
            os.mkdir(board.file("node%d" % node))
            board.write_door_sys({10: caller}, name="node%d/DOOR.SYS" % node)
            config = board.file("node%d.cfg" % node)
            with open(config, "wb") as out:
                out.write(("%s\r\nTHE CASTLE\r\nJOHN\r\nDOE\r\n" % board.file("node%d/DOOR.SYS" % node)).encode())
        board.write("quotar.sys", '1000\r\n"%s"\r\n' % date)

    def run_door(self, board, node, failures):
        with Door(board, caller="pipes", args=[board.file("node%d.cfg" % node)]) as door:
            try:
                door.wait_for("Continue", timeout=30)
                door.send(b"\r")
                code = door.wait_exit(timeout=30)
                if code != 0:
                    failures.append("node %d ended with %d\n%s" % (node, code, door.dump()))
            except AssertionError as error:
                failures.append("node %d: %s" % (node, error))

    def race(self, board, nodes, runs, sysop_commands):
        """Runs `runs` doors on each node one after another, the nodes at once, and the sysop's
        commands in a loop until the doors are done; returns the commands' results."""
        failures, results = [], []
        done = threading.Event()

        def node_loop(node):
            for _ in range(runs):
                self.run_door(board, node, failures)

        def sysop_loop():
            turn = 0
            while not done.is_set() or turn < len(sysop_commands):
                args = sysop_commands[turn % len(sysop_commands)](turn)
                results.append((args,) + command(args, board.path))
                turn += 1

        threads = [threading.Thread(target=node_loop, args=(node,)) for node in nodes]
        sysop = threading.Thread(target=sysop_loop)
        for thread in threads + [sysop]:
            thread.start()
        for thread in threads:
            thread.join()
        done.set()
        sysop.join()
        self.assertEqual(failures, [])
        return results

    def counts(self, board):
        text = board.read("quotar.dat").decode("cp437")
        lines = text.split("\r\n")
        self.assertEqual(int(lines[0]), len(lines) - 2, "the count line states the records")
        counts = {}
        for line in lines[1:-1]:
            name, _, count = re.match(r'^"(.*)","(.*)",(-?\d+)$', line).groups()
            counts.setdefault(name, []).append(int(count))
        return counts

    def test_reset_races_the_doors_without_a_lost_count(self):
        with Board() as board:
            self.make_board(board, ["ANN RACER", "CAL RACER", "ANN RACER"], "01-01-1990")
            # The first run starts today's ledger; then the ledger is made large, with fillers
            # of one visit each for the sysop to give back, one after another.
            self.run_door_once_to_start_today(board)
            records = board.read("quotar.dat").decode("cp437").split("\r\n")[1:-1]
            today = re.match(r'^".*","(.*)",', records[0]).group(1)
            fillers = ["FILLER %05d" % n for n in range(self.FILLERS)]
            records += ['"%s","%s",1' % (name, today) for name in fillers]
            board.write("quotar.dat", "%d\r\n%s\r\n" % (len(records), "\r\n".join(records)))
            start = self.counts(board)

            results = self.race(board, [1, 2, 3], self.RUNS_PER_NODE, [
                lambda turn: ["--reset", fillers[turn // 2]] if turn % 2 == 0 else ["--limit", str(1000 + turn % 4)],
            ])
            for args, code, out, err in results:
                self.assertEqual(code, 0, (args, out, err))
            resets = sum(1 for r in results if r[0][0] == "--reset")
            self.assertGreater(resets, 1)
            counts = self.counts(board)
            self.assertEqual(counts["ANN RACER"], [start["ANN RACER"][0] + 2 * self.RUNS_PER_NODE])
            self.assertEqual(counts["CAL RACER"], [self.RUNS_PER_NODE])
            for n, name in enumerate(fillers):
                self.assertEqual(counts[name], [0 if n < resets else 1], name)
            shown = command(["--ledger"], board.path)
            self.assertEqual(shown[0], 0, shown[2])
            self.assertRegex(shown[1], r"\n +%d  ANN RACER\n" % (1 + 2 * self.RUNS_PER_NODE))

    def run_door_once_to_start_today(self, board):
        failures = []
        self.run_door(board, 1, failures)
        self.assertEqual(failures, [])

    def test_limit_races_the_new_day_without_a_lost_count(self):
        # The limit file's date decides whether a run starts a new day: a --limit that wrote
        # back the date it read before a node's new-day reset would make a later run reset the
        # day again, and the counts made in between would be gone. Doors and commands start all
        # at once, on a limit file of another day, round after round.
        environment = {k: v for k, v in os.environ.items() if not k.startswith("DOOR_")}
        callers = ["ANN RACER", "CAL RACER", "DOT RACER", "EVE RACER"]
        for round_ in range(8):
            with Board() as board:
                self.make_board(board, callers, "01-01-1990")
                doors = [Door(board, caller="pipes", args=[board.file("node%d.cfg" % node)])
                         for node in range(1, len(callers) + 1)]
                limits = [subprocess.Popen([harness.BINARY, "--limit", str(1000 + n % 2)], cwd=board.path,
                                           env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                          for n in range(4)]
                try:
                    for door in doors:
                        door.wait_for("Continue", timeout=30)
                        door.send(b"\r")
                    for door in doors:
                        self.assertEqual(door.wait_exit(timeout=30), 0, door.dump())
                finally:
                    for door in doors:
                        door.close()
                for limit in limits:
                    out, err = limit.communicate(timeout=60)
                    self.assertEqual(limit.returncode, 0, err)
                counts = self.counts(board)
                for caller in callers:
                    self.assertEqual(counts.get(caller), [1], (round_, caller, counts))
                self.assertTrue(board.read("quotar.sys").startswith(b"100"))
                self.assertNotIn(b"01-01-1990", board.read("quotar.sys"))


if __name__ == "__main__":
    harness.run_tests()
