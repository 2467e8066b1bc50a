"""A board's hang-up or termination in the door's first moments ends the run through the door
(exit code 0, the drop file written back), never by the signal's default action; the sysop's
commands still end on Ctrl-C.

A signal the kernel takes before the door's first instruction (while it maps the program and
the C library) cannot be caught by any program: only the board's own mask at exec covers that.
The door blocks its signals at its first instruction, before the C library's initialisers and
every static initialiser. The first case puts a signal at the latest moment a program can be
reached before its static initialisers: a library preloaded into the door raises it from its
constructor, which the dynamic loader runs after the door's earliest hook and before the door's
own initialisers and main.

usage: /usr/bin/python3 tests/e2e/test_early_signal.py path/to/quotar
"""

import fcntl
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import Board, Door  # noqa: E402
from monitor_harness import Monitor  # noqa: E402

DOOR_SIGNALS = (signal.SIGHUP, signal.SIGINT, signal.SIGTERM)
PRELOADED = r"""
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>
__attribute__((constructor)) static void RaiseEarly(void) {
  const char* number = getenv("EARLY_SIGNAL");
  if (number) kill(getpid(), atoi(number));
}
"""


def blocked_signals(pid):
    """The signal mask of a running process (a set of numbers), or None once it is gone."""
    try:
        with open("/proc/%d/status" % pid) as status:
            found = re.search(r"^SigBlk:\s*([0-9a-f]+)$", status.read(), re.M)
    except (FileNotFoundError, ProcessLookupError):
        return None
    bits = int(found.group(1), 16) if found else 0
    return {n for n in range(1, 65) if bits & (1 << (n - 1))}


# Numbers of the system calls the sysop's commands are seen waiting in.
SYSTEM_CALLS = {"x86_64": {"write": 1, "fcntl": 72}, "aarch64": {"write": 64, "fcntl": 25}}.get(os.uname().machine)


def system_call(pid):
    """The number of the system call the process is blocked in, or None."""
    try:
        with open("/proc/%d/syscall" % pid) as state:
            word = state.read().split()[0]
    except (FileNotFoundError, ProcessLookupError, PermissionError, IndexError):
        return None
    return int(word) if word.isdigit() else None


def written_back(board):
    # DOOR.SYS line 17 reads "01/30/93" and the door writes it "01-30-93".
    lines = board.door_sys_lines()
    return len(lines) == 52 and lines[16] == "01-30-93"


class EarlySignal(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        compiler = shutil.which("cc") or shutil.which("gcc")
        if not compiler:
            raise unittest.SkipTest("no C compiler to build the preloaded library")
        cls.folder = tempfile.mkdtemp(prefix="quotar_early_")
        source = os.path.join(cls.folder, "raise_early.c")
        with open(source, "w") as out:
            out.write(PRELOADED)
        cls.library = os.path.join(cls.folder, "raise_early.so")
        subprocess.run([compiler, "-shared", "-fPIC", "-o", cls.library, source], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_a_signal_before_the_static_initialisers_ends_the_run_through_the_door(self):
        for signo in DOOR_SIGNALS:
            with self.subTest(signal=signo.name), Board() as board:
                board.write_door_sys()
                env = {"LD_PRELOAD": self.library, "EARLY_SIGNAL": str(int(signo)),
                       # A sanitizer build's runtime need not be the first library loaded here.
                       "ASAN_OPTIONS": "verify_asan_link_order=0:" + os.environ.get("ASAN_OPTIONS", "")}
                with Door(board, caller="pipes", env=env) as door:
                    self.assertEqual(door.wait_exit(), 0, door.dump())
                self.assertTrue(written_back(board), board.door_sys_lines())

    def test_a_storm_of_sigterm_from_the_moment_the_signals_are_blocked(self):
        # The storm begins as soon as the door's mask shows its signals blocked and lasts until
        # the door has ended, so it lands on every step of start-up and of the run in turn.
        for attempt in range(10):
            with self.subTest(attempt=attempt), Board() as board:
                board.write_door_sys()
                with Door(board, caller="pipes") as door:
                    pid = door.process.pid
                    while True:
                        blocked = blocked_signals(pid)
                        if blocked is None or set(DOOR_SIGNALS) <= blocked:
                            break
                    sent = 0
                    while door.process.poll() is None:
                        try:
                            os.kill(pid, signal.SIGTERM)
                            sent += 1
                        except ProcessLookupError:
                            break
                    self.assertEqual(door.wait_exit(), 0, door.dump())
                self.assertGreater(sent, 0)
                self.assertTrue(written_back(board), board.door_sys_lines())


class SysopsCommandsStillEndOnCtrlC(unittest.TestCase):
    def setUp(self):
        if SYSTEM_CALLS is None:
            self.skipTest("system call numbers of this machine unknown")

    def test_ledger_listing_stuck_on_a_full_pipe_ends_on_sigint(self):
        with Board() as board:
            today = time.strftime("%m-%d-%Y")
            board.write("quotar.sys", '3\r\n"%s"\r\n' % today)
            records = ['"CALLER NUMBER %05d","%s",1\r\n' % (n, today) for n in range(6000)]
            board.write("quotar.dat", "%d\r\n%s" % (len(records), "".join(records)))
            # Its standard output is a pipe nobody reads: the listing fills it and waits.
            command = subprocess.Popen([harness.BINARY, "--ledger", "--dir", board.path],
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            try:
                deadline = time.monotonic() + 10
                while system_call(command.pid) != SYSTEM_CALLS["write"] and command.poll() is None:
                    self.assertLess(time.monotonic(), deadline, "the listing never filled its pipe")
                    time.sleep(0.01)
                command.send_signal(signal.SIGINT)
                self.assertEqual(command.wait(timeout=5), -signal.SIGINT)
            finally:
                if command.poll() is None:
                    command.kill()
                    command.wait()
                command.stdout.close()

    def test_ledger_command_waiting_on_the_lock_ends_on_sigint(self):
        with Board() as board:
            board.write("quotar.sys", '3\r\n"01-01-1990"\r\n')
            with open(board.file("quotar.lck"), "w") as held:
                fcntl.lockf(held, fcntl.LOCK_EX)  # a node in the middle of its run
                command = subprocess.Popen([harness.BINARY, "--ledger", "--dir", board.path],
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                try:
                    deadline = time.monotonic() + 10
                    while system_call(command.pid) != SYSTEM_CALLS["fcntl"]:  # in the lock wait
                        self.assertLess(time.monotonic(), deadline, "the command never waited on the lock")
                        time.sleep(0.01)
                    command.send_signal(signal.SIGINT)
                    self.assertEqual(command.wait(timeout=5), -signal.SIGINT)
                finally:
                    if command.poll() is None:
                        command.kill()
                        command.wait()

    def test_attached_monitor_ends_on_sigint(self):
        folder = tempfile.mkdtemp(prefix="quotar_monitor_")
        os.rmdir(folder)  # the door makes it
        self.addCleanup(shutil.rmtree, folder, True)
        with Board() as board:
            board.write("quotar.sys", '3\r\n"01-01-1990"\r\n')
            board.write_door_sys()
            with Door(board, caller="pty", env={"DOOR_MONITOR_DIR": folder}) as door:
                door.wait_for("to Continue")
                door.wait_until(lambda: os.path.exists(os.path.join(folder, "node-1.sock")),
                                what="the monitor socket")
                with Monitor(folder, 1) as monitor:
                    monitor.wait_text("Ctrl-] detaches", door=door)
                    monitor.process.send_signal(signal.SIGINT)
                    self.assertEqual(monitor.wait_exit(timeout=5), 0, monitor.text())
                door.send(b"\r")
                self.assertEqual(door.wait_exit(), 0, door.dump())


if __name__ == "__main__":
    harness.run_tests()
