#!/usr/bin/env python3
"""Runs the tests a change touches again and again where threads get little time.

    python3 scripts/test-repeat.py BUILD_DIR/pelora_tests [--base COMMIT] [--tests A.B,C.D]
        [--budget S] [--repeat N] [--batch-seconds S] [--factors A,B]
        [--timeout-multiple M] [--timeout-margin S] [--unknown-ms MS]
        [--shard-logs FOLDER] [--logs FOLDER]

CI runs this step after the test command. It takes the tests of every test file the
change touches since the last landed commit (`.ci/landed`, or `--base`, or the
environment's PELORA_REPEAT_BASE; `--tests` names them instead): first the tests whose
own lines changed (from a test's first line up to the line before the next test of its
file), then the other tests of those files, then the tests reached only through a
changed helper (a file under tests/ that holds no test, through the includes); tests
that need namespaces of their own (ConsoleDanteAvahi.*, ConsoleNoGateway.*) are left
out. It runs them in that order, in batches of about `--batch-seconds` (60) of
estimated work, until its `--budget` (600 s, from its start to its last line) is
spent. A batch is one process in each condition, one after the other, each with
`--gtest_repeat` (`--repeat`, 10) and `--gtest_shuffle`, on a virtual display of its
own: (a) pinned to one core with nothing else of ours on it, so threads run one at a
time; (b) on two cores beside two busy workers pinned there too. A process's estimate
is the test command's own time for its tests (its shard logs, `<build>/test-logs/`;
`--unknown-ms` for a test they do not hold) times the repeats times its condition's
factor: the one measured in the previous batch, but never below `--factors` (1.5 and
2.5), since a batch of tests quicker here than there says nothing of the next batch's;
its time-out is `--timeout-multiple` (4) times the estimate plus `--timeout-margin`
(30 s). A batch starts only while the time-outs of both its processes fit before the
deadline, so that the deadline never cuts a process; a test that does not fit is left
out. The step fails, naming the test, on a failed run (with its run and the shuffle
seed of that run, to replay it with `--gtest_random_seed`), a crash, a process that
exits non-zero after its last test, a process still running at its time-out ("hung in
<test>" or "hung after its last test"), and a test that ran in the test command's run
but skips here; a test that skipped there too is named, not failed. After a process
that failed nothing else starts. Its last line says what ran: "test-repeat: passed: N
of M candidates repeated R times in both conditions (B batches, N runs passed[, N runs
skipped: <test> <runs> (<why>), ...]); N left out; T s of 600 s", or "test-repeat:
FAILED: <what failed>; ..." and the same.
Every test left out is named with its reason in `<build>/test-repeat-left-out.txt`;
the logs of the processes are in `<build>/test-repeat-logs/`. No base found (no
`.ci/landed`, a commit the clone does not hold, no git), or a change that touches no
test, runs nothing and says why. scripts/test-repeat-selftest.py is the step's own
test.
"""

import argparse
import contextlib
import importlib.util
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))

# Tests that need namespaces of their own: scripts/test-avahi.sh and test-netns.sh run them.
OWN_NAMESPACES = ("ConsoleDanteAvahi.", "ConsoleNoGateway.")

RUN = re.compile(r"^\[ RUN      \] (\S+)")
DONE = re.compile(r"^\[ +(OK|FAILED|SKIPPED) +\] (\S+?)(?:, where (?:TypeParam|GetParam\(\)) = .*)?"
                  r" \((\d+) ms\)(?: \[processor (\d+) ms\])?\s*$")
ITERATION = re.compile(r"^Repeating all tests \(iteration (\d+)\)")
SEED = re.compile(r"^Note: Randomizing tests' orders with a seed of (\d+)")
REPORT = re.compile(r"^(==\d+==ERROR|.*: runtime error: |==\d+==WARNING|Direct leak|"
                    r"terminate called|.*Assertion .* failed|.*Segmentation fault)")
HUNK = re.compile(r"^@@ -\d+(?:,\d+)? \+(\d+)(?:,(\d+))? @@")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SHARD_LOG = re.compile(r"^shard-.*\.log$")
# Seconds of the budget kept for the step's own end: a display stopped, the closing lines.
END_MARGIN = 5.0


def say(text=""):
    print(text, flush=True)


# ---------------------------------------------------------------------------------------
# What changed

def git(*args):
    return subprocess.run(["git", "-C", ROOT, "-c", "core.quotepath=off"] + list(args), check=True,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout.decode("utf-8", "replace")


def find_base(given):
    """The commit to compare with and where it came from, or (None, reason)."""
    if given:
        return given, "given"
    if os.environ.get("PELORA_REPEAT_BASE"):
        return os.environ["PELORA_REPEAT_BASE"], "PELORA_REPEAT_BASE"
    path = os.path.join(ROOT, ".ci", "landed")
    if not os.path.exists(path):
        return None, "no .ci/landed"
    with open(path) as f:
        words = f.read().split()
    if not words:
        return None, ".ci/landed is empty"
    return words[0], ".ci/landed"


def parse_diff(text):
    """{path: set of changed lines of the new file} from `git diff -U0 --no-renames`.

    A deleted file is left out (its tests are gone from the listing); a binary file
    counts as wholly changed (set() with the flag in the second result); a hunk that
    only removes lines marks the lines on either side of the cut."""
    changed, binary = {}, set()
    current = None
    for line in text.splitlines():
        if line.startswith("diff --git "):
            current = None
            continue
        if line.startswith("+++ "):
            target = line[4:].strip()
            if target == "/dev/null":
                current = None
            else:
                current = target[2:] if target.startswith("b/") else target
                changed.setdefault(current, set())
            continue
        if line.startswith("Binary files ") and line.endswith(" differ"):
            m = re.match(r"^Binary files (.+) and (.+) differ$", line)
            if m and m.group(2) != "/dev/null":
                path = m.group(2)
                path = path[2:] if path.startswith("b/") else path
                changed.setdefault(path, set())
                binary.add(path)
            continue
        m = HUNK.match(line)
        if m and current is not None:
            start = int(m.group(1))
            count = 1 if m.group(2) is None else int(m.group(2))
            if count == 0:
                changed[current].update({start, start + 1})
            else:
                changed[current].update(range(start, start + count))
    return changed, binary


def changed_files(base):
    """{path: changed lines} against the base (the working tree, so a local run sees
    its edits too), with files git does not track yet as wholly changed; and the
    binary files."""
    text = git("diff", "-U0", "--no-renames", "--no-color", "--no-ext-diff", base, "--")
    changed, binary = parse_diff(text)
    for path in git("ls-files", "--others", "--exclude-standard", "--", "tests").splitlines():
        changed.setdefault(path, set()).add(0)
        binary.add(path)   # wholly new: every line counts
    return changed, binary


# ---------------------------------------------------------------------------------------
# The tests, their files and lines

def list_tests(binary):
    """[(name, file, line)] of every runnable test, from the binary's own listing."""
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "tests.json")
        subprocess.run([binary, "--gtest_list_tests", "--gtest_output=json:" + out], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        with open(out) as f:
            listing = json.load(f)
    return tests_of_listing(listing)


def tests_of_listing(listing):
    tests = []
    for suite in listing.get("testsuites", []):
        for test in suite.get("testsuite", []):
            name = suite["name"] + "." + test["name"]
            if "DISABLED_" in name:
                continue
            tests.append((name, test.get("file", ""), int(test.get("line", 0))))
    return tests


def relative(path, known):
    """The repository path of a compiled file name (absolute, or relative to another
    checkout): the known path it ends with."""
    path = path.replace("\\", "/")
    if path.startswith(ROOT + "/"):
        return path[len(ROOT) + 1:]
    for candidate in known:
        if path == candidate or path.endswith("/" + candidate):
            return candidate
    m = re.search(r"(?:^|/)(tests/.*)$", path)
    return m.group(1) if m else path


def body_ranges(tests):
    """{test: (file, first line, last line)}: a test's lines run from its own line up to
    the line before the next test of its file (instances of one parameterised test
    share its lines)."""
    by_file = {}
    for name, path, line in tests:
        by_file.setdefault(path, set()).add(line)
    ranges = {}
    for name, path, line in tests:
        later = sorted(l for l in by_file[path] if l > line)
        ranges[name] = (path, line, later[0] - 1 if later else 10 ** 9)
    return ranges


def include_users(changed_helpers, files_of_tests):
    """{test file: distance} of the test files that include a changed helper, directly
    or through other files under tests/ (a helper's .cpp stands for its header)."""
    tests_root = os.path.join(ROOT, "tests")
    includers = {}   # header path -> files including it
    for folder, _, names in os.walk(tests_root):
        for name in names:
            if not name.endswith((".h", ".hpp", ".cpp", ".cc")):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, ROOT)
            try:
                with open(path, errors="replace") as f:
                    for line in f:
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        for target in (os.path.normpath(os.path.join("tests", m.group(1))),
                                       os.path.normpath(os.path.join(os.path.dirname(rel), m.group(1)))):
                            includers.setdefault(target, set()).add(rel)
            except OSError:
                continue

    def headers_of(path):
        stem, ext = os.path.splitext(path)
        if ext in (".h", ".hpp"):
            return [path]
        return [stem + ".h", stem + ".hpp"]

    distance = {}
    frontier = [(h, 1) for helper in changed_helpers for h in headers_of(helper)]
    seen = set()
    while frontier:
        header, d = frontier.pop(0)
        if header in seen:
            continue
        seen.add(header)
        for user in sorted(includers.get(header, ())):
            if user in files_of_tests:
                if user not in distance or d < distance[user]:
                    distance[user] = d
            # A file that uses the helper may itself be a helper of others.
            for h in headers_of(user):
                if h not in seen:
                    frontier.append((h, d + 1))
    return distance


def select_candidates(tests, changed, binary):
    """[(test, priority, why)] in the order they are taken, and [(test, why)] left out
    for good (own namespaces)."""
    files_of_tests = {path for _, path, _ in tests}
    ranges = body_ranges(tests)
    candidates, excluded = [], []
    helpers = [p for p in changed if p.startswith("tests/") and p not in files_of_tests
               and p.endswith((".h", ".hpp", ".cpp", ".cc"))]
    users = include_users(helpers, files_of_tests) if helpers else {}
    for name, path, line in tests:
        if path in changed:
            _, first, last = ranges[name]
            if path in binary or any(first <= l <= last for l in changed[path]):
                candidates.append((name, 1, 0, "its lines changed"))
            else:
                candidates.append((name, 2, 0, "its file changed"))
        elif path in users:
            candidates.append((name, 3, users[path], "it uses a changed helper (%d include%s away)"
                               % (users[path], "" if users[path] == 1 else "s")))
    # Within a priority the listing's order; helpers near the test before far ones.
    candidates.sort(key=lambda c: (c[1], c[2]))
    kept = []
    for name, priority, _, why in candidates:
        if name.startswith(OWN_NAMESPACES):
            excluded.append((name, "needs network namespaces of its own (scripts/test-avahi.sh, test-netns.sh)"))
        else:
            kept.append((name, priority, why))
    return kept, excluded


# ---------------------------------------------------------------------------------------
# The test command's run, and one process of repeated runs

def suite_runs(logs):
    """{test: (wall ms, skipped)} from the test command's shard logs: a test's longest
    time there, and whether every process that ran it skipped it."""
    runs = {}
    if not os.path.isdir(logs):
        return runs
    for name in sorted(os.listdir(logs)):
        if SHARD_LOG.match(name):
            with open(os.path.join(logs, name), errors="replace") as f:
                for line in f:
                    m = DONE.match(line.rstrip("\n"))
                    if m:
                        ms, skipped = runs.get(m.group(2), (0, True))
                        runs[m.group(2)] = (max(ms, int(m.group(3))), skipped and m.group(1) == "SKIPPED")
    return runs


class Process:
    """What one process of repeated runs in one condition did."""

    def __init__(self, batch, label, tests, log):
        self.batch, self.label, self.tests, self.log = batch, label, tests, log
        self.runs = {}        # test -> [status of each of its runs that ended]
        self.wall_ms = {}     # test -> its runs' wall ms here, added up
        self.failures = []    # (test, run, seed, its lines)
        self.seeds = {}       # run -> the shuffle seed of that run
        self.current = None   # (test, run) while a test runs
        self.lines = []
        self.trouble = []     # what went wrong beside failed runs, each naming its test
        self.command = []

    def read(self, stream, log):
        run, buffer = 1, []
        for raw in stream:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            log.write(line + "\n")
            self.lines.append(line)
            if len(self.lines) > 2000:
                del self.lines[:1000]
            m = ITERATION.match(line)
            if m:
                run = int(m.group(1))
            m = SEED.match(line)
            if m:
                self.seeds[run] = int(m.group(1))
            m = RUN.match(line)
            if m:
                self.current, buffer = (m.group(1), run), [line]
                continue
            if self.current is not None:
                buffer.append(line)
            m = DONE.match(line)
            if m and self.current and m.group(2) == self.current[0]:
                test = m.group(2)
                self.runs.setdefault(test, []).append(m.group(1))
                self.wall_ms[test] = self.wall_ms.get(test, 0) + int(m.group(3))
                if m.group(1) == "FAILED":
                    self.failures.append((test, run, self.seeds.get(run), buffer))
                self.current, buffer = None, []


def how(rc):
    if rc < 0:
        try:
            return "ended by %s" % signal.Signals(-rc).name
        except ValueError:
            return "ended by signal %d" % -rc
    return "exit status %d" % rc


def names(tests, shown=3):
    more = len(tests) - shown
    return ", ".join(tests[:shown]) + (" and %d more" % more if more > 0 else "")


def excerpt(lines, limit=80):
    for i, line in enumerate(lines):
        if REPORT.match(line):
            return lines[i:i + limit]
    return lines[-limit:]


def run_process(process, binary, cpus, repeat, timeout, env):
    """Runs the process's tests `repeat` times, shuffled, pinned to `cpus`, and judges
    how it ended: still running at `timeout` seconds (killed, with every process it
    started), ended inside a test, or ended non-zero after its last test."""
    process.command = ["taskset", "-c", ",".join(map(str, cpus)), binary, "--gtest_color=no",
                       "--gtest_filter=" + ":".join(process.tests), "--gtest_shuffle", "--gtest_repeat=%d" % repeat]
    with open(process.log, "w") as log:
        proc = subprocess.Popen(process.command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                start_new_session=True)
        reader = threading.Thread(target=process.read, args=(proc.stdout, log), daemon=True)
        reader.start()
        try:
            rc, hung = proc.wait(timeout=timeout), False
        except subprocess.TimeoutExpired:
            rc, hung = None, True
        finally:
            # A child it left behind would hold the output open: none outlives its
            # process, nor the step when the step is interrupted.
            with contextlib.suppress(ProcessLookupError, PermissionError):
                os.killpg(proc.pid, signal.SIGKILL)
        rc = proc.wait() if rc is None else rc
        reader.join(timeout=10)
    where = "condition %s" % process.label
    if hung and process.current:
        process.trouble.append("hung in %s (%s, run %d; time-out %.0f s)"
                               % (process.current[0], where, process.current[1], timeout))
    elif hung:
        process.trouble.append("hung %s test (%s: %s; time-out %.0f s)"
                               % ("after its last" if process.runs else "before its first", where,
                                  names(process.tests), timeout))
    elif process.current:
        process.trouble.append("crashed in %s (%s, run %d: %s)" % (process.current[0], where, process.current[1], how(rc)))
    elif rc != 0 and (not process.failures or any(REPORT.match(l) for l in process.lines)):
        process.trouble.append("%s after its last test (%s: %s)" % (how(rc), where, names(process.tests)))
    else:
        short = [t for t in process.tests if len(process.runs.get(t, ())) < repeat]
        if short and not process.failures:
            process.trouble.append("%s ran %d of its %d runs (%s)" % (short[0], len(process.runs.get(short[0], ())),
                                                                   repeat, where))


class BusyWorkers:
    """Busy loops pinned to the given cores, as other work of a full machine."""

    def __init__(self, cores):
        self.cores, self.procs = cores, []

    def __enter__(self):
        code = "import os\nos.sched_setaffinity(0, {%s})\nwhile True:\n    pass\n" % ", ".join(map(str, self.cores))
        self.procs = [subprocess.Popen([sys.executable, "-c", code]) for _ in self.cores]
        return self

    def __exit__(self, *exc):
        for proc in self.procs:
            proc.kill()
            proc.wait()


def virtual_display():
    """test-shards.py's own virtual display (an Xvfb per process), or None without Xvfb."""
    import shutil
    if not shutil.which("Xvfb"):
        return None
    found = importlib.util.spec_from_file_location("test_shards", os.path.join(ROOT, "scripts", "test-shards.py"))
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module.VirtualDisplay


# ---------------------------------------------------------------------------------------
# The loop

CONDITIONS = ("a", "b")


def run_in(label, process, binary, args, timeout, display):
    cpus = sorted(os.sched_getaffinity(0))
    cores = [cpus[-1]] if label == "a" else cpus[-2:]
    env = {k: v for k, v in os.environ.items() if k not in ("GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_FILTER")}
    with contextlib.ExitStack() as stack:
        if display is not None:
            try:
                env["DISPLAY"] = stack.enter_context(display()).name
            except (RuntimeError, OSError) as e:
                say("   no virtual display of its own (%s): the process runs on the display it has" % e)
        if label == "b":
            stack.enter_context(BusyWorkers(cores))
        run_process(process, binary, cores, args.repeat, timeout, env)


def spend(candidates, suite, binary, args, deadline, logs):
    """Runs the candidates batch after batch while a batch's time-outs fit before the
    deadline, and stops after a process that went wrong. Returns (the processes, the
    tests never run with why)."""
    floors = dict(zip(CONDITIONS, args.factors))
    factors = dict(floors)
    display = virtual_display()
    if display is None:
        say("no Xvfb: the processes run on the display they have")

    def seconds(test):
        ms = suite.get(test, (None,))[0]
        return args.unknown_ms / 1000.0 if ms is None else max(ms, 1) / 1000.0

    def estimates(suite_seconds):
        est = {label: suite_seconds * args.repeat * factors[label] for label in CONDITIONS}
        return est, {label: args.timeout_multiple * e + args.timeout_margin for label, e in est.items()}

    processes, pending, number = [], list(candidates), 0
    while pending:
        batch, load = [], 0.0
        for test in pending:
            est, timeouts = estimates(load + seconds(test))
            if batch and sum(est.values()) > args.batch_seconds:
                break
            if time.monotonic() + sum(timeouts.values()) <= deadline:
                batch.append(test)
                load += seconds(test)
        if not batch:
            break
        taken = set(batch)
        pending = [t for t in pending if t not in taken]
        number += 1
        est, timeouts = estimates(load)
        told = []
        for label in CONDITIONS:
            process = Process(number, label, batch, os.path.join(logs, "%d%s.log" % (number, label)))
            began = time.monotonic()
            run_in(label, process, binary, args, timeouts[label], display)
            processes.append(process)
            report(process, binary)
            told.append("%s %.0f s (estimated %.0f s, time-out %.0f s)"
                        % (label, time.monotonic() - began, est[label], timeouts[label]))
            if process.failures or process.trouble:
                break   # the verdict is known; the other condition would only repeat it
            # The condition's factor for the next batch: its runs here over their time
            # in the test command's run, once that is long enough to tell. It only
            # ever rises above the floor: a batch of small tests that ran quicker here
            # than beside the whole suite would otherwise shrink the next batch's
            # time-out below what its tests take, and a slow test would read as hung.
            known = sum(seconds(t) * len(process.runs.get(t, ())) for t in batch if t in suite)
            if known >= 1.0:
                measured = sum(process.wall_ms.get(t, 0) for t in batch if t in suite) / 1000.0 / known
                factors[label] = max(floors[label], measured)
        say("batch %d: %d tests; %s; factors now %s" % (number, len(batch), ", ".join(told),
                                                          ", ".join("%s %.2f" % (l, factors[l]) for l in CONDITIONS)))
        if processes[-1].failures or processes[-1].trouble:
            return processes, [(t, "not run: the step stopped after the batch that failed") for t in pending]
    left = deadline - time.monotonic()
    never = []
    for test in pending:
        est, timeouts = estimates(seconds(test))
        never.append((test, "no time left: its runs are estimated at %.0f s and %.0f s, their time-outs %.0f s,"
                            " %.0f s were left" % (est["a"], est["b"], sum(timeouts.values()), left)))
    return processes, never


def report(process, binary):
    """Prints what went wrong in one process, with the run and the seed to replay it."""
    for test, run, seed, lines in process.failures:
        say("\n---- FAILED in condition %s: %s, run %d (log %s)" % (process.label, test, run, process.log))
        say("\n".join(lines))
        if seed is not None:
            say("replay that run: %s --gtest_filter=%s --gtest_shuffle --gtest_random_seed=%d"
                % (binary, ":".join(process.tests), seed))
    for what in process.trouble:
        say("\n---- %s (log %s; the end of its output:)" % (what, process.log))
        say("\n".join(excerpt(process.lines)))
        if process.current and process.current[1] in process.seeds:
            say("replay: %s --gtest_filter=%s --gtest_shuffle --gtest_random_seed=%d"
                % (binary, ":".join(process.tests), process.seeds[process.current[1]]))


def closing(processes, candidates, suite, repeat, left_out):
    """(ok, the closing line's body) from what every process did."""
    wrong, skipped, passed = [], {}, 0
    for p in processes:
        wrong += ["%s failed (condition %s, run %d%s)" % (t, p.label, run, "" if seed is None else ", seed %d" % seed)
                  for t, run, seed, _ in p.failures]
        wrong += p.trouble
        for test, statuses in p.runs.items():
            passed += statuses.count("OK")
            skipped[test] = skipped.get(test, 0) + statuses.count("SKIPPED")
    skips = []
    for test, count in ((t, c) for t, c in skipped.items() if c):
        if test not in suite:
            skips.append("%s %d (the test command's logs do not hold it)" % (test, count))
        elif suite[test][1]:
            skips.append("%s %d (skipped in the test command's run too)" % (test, count))
        else:
            skips.append("%s %d (it ran in the test command's run)" % (test, count))
            wrong.append("%s skipped here but ran in the test command's run" % test)
    whole = [t for t in candidates
             if all(len(p.runs.get(t, ())) == repeat for p in processes if t in p.tests)
             and sum(1 for p in processes if t in p.tests) == len(CONDITIONS)]
    text = "%d of %d candidates repeated %d times in both conditions (%d batches, %d runs passed%s); %d left out" % (
        len(whole), len(candidates), repeat, len({p.batch for p in processes}), passed,
        ", %d runs skipped: %s" % (sum(skipped.values()), ", ".join(skips)) if skips else "", len(left_out))
    if wrong:
        return False, "FAILED: %s; %s" % ("; ".join(wrong), text)
    return True, "passed: " + text


def print_left_out(items, path, shown=5):
    """Names every test left out in the file at path; the output, the first few."""
    with open(path, "w") as out:
        for name, why in items:
            out.write("leave %s: %s\n" % (name, why))
    if items:
        say("left out (%d; all named in %s):" % (len(items), path))
        for name, why in items[:shown]:
            say("  leave %s: %s" % (name, why))
        if len(items) > shown:
            say("  ... and %d more" % (len(items) - shown))


def step(args, started):
    """(exit status, the closing line's body)."""
    binary = os.path.abspath(args.binary)
    if args.tests:
        named = [t for t in args.tests.split(",") if t]
        candidates = [t for t in named if not t.startswith(OWN_NAMESPACES)]
        excluded = [(t, "needs network namespaces of its own") for t in named if t.startswith(OWN_NAMESPACES)]
        say("test-repeat: %d tests named by --tests" % len(named))
    else:
        base, source = find_base(args.base)
        if base is None:
            return 0, "%s: nothing to compare with; no test repeated" % source
        try:
            base_commit = git("rev-parse", "--verify", "--quiet", base + "^{commit}").strip()
            changed, binary_files = changed_files(base_commit)
        except (subprocess.CalledProcessError, FileNotFoundError) as e:
            return 0, "the base %s (%s) is not in this clone or git failed (%s); no test repeated" % (base, source, e)
        touched = sorted(p for p in changed if p.startswith("tests/"))
        say("test-repeat: against %s (%s): %d changed files, %d under tests/"
            % (base_commit[:12], source, len(changed), len(touched)))
        if not touched:
            return 0, "no test file changed since %s; no test repeated" % base_commit[:12]
        known = sorted(changed)
        tests = [(name, relative(path, known), line) for name, path, line in list_tests(binary)]
        chosen, excluded = select_candidates(tests, changed, binary_files)
        candidates = [name for name, _, _ in chosen]
        say("%d tests of the change (%d by their own lines, %d of their files, %d through helpers)"
            % tuple([len(chosen)] + [sum(1 for c in chosen if c[1] == p) for p in (1, 2, 3)]))
    build = os.path.dirname(binary)
    suite = suite_runs(args.shard_logs or os.path.join(build, "test-logs"))
    say("times of %d of them from the test command's run; %s for the others"
        % (sum(1 for t in candidates if t in suite), "%g ms" % args.unknown_ms))
    logs = args.logs or os.path.join(build, "test-repeat-logs")
    os.makedirs(logs, exist_ok=True)
    for name in os.listdir(logs):
        if name.endswith(".log"):
            os.remove(os.path.join(logs, name))
    cpus = sorted(os.sched_getaffinity(0))
    say("conditions: a on core %d, nothing else of ours; b on cores %s beside %d busy workers"
        % (cpus[-1], ",".join(map(str, cpus[-2:])), len(cpus[-2:])))
    processes, never = spend(candidates, suite, binary, args, started + args.budget - END_MARGIN, logs)
    left_out = excluded + never
    print_left_out(left_out, os.path.join(build, "test-repeat-left-out.txt"))
    ok, text = closing(processes, candidates, suite, args.repeat, left_out)
    return (0 if ok else 1), text


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("binary")
    parser.add_argument("--base", default=None, help="the commit to compare with (default: .ci/landed)")
    parser.add_argument("--tests", default=None, help="comma-separated tests to repeat instead of the change's")
    parser.add_argument("--budget", type=float, default=600.0, help="seconds for the whole step")
    parser.add_argument("--repeat", type=int, default=10)
    parser.add_argument("--batch-seconds", type=float, default=60.0, help="estimated seconds of a batch")
    parser.add_argument("--factors", default="1.5,2.5", help="conditions a,b: times the test command's time;"
                        " a batch that measures more raises them")
    parser.add_argument("--timeout-multiple", type=float, default=4.0, help="a process's time-out: times its estimate")
    parser.add_argument("--timeout-margin", type=float, default=30.0, help="... plus these seconds")
    parser.add_argument("--unknown-ms", type=float, default=3000.0,
                        help="a run's time for a test the test command's logs do not hold")
    parser.add_argument("--shard-logs", default=None, help="the test command's logs (default <build>/test-logs)")
    parser.add_argument("--logs", default=None, help="the step's logs (default <build>/test-repeat-logs)")
    args = parser.parse_args()
    args.factors = [float(f) for f in args.factors.split(",")]
    if len(args.factors) != len(CONDITIONS):
        parser.error("--factors takes one factor per condition: A,B")
    started = time.monotonic()
    status, text = 1, "FAILED: the step itself broke (above)"
    try:
        status, text = step(args, started)
    finally:
        say("\ntest-repeat: %s; %.0f s of %.0f s" % (text, time.monotonic() - started, args.budget))
    return status


if __name__ == "__main__":
    sys.exit(main())
