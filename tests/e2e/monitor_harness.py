"""The sysop's monitor end to end: `quotar --monitor NODE` on a pseudo-terminal of its own,
rendered with pyte, beside a door run by harness.Door.

    with Monitor(folder, node=1) as monitor:   # its own pty (80x25 unless rows/columns given)
        monitor.wait_text("Ctrl-] detaches")   # text on the monitor's terminal
        monitor.row(25)                        # one row of it
        monitor.send(b"\\x1d")                  # keys the sysop types there
        assert monitor.wait_exit() == 0
    listing(folder)                            # what `quotar --monitor --dir folder` prints

The door's side uses harness.Door with env={"DOOR_MONITOR_DIR": folder}.
"""

import curses
import fcntl
import os
import select
import signal
import struct
import subprocess
import tempfile
import termios
import time

import pyte

import harness


def terminal_keys():
    """The key sequences of the monitor's terminal (TERM=xterm), from its terminfo entry."""
    fallback = {"kcuu1": b"\x1bOA", "kcud1": b"\x1bOB", "kf5": b"\x1b[15~", "kf10": b"\x1b[21~"}
    try:
        null = os.open(os.devnull, os.O_WRONLY)
        curses.setupterm(term="xterm", fd=null)
        os.close(null)
        return {name: curses.tigetstr(name) or seq for name, seq in fallback.items()}
    except curses.error:
        return fallback


KEYS = terminal_keys()


def _controlling_terminal():
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


class Monitor:
    def __init__(self, folder, node, rows=25, columns=80, user=None, env=None, binary=None):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        self.screen = pyte.Screen(columns, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.bytes = b""
        self._log = tempfile.TemporaryFile()
        environment = {k: v for k, v in os.environ.items() if not k.startswith("DOOR_")}
        environment["TERM"] = "xterm"
        environment.update(env or {})

        def start():
            _controlling_terminal()
            if user is not None:
                os.setgroups([])
                os.setgid(user)
                os.setuid(user)

        command = [binary or harness.BINARY, "--monitor"] + ([str(node)] if node is not None else []) + ["--dir", folder]
        self.process = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=self._log, env=environment,
                                        preexec_fn=start)
        os.close(slave)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def pump(self, timeout=0.0):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return
        try:
            data = os.read(self.master, 65536)
        except OSError:
            data = b""
        if data:
            self.bytes += data
            self.stream.feed(data)
        else:
            time.sleep(timeout)

    def text(self):
        return "\n".join(self.screen.display)

    def row(self, number):
        return self.screen.display[number - 1]

    def stderr(self):
        self._log.seek(0)
        return self._log.read().decode("utf-8", "replace")

    def wait_until(self, check, timeout=10.0, what="the condition", door=None):
        deadline = time.monotonic() + timeout
        while not check():
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("timed out waiting for %s\n--- monitor ---\n%s\n--- monitor's stderr ---\n%s%s"
                                     % (what, self.text(), self.stderr(), "\n" + door.dump() if door else ""))
            self.pump(min(left, 0.05))
            if door is not None:
                door.pump(0)

    def wait_text(self, text, timeout=10.0, door=None):
        self.wait_until(lambda: text in self.text(), timeout, repr(text) + " on the monitor", door)

    def send(self, data):
        os.write(self.master, data)

    def wait_exit(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        while self.process.poll() is None:
            if time.monotonic() > deadline:
                self.process.kill()
                raise AssertionError("the monitor did not end\n" + self.text() + "\n" + self.stderr())
            self.pump(0.05)
        self.pump(0)
        return self.process.returncode

    def output(self):
        """Everything the monitor wrote on its terminal, as text (what it says after it ends)."""
        return self.bytes.decode("utf-8", "replace")

    def close(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait()
        try:
            os.close(self.master)
        except OSError:
            pass
        self._log.close()


def listing(folder, user=None):
    """What the list of running doors prints (standard output, standard error, exit code)."""
    def start():
        if user is not None:
            os.setgroups([])
            os.setgid(user)
            os.setuid(user)
    environment = {k: v for k, v in os.environ.items() if not k.startswith("DOOR_")}
    done = subprocess.run([harness.BINARY, "--monitor", "--dir", folder], capture_output=True, timeout=20,
                          env=environment, preexec_fn=start)
    return done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace"), done.returncode
