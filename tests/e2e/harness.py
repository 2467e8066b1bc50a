"""End-to-end helpers: run the quotar binary the way a board runs a door.

Run a test script as  /usr/bin/python3 tests/e2e/test_x.py path/to/quotar  and end it with
harness.run_tests(); the binary's path is then in harness.BINARY.

    board = Board()                        # scratch board folder with QUOTAR.CFG naming DOOR.SYS
    board.write_door_sys({19: "45"})       # 52 lines (CR LF; crlf=False for LF), lines overridden by number
    with Door(board, caller="pty") as door:    # caller: "pty" (DOOR_COM1 = a pty slave path),
                                               # "stdio-pty" (a pty as stdin/stdout, its controlling
                                               # terminal, as forkpty makes it), "pipes" (stdin/stdout
                                               # pipes), "socket" (DOOR_COM1=fd:N), "local" (no caller),
                                               # "inherited-socket" (a socket left open, its number in
                                               # door.handle, no setting), "tcp" (a loopback server the
                                               # door connects to: "{port}" in args/env; door.accept())
        door.wait_for("Continue")          # text on the caller's screen (pyte, 80x25), or AssertionError
        door.send(b"\\r")                   # bytes the caller types
        assert door.wait_exit() == 0       # exit code (negative: killed by that signal)
    board.door_sys_lines()                 # the drop file as written back, one text per line

Door(..., console="pty") gives the sysop's terminal as a second pty (DOOR_CONSOLE=its path,
TERM=xterm) drawn into door.console_screen; send_console(bytes) types at it; its settings from
before the door started are door.console_settings_before, door.console_settings() gives them now.
Without it the door runs with DOOR_CONSOLE=none. Door(..., args=[...]) replaces the command line (default: the
configuration file); env={...} adds settings (DOOR_COM1 and DOOR_CONSOLE may be overridden). port=N puts a
"pty" caller on DOOR_COMn (COM1 is then a path that does not open); caller_encoding="utf-8" reads the
caller's screen as UTF-8; before_start(door) runs just before the door starts (door.handle is known then).
door.caller_bytes holds every byte the caller received; door.screen_text() the caller's screen
as text; door.hang_up() drops the caller's connection the way its kind of line is dropped;
door.signal(signal.SIGHUP) signals the door. Board.cleanup() (or "with Board() as board")
removes the folder.
"""

import codecs
import fcntl
import os
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty
import unittest

import pyte

BINARY = None

DOOR_SYS_DEFAULTS = {
    1: "COM1:", 2: "38400", 3: "8", 4: "1", 5: "38400", 6: "Y", 7: "N", 8: "Y", 9: "Y",
    10: "JANE CALLER", 11: "SPRINGFIELD, IL", 12: "555-555-1212", 13: "555-555-1213",
    14: "SECRET", 15: "30", 16: "12", 17: "01/30/93", 18: "2700", 19: "45", 20: "GR",
    21: "24", 22: "N", 23: "1,2,3", 24: "1", 25: "12/31/99", 26: "7", 27: "Z", 28: "3",
    29: "5", 30: "0", 31: "9999", 32: "01/01/70", 33: "C:\\BBS", 34: "C:\\BBS\\GEN",
    35: "JOHN DOE", 36: "JANE", 37: "00:00", 38: "Y", 39: "Y", 40: "Y", 41: "7", 42: "0",
    43: "01/29/93", 44: "12:30", 45: "11:00", 46: "99", 47: "0", 48: "100", 49: "200",
    50: "A comment", 51: "1", 52: "0",
}


class Board:
    """A scratch board folder: the door's working folder, its configuration file and drop file."""

    def __init__(self, drop_name="DOOR.SYS", bbs="THE CASTLE", sysop=("JOHN", "DOE"),
                 config_name="QUOTAR.CFG"):
        self.path = tempfile.mkdtemp(prefix="quotar_e2e_")
        self.config_path = os.path.join(self.path, config_name)
        self.drop_name = drop_name
        self.write_config([os.path.join(self.path, drop_name), bbs, sysop[0], sysop[1]])

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.cleanup()

    def cleanup(self):
        shutil.rmtree(self.path, ignore_errors=True)

    def file(self, name):
        return os.path.join(self.path, name)

    def write(self, name, data):
        if isinstance(data, str):
            data = data.encode("cp437")
        with open(self.file(name), "wb") as out:
            out.write(data)

    def read(self, name):
        with open(self.file(name), "rb") as source:
            return source.read()

    def exists(self, name):
        return os.path.exists(self.file(name))

    def write_config(self, lines, crlf=True):
        end = "\r\n" if crlf else "\n"
        with open(self.config_path, "wb") as out:
            out.write("".join(line + end for line in lines).encode("cp437"))

    def write_door_sys(self, lines=None, crlf=True, count=52, name=None):
        values = dict(DOOR_SYS_DEFAULTS)
        values.update(lines or {})
        end = "\r\n" if crlf else "\n"
        self.write(name or self.drop_name, "".join(values[n] + end for n in range(1, count + 1)))

    def door_sys_lines(self, name=None):
        text = self.read(name or self.drop_name).decode("cp437")
        return text.replace("\r\n", "\n").split("\n")[:-1] if text else []


def _pty(raw):
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    if raw:
        tty.setraw(slave)
    return master, slave


class _Screen:
    # The caller gets code page 437 (its escape sequences are plain ASCII in it); the sysop's
    # terminal is drawn in UTF-8, split anywhere between two reads.
    def __init__(self, encoding):
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.Stream(self.screen)
        self.decoder = codecs.getincrementaldecoder(encoding)("replace")

    def feed(self, data):
        self.stream.feed(self.decoder.decode(data))

    def text(self):
        return "\n".join(self.screen.display)


class Door:
    """One run of the door with its caller and (optionally) the sysop's terminal attached."""

    def __init__(self, board, caller="pty", console=None, args=None, env=None, port=1,
                 caller_encoding="cp437", before_start=None):
        assert BINARY, "run the script with the quotar binary as its first argument"
        self.board = board
        self.caller = caller
        self.caller_bytes = b""
        self.console_bytes = b""
        self._caller = _Screen(caller_encoding)
        self._console = _Screen("utf-8")
        self.caller_screen = self._caller.screen
        self.console_screen = self._console.screen
        self._keep = []          # our copies of the far ends, closed at hang-up or close
        self._read_caller = None
        self._write_caller = None
        self._console_fd = None
        self._listener = None
        self._log = tempfile.TemporaryFile()
        self.handle = None       # "inherited-socket": the descriptor number the door inherits
        self.server_port = None  # "tcp": the port of the loopback server the door connects to

        environment = {k: v for k, v in os.environ.items() if not k.startswith("DOOR_")}
        environment.setdefault("TERM", "xterm")
        stdin, stdout, pass_fds, preexec = subprocess.DEVNULL, self._log, (), None
        line_setting = "DOOR_COM%d" % port
        if port != 1:
            environment["DOOR_COM1"] = "/nonexistent/com1"  # a caller looked for on COM1 fails loudly
        if caller == "pty":
            master, slave = _pty(raw=True)
            self._read_caller = self._write_caller = master
            self._keep.append(slave)
            environment[line_setting] = os.ttyname(slave)
        elif caller == "stdio-pty":
            master, slave = _pty(raw=False)
            self._read_caller = self._write_caller = master
            self._keep.append(slave)
            stdin = stdout = slave
            preexec = _become_session_leader
            environment["DOOR_COM1"] = "stdio"
        elif caller == "pipes":
            door_in, self._write_caller = os.pipe()
            self._read_caller, door_out = os.pipe()
            stdin, stdout = door_in, door_out
            self._keep += [door_in, door_out]
            environment["DOOR_COM1"] = "stdio"
        elif caller == "socket":
            ours, theirs = socket.socketpair()
            self._socket = ours
            self._read_caller = self._write_caller = ours.fileno()
            theirs.set_inheritable(True)
            pass_fds = (theirs.fileno(),)
            self._theirs = theirs
            environment["DOOR_COM1"] = "fd:%d" % theirs.fileno()
        elif caller == "inherited-socket":
            # A socket the board leaves open for the door, named only in its drop file.
            ours, theirs = socket.socketpair()
            self._socket = ours
            self._read_caller = self._write_caller = ours.fileno()
            theirs.set_inheritable(True)
            pass_fds = (theirs.fileno(),)
            self._theirs = theirs
            self.handle = theirs.fileno()
        elif caller == "tcp":
            # The board's own socket server on loopback; "{port}" in args and env is its port.
            self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            self._listener.bind(("127.0.0.1", 0))
            self._listener.listen(1)
            self.server_port = self._listener.getsockname()[1]
            self._socket = None
        elif caller != "local":
            raise ValueError("unknown caller kind " + caller)

        self._console_slave = None
        self.console_settings_before = None
        if console == "pty":
            # Kept apart from the caller's ends: a hang-up drops the caller, not the sysop.
            self._console_fd, self._console_slave = _pty(raw=False)
            self.console_settings_before = termios.tcgetattr(self._console_slave)
            environment["DOOR_CONSOLE"] = os.ttyname(self._console_slave)
        else:
            environment["DOOR_CONSOLE"] = "none"
        environment.update(env or {})
        command = [BINARY] + (args if args is not None else [board.config_path])
        if caller == "tcp":
            fill = lambda text: text.replace("{port}", str(self.server_port))  # noqa: E731
            environment = {k: fill(v) for k, v in environment.items()}
            command = [fill(word) for word in command]
        if before_start:
            before_start(self)

        self.started = time.monotonic()
        self.process = subprocess.Popen(
            command, cwd=board.path, env=environment, stdin=stdin, stdout=stdout,
            stderr=self._log, pass_fds=pass_fds, preexec_fn=preexec)
        if caller == "pipes":
            os.close(stdin)
            os.close(stdout)
            self._keep = [fd for fd in self._keep if fd not in (stdin, stdout)]
        if caller in ("socket", "inherited-socket"):
            self._theirs.close()

    def accept(self, timeout=10.0):
        """"tcp": waits for the door's connection to the server; the caller's side is then on it."""
        ready, _, _ = select.select([self._listener], [], [], timeout)
        if not ready:
            raise AssertionError("the door did not connect\n" + self.dump())
        self._socket, _ = self._listener.accept()
        self._read_caller = self._write_caller = self._socket.fileno()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # What the two sides see.
    def screen_text(self):
        return self._caller.text()

    def console_text(self):
        return self._console.text()

    def stderr(self):
        if self._log.closed:
            return self._stderr
        self._log.seek(0)
        return self._log.read().decode("utf-8", "replace")

    def pump(self, timeout=0.0):
        """Reads whatever the door wrote within timeout seconds into the screens."""
        fds = [fd for fd in (self._read_caller, self._console_fd) if fd is not None]
        if not fds:
            time.sleep(timeout)
            return
        ready, _, _ = select.select(fds, [], [], timeout)
        for fd in ready:
            try:
                data = os.read(fd, 65536)
            except OSError:
                data = b""
            if fd == self._read_caller:
                if not data:
                    self._drop_reader()
                    continue
                self.caller_bytes += data
                self._caller.feed(data)
            else:
                if not data:
                    self._console_fd = None  # the door closed the sysop's terminal
                    continue
                self.console_bytes += data
                self._console.feed(data)

    def _drop_reader(self):
        # End of file on the caller's side; for pipes close our read end, ptys and sockets stay.
        if self.caller == "pipes":
            os.close(self._read_caller)
        self._read_caller = None

    def wait_until(self, check, timeout=10.0, what="the condition"):
        deadline = time.monotonic() + timeout
        while not check():
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("timed out waiting for %s\n%s" % (what, self.dump()))
            if self.process.poll() is not None and not self._has_output():
                if check():
                    return
                raise AssertionError("the door ended (code %s) while waiting for %s\n%s"
                                     % (self.process.returncode, what, self.dump()))
            self.pump(min(left, 0.05))

    def _has_output(self):
        fds = [fd for fd in (self._read_caller, self._console_fd) if fd is not None]
        return bool(fds) and bool(select.select(fds, [], [], 0)[0])

    def wait_for(self, text, timeout=10.0):
        self.wait_until(lambda: text in self.screen_text(), timeout, repr(text) + " from the caller's side")

    def wait_console(self, text, timeout=10.0):
        self.wait_until(lambda: text in self.console_text(), timeout, repr(text) + " on the sysop's terminal")

    def wait_bytes(self, data, timeout=10.0):
        self.wait_until(lambda: data in self.caller_bytes, timeout, repr(data) + " in the caller's bytes")

    def console_settings(self):
        """The sysop's terminal settings now (compare with console_settings_before)."""
        return termios.tcgetattr(self._console_slave)

    # What the sides do.
    def send(self, data):
        if isinstance(data, str):
            data = data.encode("cp437")
        os.write(self._write_caller, data)

    def send_console(self, data):
        if isinstance(data, str):
            data = data.encode("utf-8")
        os.write(self._console_fd, data)

    def signal(self, signo):
        self.process.send_signal(signo)

    def hang_up(self):
        """Drops the caller the way the kind of line is dropped: the pty's master closed (the door
        sees end of file or EIO, and SIGHUP when the pty is its controlling terminal), the pipes or
        the socket closed by the board with no signal."""
        if self.caller in ("socket", "inherited-socket", "tcp"):
            if self._socket:
                self._socket.close()
        else:
            for fd in {self._read_caller, self._write_caller} - {None}:
                os.close(fd)
        self._read_caller = self._write_caller = None
        for fd in self._keep:
            os.close(fd)
        self._keep = []

    def wait_exit(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        while self.process.poll() is None:
            left = deadline - time.monotonic()
            if left <= 0:
                self.process.kill()
                self.process.wait()
                raise AssertionError("the door did not end within %.1f s\n%s" % (timeout, self.dump()))
            self.pump(min(left, 0.05))
        self.pump(0)
        return self.process.returncode

    def dump(self):
        return ("--- caller's screen ---\n%s\n--- sysop's terminal ---\n%s\n--- stderr ---\n%s"
                % (self.screen_text(), self.console_text(), self.stderr()))

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        sockets = ("socket", "inherited-socket", "tcp")
        for fd in {self._read_caller, self._write_caller, self._console_fd} - {None}:
            if self.caller not in sockets or fd not in (self._read_caller, self._write_caller):
                try:
                    os.close(fd)
                except OSError:
                    pass
        if self.caller in sockets and self._socket:
            self._socket.close()
        if self._listener:
            self._listener.close()
            self._listener = None
        for fd in self._keep + [self._console_slave]:
            if fd is not None:
                os.close(fd)
        self._keep = []
        self._console_slave = None
        self._read_caller = self._write_caller = self._console_fd = None
        if not self._log.closed:
            self._stderr = self.stderr()
            self._log.close()


def _become_session_leader():
    # As forkpty does: a new session whose controlling terminal is the pty on stdin.
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def _case_ids(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from _case_ids(item)
        else:
            yield item.id().split(".", 1)[1]  # Class.test_name, without the module


def run_tests():
    """Takes the binary from argv[1] and runs the unittest cases of the calling script (all, or
    the Class.test_name given after the binary). "--list-cases" prints the cases' names, one a
    line, for the build to register each case as a test of its own, so that a skipped case shows
    as skipped in ctest's summary rather than inside a script that passed."""
    global BINARY
    if sys.argv[1:2] == ["--list-cases"]:
        for case in _case_ids(unittest.defaultTestLoader.loadTestsFromModule(sys.modules["__main__"])):
            print(case)
        sys.exit(0)
    if len(sys.argv) < 2:
        sys.exit("usage: %s path/to/quotar [Class.test_name ...] [unittest options]" % sys.argv[0])
    BINARY = os.path.abspath(sys.argv[1])
    program = unittest.main(module="__main__", argv=[sys.argv[0]] + sys.argv[2:], exit=False)
    result = program.result
    for case, reason in result.skipped:
        print("SKIPPED %s: %s" % (case.id().split(".", 1)[1], reason))
    if not result.wasSuccessful():
        sys.exit(1)
    # Every case run was skipped (a tool or a right this machine lacks): ctest shows it as
    # skipped (77). A script run whole with only some cases skipped passes, and says which above.
    if result.testsRun > 0 and len(result.skipped) == result.testsRun:
        sys.exit(77)
    sys.exit(0)
