"""The README's set-up, word for word, on the installed door: every shell block of README.md
marked "<!-- set-up" runs in order, then the "<!-- try" block runs on a pseudo-terminal (the
caller's screen) and the caller presses Enter at the prompt.

The installed files live in a throwaway root, never in the system: under ctest the build folder
is installed there (cmake --install) and the package's own postinst makes the door's folder;
tools/package-check runs this script with --root on the root it installed the package into
(dpkg --root). The blocks' system paths are taken into that root, "sudo" is dropped (the steps
run as whoever runs the test) and the nodes' group `bbs` is the test's own group."""

import grp
import os
import pty
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
ROOT = None  # the throwaway root the door is installed in


def readme_blocks(readme, marker):
    """The shell blocks that follow a line starting "<!-- marker", in order."""
    pattern = re.compile(r"^<!-- " + marker + r"\b[^\n]*\n```sh\n(.*?)^```", re.M | re.S)
    return pattern.findall(readme)


def into_root(block, root):
    for path in ("/var/lib/quotar", "/etc/quotar", "/usr/share/doc/quotar", "/usr/bin/quotar"):
        block = block.replace(path, root + path)
    block = re.sub(r"\bsudo ", "", block)
    return re.sub(r"(chgrp|-g) bbs\b", r"\1 " + grp.getgrgid(os.getgid()).gr_name, block)


def environment(root, home):
    env = dict(os.environ, HOME=home, PATH=root + "/usr/bin:" + os.environ.get("PATH", "/usr/bin:/bin"))
    for name in list(env):
        if name.startswith("DOOR_"):
            del env[name]  # the README's steps are tried with no setting of the tester's
    return env


def run_on_pty(script, env, cwd, answer=b"\r", prompt=b"to Continue", limit=60, shell_args=()):
    """Runs a shell script with a pseudo-terminal as its terminal; types `answer` once `prompt`
    has been shown (prompt None: every half second from the first second on, for a screen drawn
    by curses, whose text is not in one piece). Returns the exit status and what it showed."""
    pid, master = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        os.execve("/bin/bash", ["bash", "-e", "-c", script, "sh"] + list(shell_args), env)
    start = time.monotonic()
    shown, answered, deadline, status, next_key = b"", False, start + limit, None, start + 1
    while time.monotonic() < deadline:
        done, waited = os.waitpid(pid, os.WNOHANG)
        if done:
            status = waited
            break
        ready, _, _ = select.select([master], [], [], 0.2)
        if ready:
            try:
                data = os.read(master, 4096)
            except OSError:
                data = b""
            if not data:
                break
            shown += data
        if prompt is None and time.monotonic() >= next_key:
            os.write(master, answer)
            next_key = time.monotonic() + 0.5
        elif not answered and prompt is not None and prompt in shown:
            os.write(master, answer)
            answered = True
    else:
        os.kill(pid, 9)
    if status is None:
        _, status = os.waitpid(pid, 0)
    os.close(master)
    return os.waitstatus_to_exitcode(status), shown.decode("cp437")


class ReadmeSetUp(unittest.TestCase):
    def setUp(self):
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            self.readme = f.read()
        self.home = tempfile.mkdtemp(prefix="quotar_readme_home_")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.env = environment(ROOT, self.home)

    def shell(self, block):
        done = subprocess.run(["bash", "-e", "-c", block], env=self.env, cwd=self.home,
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, "README step failed:\n%s\n%s%s" % (block, done.stdout, done.stderr))
        return done.stdout

    def test_the_set_up_steps_and_the_try_it_work_as_written(self):
        steps = readme_blocks(self.readme, "set-up")
        self.assertGreaterEqual(len(steps), 3, "the README's set-up blocks are gone")
        folder = ROOT + "/var/lib/quotar"
        self.assertTrue(os.path.isdir(folder), "the door's folder was not made at install")
        shown = "".join(self.shell(into_root(step, ROOT)) for step in steps)
        self.assertEqual(os.stat(folder).st_mode & 0o7777, 0o2775)
        self.assertEqual(os.stat(folder + "/quotar.lck").st_mode & 0o777, 0o664)
        with open(folder + "/quotar.sys", "rb") as f:
            self.assertEqual(f.read(), b'3\r\n"01-01-1980"\r\n')
        self.assertFalse(os.path.exists(folder + "/quotar.sys.new"))
        self.assertTrue(os.path.isfile(ROOT + "/etc/quotar/node1.cfg"))
        self.assertIn("no ledger yet", shown.lower())

        # A board's first caller through the stdio door entry, once line 1 of the node's file
        # names where the board writes the drop file: served in the package's folder, and what the
        # node made there stays writable by the group.
        samples = ROOT + "/usr/share/doc/quotar/examples"
        drop = ROOT + "/bbs/node1/door.sys"
        os.makedirs(os.path.dirname(drop))
        shutil.copy(samples + "/drop-files/DOOR.SYS", drop)
        with open(ROOT + "/etc/quotar/node1.cfg", encoding="cp437") as f:
            lines = f.read().splitlines()
        with open(ROOT + "/etc/quotar/node1.cfg", "w", encoding="cp437") as f:
            f.write("\n".join([drop] + lines[1:]) + "\n")
        with open(samples + "/boards/quotar-stdio.sh", encoding="utf-8") as f:
            entry = into_root(f.read(), ROOT)
        code, screen = run_on_pty(entry, dict(self.env, PATH=ROOT + "/usr/bin:/usr/bin:/bin"), self.home,
                                  shell_args=["1"])
        self.assertEqual(code, 0, screen)
        self.assertIn("Opening new record for......Door Tester", screen)
        for name in ("quotar.dat", "quotar.sys"):
            self.assertTrue(os.stat(os.path.join(folder, name)).st_mode & 0o020, name + " not group-writable")

        tries = readme_blocks(self.readme, "try")
        self.assertEqual(len(tries), 1, "the README's try-it block is gone")
        code, screen = run_on_pty(into_root(tries[0], ROOT), self.env, self.home)
        self.assertEqual(code, 0, screen)
        self.assertIn("Opening new record for......Door Tester", screen)
        tried = os.path.join(self.home, "quotar-try")
        self.assertFalse(os.path.exists(os.path.join(tried, "LINTEL.ERR")), screen)
        ledger = self.shell("cd ~/quotar-try && quotar --ledger")
        self.assertIn("Door Tester", ledger)
        # The paragraph's other commands: a second visit recorded through script.
        recorded = re.search(r"`(script [^`]*)`", self.readme[self.readme.index("<!-- try"):]).group(1)
        code, screen = run_on_pty("cd ~/quotar-try && " + recorded, self.env, self.home)
        self.assertEqual(code, 0, screen)
        with open(os.path.join(tried, "caller.log"), "rb") as f:
            self.assertIn(b"Updating your user record", f.read())  # a known caller, counted again
        self.assertRegex(self.shell("cd ~/quotar-try && quotar --ledger"), r"\b2\s+Door Tester\b")

    def test_every_sample_configuration_serves_its_caller(self):
        samples = ROOT + "/usr/share/doc/quotar/examples/drop-files"
        configs = sorted(name for name in os.listdir(samples) if name.endswith(".cfg"))
        self.assertEqual(len(configs), 11, configs)  # one for each family
        for config in configs:
            with self.subTest(config=config):
                folder = tempfile.mkdtemp(prefix="quotar_sample_", dir=self.home)
                for name in os.listdir(samples):
                    shutil.copy(os.path.join(samples, name), folder)
                with open(os.path.join(folder, "quotar.sys"), "wb") as f:
                    f.write(b'3\r\n"01-01-1980"\r\n')
                code, screen = run_on_pty("exec quotar " + config, self.env, folder)
                self.assertEqual(code, 0, screen)
                self.assertIn("Opening new record for......", screen)
                log = os.path.join(folder, "LINTEL.ERR")
                if os.path.exists(log):  # a notice of the line chosen is fine, an error is not
                    with open(log, encoding="cp437") as f:
                        self.assertNotIn("ERROR", f.read())


class InstalledConsole(unittest.TestCase):
    def test_a_local_session_draws_the_console_through_the_installed_module(self):
        # The module is found from the installed door's folder and loads (the door is hardened:
        # bound at once, position-independent), or the door logs that it could not.
        folder = tempfile.mkdtemp(prefix="quotar_local_")
        self.addCleanup(shutil.rmtree, folder, True)
        with open(os.path.join(folder, "quotar.sys"), "wb") as f:
            f.write(b'3\r\n"01-01-1980"\r\n')
        env = dict(environment(ROOT, folder), TERM="xterm")
        code, screen = run_on_pty("exec quotar LOCAL", env, folder, prompt=None)
        self.assertEqual(code, 0, screen)
        self.assertIn("\x1b[", screen)  # drawn
        log = os.path.join(folder, "LINTEL.ERR")
        self.assertFalse(os.path.exists(log) and "console" in open(log, encoding="cp437").read(),
                         open(log, encoding="cp437").read() if os.path.exists(log) else "")
        with open(os.path.join(folder, "quotar.dat"), "rb") as f:
            self.assertIn(b'"SYSOP"', f.read().upper())


def install_build(binary):
    """Installs the build folder of `binary` into a new throwaway root: what the package holds."""
    build = os.path.dirname(os.path.abspath(binary))
    root = tempfile.mkdtemp(prefix="quotar_root_")
    subprocess.run(["cmake", "--install", build, "--prefix", root + "/usr", "--component", "Unspecified"], check=True,
                   stdout=subprocess.DEVNULL)
    os.makedirs(root + "/var/lib", exist_ok=True)
    subprocess.run([os.path.join(SOURCE, "packaging", "postinst"), "configure"], check=True,
                   env=dict(os.environ, DPKG_ROOT=root))
    return root


if __name__ == "__main__":
    if sys.argv[1:2] == ["--root"]:
        # tools/package-check: the package is installed in that root already.
        ROOT = os.path.abspath(sys.argv[2])
        del sys.argv[1:3]
        program = unittest.main(argv=sys.argv[:1], exit=False)
        sys.exit(0 if program.result.wasSuccessful() else 1)
    sys.path.insert(0, HERE)
    import harness  # noqa: E402

    if sys.argv[1:2] != ["--list-cases"]:
        ROOT = install_build(sys.argv[1])
        import atexit
        atexit.register(shutil.rmtree, ROOT, True)
    harness.run_tests()
