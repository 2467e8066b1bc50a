#!/usr/bin/env python3
"""The visits of the shared-folder check: many callers pass the door at once from two hosts that
share its folder, and the ledger is then compared with what the door told each caller.

Each visit is a headless run of the real door (the caller on plain pipes, no console) with a
DOOR.SYS of its own naming the caller; it runs on one host (a command prefix that enters that
host's namespaces) in that host's view of the shared folder. The truth is read from the volume's
own storage, never through a client. A round has two phases:

- count: a limit far above the visits, half the runs on one day and half on the next (a new day
  for every host at once, the clock moved with libfaketime); every admission must be in the
  ledger of its day once, no more, no less;
- limit: a low limit and more runs than it allows; nobody may pass more often than the limit, and
  nobody may be refused below it.

Prints one line per phase and a total; exits 1 with --strict when any visit failed or any count
is wrong, 0 otherwise.
"""

import argparse
import asyncio
import collections
import os
import re
import sys
import time

DOOR_SYS = [
    "COM1:", "38400", "8", "1", "38400", "Y", "N", "Y", "Y", "CALLER", "SPRINGFIELD, IL",
    "555-555-1212", "555-555-1213", "SECRET", "30", "12", "01/30/93", "2700", "45", "GR", "24", "N",
    "1,2,3", "1", "12/31/99", "7", "Z", "3", "5", "0", "9999", "01/01/70", "C:\\BBS", "C:\\BBS\\GEN",
    "JOHN DOE", "JANE", "00:00", "Y", "Y", "Y", "7", "0", "01/29/93", "12:30", "11:00", "99", "0",
    "100", "200", "A comment", "1", "0",
]
ANSI = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")
RECORD = re.compile(r'^"([^"]*)","([^"]*)",(-?\d+)$')
# The door's own files; anything else left in the folder after a phase is a stray temporary.
DOOR_FILES = {"quotar.sys", "quotar.dat", "day.lim", "quotar.lck", "LINTEL.ERR", "monitor"}
VERDICTS = [("new", b"you may open this door"), ("known", b"Updating your user record"),
            ("refused", b"no more access to this door")]


class Host:
    def __init__(self, described):
        # label|the door's folder as the host sees it|the host's own monitor folder|the command
        # prefix that runs a program on the host
        self.label, self.folder, self.monitor, prefix = described.split("|", 3)
        self.prefix = prefix.split()


def caller_name(number):
    return "CALLER %02d" % number


# The check's clock: day 0 is tomorrow, from 06:00 on, so no phase crosses a midnight. Every
# visit's clock runs with the real one (libfaketime's offset, not a fixed start), so time never
# goes back from one visit to the next, on either host.
TOMORROW = time.localtime(time.time() + 86400)
CLOCK_OFFSET = int(time.mktime((TOMORROW.tm_year, TOMORROW.tm_mon, TOMORROW.tm_mday, 6, 0, 0, 0, 0, -1))
                   - time.time())


def clock_offset(day):
    """Seconds from the real clock to the check's clock on a day of the check."""
    return CLOCK_OFFSET + 86400 * day


def write_through_rename(folder, name, text, day):
    """How a sysop writes the limit file: a temporary beside it, renamed over it, at the time
    the nodes' clocks say."""
    temporary = os.path.join(folder, ".%s.netfs-%d" % (name, os.getpid()))
    with open(temporary, "wb") as out:
        out.write(text.encode())
        out.flush()
        now = time.time_ns() + clock_offset(day) * 10**9
        os.utime(out.fileno(), ns=(now, now))
        os.fsync(out.fileno())
    os.rename(temporary, os.path.join(folder, name))


def read_truth(folder):
    """The ledger as the volume stores it: {name: count}, and a problem text or None."""
    try:
        with open(os.path.join(folder, "quotar.dat"), "rb") as ledger:
            lines = ledger.read().decode("latin-1").split("\r\n")
    except FileNotFoundError:
        return {}, "no ledger"
    counts, problem = {}, None
    if lines and lines[-1] == "":
        lines.pop()
    else:
        problem = "the ledger does not end with a line end"
    for line in lines[1:]:
        match = RECORD.match(line)
        if not match:
            problem = "a torn ledger line %r" % line[:60]
            continue
        if match.group(1) in counts:
            problem = "two records for %s" % match.group(1)
        counts[match.group(1)] = counts.get(match.group(1), 0) + int(match.group(3))
    if not lines or lines[0] != str(len(lines) - 1):
        problem = "the count line %r for %d records" % (lines[0] if lines else "", len(lines) - 1)
    return counts, problem


def log_lines(folder):
    try:
        with open(os.path.join(folder, "LINTEL.ERR"), "rb") as log:
            return log.read().decode("latin-1").splitlines()
    except FileNotFoundError:
        return []


def screen_text(sent):
    return ANSI.sub(b" ", sent).decode("latin-1")


class Checker:
    def __init__(self, args):
        self.args = args
        self.hosts = [Host(described) for described in args.host]
        self.slots = asyncio.Queue()
        for slot in range(args.parallel):
            folder = os.path.join(args.nodes, "node%02d" % slot)
            os.makedirs(folder, exist_ok=True)
            self.slots.put_nowait(folder)
        self.totals = collections.Counter()
        self.failures = collections.Counter()

    async def visit(self, host, name, day):
        """One caller's pass on one host: its verdict ("new", "known", "refused") or a failure
        text."""
        node = await self.slots.get()
        try:
            drop = list(DOOR_SYS)
            drop[3] = str(int(node[-2:]) + 1)  # each node of the board its own number
            drop[9] = name
            with open(os.path.join(node, "DOOR.SYS"), "wb") as out:
                out.write(("\r\n".join(drop) + "\r\n").encode())
            config = os.path.join(node, "QUOTAR.CFG")
            with open(config, "wb") as out:
                out.write(("%s\r\nTHE CASTLE\r\nJOHN\r\nDOE\r\n" % os.path.join(node, "DOOR.SYS")).encode())
            env = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "HOME": node, "TERM": "xterm",
                   "DOOR_CONSOLE": "none", "DOOR_MONITOR_DIR": host.monitor,
                   "LD_PRELOAD": self.args.faketime_lib, "FAKETIME": "%+d" % clock_offset(day),
                   "FAKETIME_DONT_FAKE_MONOTONIC": "1",
                   # The files' times as the file system keeps them, as on a node with that clock.
                   "NO_FAKE_STAT": "1"}
            process = await asyncio.create_subprocess_exec(
                *host.prefix, self.args.door, config, cwd=host.folder, env=env,
                stdin=asyncio.subprocess.PIPE, stdout=asyncio.subprocess.PIPE,
                stderr=asyncio.subprocess.DEVNULL)
            try:
                sent = await asyncio.wait_for(self.converse(process), self.args.visit_timeout)
            except asyncio.TimeoutError:
                process.kill()
                await process.wait()
                return "no end within %d s" % self.args.visit_timeout
            if process.returncode != 0:
                return "exit code %d" % process.returncode
            found = [verdict for verdict, text in VERDICTS if text in ANSI.sub(b"", sent)]
            if len(found) == 1:
                return found[0]
            problem = re.search(r"QUOTAR\s*cannot[^\r\n]*", screen_text(sent))
            return re.sub(r"\s+", " ", problem.group(0)) if problem else "no verdict on the screen"
        finally:
            self.slots.put_nowait(node)

    @staticmethod
    async def converse(process):
        sent = b""
        answered = False
        while True:
            chunk = await process.stdout.read(65536)
            if not chunk:
                break
            sent += chunk
            if not answered and b"to Continue" in ANSI.sub(b"", sent):
                process.stdin.write(b"\r")
                await process.stdin.drain()
                answered = True
        await process.wait()
        return sent

    async def run_visits(self, visits):
        """Runs (host, name, day) visits, parallel at a time; their outcomes in order."""
        return await asyncio.gather(*(self.visit(*one) for one in visits))

    def prepare(self, limit, day):
        """A new phase: the limit file by a temporary and a rename, dated long ago, so the first
        visit starts a new day."""
        write_through_rename(self.hosts[0].folder, "quotar.sys", '%d\r\n"01-01-1990"\r\n' % limit, day)

    def phase_report(self, label, visits, outcomes, truths, limit, started):
        """Compares the outcomes with the ledgers of each day; prints the phase's line."""
        figures = collections.Counter(visits=len(visits))
        before = collections.Counter(self.failures)
        # A node that read the limit file from before the phase writes that old limit back with
        # its new day.
        with open(os.path.join(self.args.truth, "quotar.sys"), "rb") as limit_file:
            kept = limit_file.read().split(b"\r\n")[0].decode("latin-1")
        if kept != str(limit):
            figures["limit_lost"] += 1
            self.failures["the limit file says %s after a phase with the limit %d" % (kept, limit)] += 1
        admitted = collections.Counter()
        for (host, name, day), outcome in zip(visits, outcomes):
            if outcome in ("new", "known"):
                admitted[(day, name)] += 1
                figures["admitted"] += 1
            elif outcome == "refused":
                figures["refused"] += 1
            else:
                figures["failed"] += 1
                self.failures["%s: %s" % (host.label, outcome)] += 1
        runs = collections.Counter((day, name) for _, name, day in visits)
        for day, (ledger, problem) in truths.items():
            if problem:
                figures["damaged"] += 1
                self.failures["ledger of day %d: %s" % (day, problem)] += 1
            for (visit_day, name), tries in runs.items():
                if visit_day != day:
                    continue
                kept, passed = ledger.get(name, 0), admitted[(day, name)]
                figures["lost"] += max(0, passed - kept)
                figures["duplicated"] += max(0, kept - passed)
                figures["over_limit"] += max(0, passed - limit)
                refused_below = min(tries, limit) - passed
                outcomes_here = [o for (h, n, d), o in zip(visits, outcomes) if n == name and d == day]
                figures["refused_below_limit"] += max(0, min(refused_below, outcomes_here.count("refused")))
        strays = sorted(set(os.listdir(self.args.truth)) - DOOR_FILES - {".glusterfs"})
        strays = [name for name in strays if not name.startswith(".glusterfs")]
        if strays:
            figures["temporaries_left"] += len(strays)
            self.failures["left in the folder: %s" % " ".join(strays[:5])] += 1
        if self.args.truth2 and read_truth(self.args.truth2)[0] != read_truth(self.args.truth)[0]:
            figures["replicas_differ"] += 1
        fresh = log_lines(self.args.truth)[self.log_seen:]
        self.log_seen += len(fresh)
        errors = [line for line in fresh if "NOTICE" not in line]
        figures["log_errors"] = len(errors)
        for line in errors:
            self.failures["log: %s" % re.sub(r" ON .*$", "", line)] += 1
        for line in fresh:
            if "NOTICE" in line:
                self.failures["log notice: %s" % re.sub(r" ON .*$", "", line)] += 1
        self.totals.update(figures)
        print("%-14s visits %5d  admitted %5d  refused %4d  failed %4d  lost %3d  duplicated %3d  "
              "over-limit %3d  refused-below-limit %3d  log-errors %3d  (%.0f s)"
              % (label, figures["visits"], figures["admitted"], figures["refused"], figures["failed"],
                 figures["lost"], figures["duplicated"], figures["over_limit"],
                 figures["refused_below_limit"], figures["log_errors"], time.monotonic() - started),
              flush=True)
        for text, count in (self.failures - before).most_common(4):
            print("      %5d x %s" % (count, text[:160]), flush=True)

    def visits_for(self, runs, day_of_run):
        callers = [caller_name(n + 1) for n in range(self.args.callers)]
        # Each caller alternates between the hosts from one run to the next.
        return [(self.hosts[(c + r) % len(self.hosts)], callers[c], day_of_run(r))
                for r in range(runs) for c in range(self.args.callers)]

    async def round(self, number):
        base = 3 * number
        # Count: every admission kept once; the new day comes for every host at once, halfway.
        started = time.monotonic()
        self.prepare(100000, base + 1)
        half = self.args.runs // 2
        first = self.visits_for(half, lambda r: base + 1)
        second = [(h, n, base + 2) for h, n, _ in self.visits_for(self.args.runs - half, lambda r: 0)]
        outcomes = await self.run_visits(first)
        truths = {base + 1: read_truth(self.args.truth)}
        outcomes += await self.run_visits(second)
        truths[base + 2] = read_truth(self.args.truth)
        self.phase_report("round %d count" % number, first + second, outcomes, truths, 100000, started)
        # Limit: more runs than the limit allows, on one day.
        started = time.monotonic()
        self.prepare(self.args.limit, base + 3)
        visits = self.visits_for(self.args.limit_runs, lambda r: base + 3)
        outcomes = await self.run_visits(visits)
        self.phase_report("round %d limit" % number, visits, outcomes,
                          {base + 3: read_truth(self.args.truth)}, self.args.limit, started)

    async def main(self):
        self.log_seen = len(log_lines(self.args.truth))
        for number in range(1, self.args.rounds + 1):
            await self.round(number)
        t = self.totals
        print("TOTAL          visits %5d  admitted %5d  refused %4d  failed %4d  lost %3d  duplicated %3d  "
              "over-limit %3d  refused-below-limit %3d  log-errors %3d  temporaries-left %d  replicas-differ %d"
              % (t["visits"], t["admitted"], t["refused"], t["failed"], t["lost"], t["duplicated"],
                 t["over_limit"], t["refused_below_limit"], t["log_errors"], t["temporaries_left"],
                 t["replicas_differ"]))
        for text, count in self.failures.most_common(12):
            print("  %5d x %s" % (count, text[:160]))
        faults = sum(t[k] for k in ("failed", "lost", "duplicated", "over_limit", "refused_below_limit",
                                    "log_errors", "damaged", "temporaries_left", "limit_lost"))
        return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--door", required=True)
    parser.add_argument("--host", action="append", required=True, help="label|folder|monitor folder|command prefix")
    parser.add_argument("--truth", required=True, help="the door's folder in the volume's storage")
    parser.add_argument("--truth2", help="the same folder in the other replica")
    parser.add_argument("--nodes", required=True, help="a scratch folder for the drop files")
    parser.add_argument("--faketime-lib", required=True)
    parser.add_argument("--callers", type=int, default=50)
    parser.add_argument("--runs", type=int, default=20, help="runs per caller in the count phase")
    parser.add_argument("--limit", type=int, default=10)
    parser.add_argument("--limit-runs", type=int, default=20, help="runs per caller in the limit phase")
    parser.add_argument("--parallel", type=int, default=50)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--visit-timeout", type=int, default=90)
    parser.add_argument("--strict", action="store_true", help="exit 1 when anything was wrong")
    args = parser.parse_args()
    faults = asyncio.run(Checker(args).main())
    return 1 if args.strict and faults else 0


if __name__ == "__main__":
    sys.exit(main())
