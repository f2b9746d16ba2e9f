#!/usr/bin/env python3
"""Runs the tests a change touches again and again where threads get little time.

    python3 scripts/test-repeat.py BUILD_DIR/pelora_tests [--base COMMIT] [--budget S]
                                   [--repeat N] [--logs FOLDER] [--self-test]

A test that passes on a quiet machine may still depend on how its threads are
scheduled. After the test command, this step takes the tests of every test file the
change touches since the last landed commit (`.ci/landed`, or `--base`, or the
environment's PELORA_REPEAT_BASE) and runs each of them `--repeat` times (default 10),
in a shuffled order, in two conditions:

  (a) pinned to one core with nothing else of ours on it: threads run one at a time, so
      a call that returns before another thread acted shows;
  (b) on two cores beside two busy workers pinned to the same cores.

Selection, most telling first:
  1. tests whose own lines changed (a changed line from the test's first line up to
     the line before the next test of its file);
  2. the other tests of the touched test files;
  3. tests reached only through a changed helper (a file under tests/ that holds no
     test, such as the simulated peers or the test support), through the includes.
Tests that need namespaces of their own (ConsoleDanteAvahi.*, ConsoleNoGateway.*) are
left out.

The step spends its budget (default 600 s in all, from its start to its last line) on
the tests in that order, batch after batch: a batch is one process in (a) and then one
in (b). Each test's time comes from the test command's own run just before (the shard
logs, `<build>/test-logs/`), times the repeats, times a factor, plus the start of the
processes. Before any run here the factor is `--safety` in each condition and a start
`--startup`; after every batch the step plans again at the factor its runs show in each
condition (their time here over their time in the test command's run, times
`--measured-safety`) and the longest start measured. Each plan takes the tests left in
that order while their estimate still fits the time left; its first batch runs next.
A process whose estimate would pass the budget is not started, and one still running
near its end is cut. Every test not repeated in full is named, with the reason, in a
file beside the binary (test-repeat-left-out.txt); the output names the first few and
the count, so that the run's closing lines stay the test command's.

Every failure, crash or sanitizer report, and a run that hangs (over `--hang-seconds`,
or a fifth of that into its run when the budget's end cuts it), fails the step, printed
with the test, its run, and its wall and processor time. The step's last line says how
many of the candidates ran every run in both conditions, and its time.

No base found (no `.ci/landed`, a commit the clone does not hold, no git) runs nothing
and says why; so does a change that touches no test.
"""

import argparse
import contextlib
import importlib.util
import json
import os
import re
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
HUNK = re.compile(r"^@@ -\d+(?:,\d+)? \+(\d+)(?:,(\d+))? @@")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SHARD_LOG = re.compile(r"^shard-.*\.log$")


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
# Time

def shard_times(logs):
    """{test: wall ms} from the test command's shard logs."""
    times = {}
    if not os.path.isdir(logs):
        return times
    for name in sorted(os.listdir(logs)):
        if not SHARD_LOG.match(name):
            continue
        with open(os.path.join(logs, name), errors="replace") as f:
            for line in f:
                m = DONE.match(line.rstrip("\n"))
                if m:
                    times[m.group(2)] = max(times.get(m.group(2), 0), int(m.group(3)))
    return times


class Plan:
    def __init__(self):
        self.chosen = []     # (test, priority, why, seconds estimated for every run)
        self.left_out = []   # (test, why)
        self.estimate = 0.0


def plan(candidates, times, limit, repeat, safety, startup, unknown_ms, batch_seconds):
    """Takes candidates in order while the estimate of all their runs (and of the
    processes they need) stays within `limit` seconds."""
    result = Plan()
    used = startup   # the first process
    in_batch = 0.0
    for name, priority, why in candidates:
        ms = times.get(name)
        per_run = (unknown_ms if ms is None else max(ms, 1)) / 1000.0 * safety
        cost = per_run * repeat
        extra = 0.0
        if in_batch > 0 and in_batch + cost > batch_seconds:
            extra = startup   # a new process
        if cost + startup > limit:
            result.left_out.append((name, "its %d runs alone are estimated at %.0f s, over the plan's %.0f s"
                                    % (repeat, cost + startup, limit)))
            continue
        if used + extra + cost > limit:
            result.left_out.append((name, "no time left in the plan (%.0f s estimated for its %d runs)"
                                    % (cost, repeat)))
            continue
        used += extra + cost
        in_batch = cost if extra else in_batch + cost
        result.chosen.append((name, priority, why, cost))
    result.estimate = used if result.chosen else 0.0
    return result


def batches(chosen, per_test_seconds, batch_seconds):
    """Groups tests (in order) into processes of at most `batch_seconds` estimated."""
    groups, current, load = [], [], 0.0
    for name in chosen:
        cost = per_test_seconds[name]
        if current and load + cost > batch_seconds:
            groups.append(current)
            current, load = [], 0.0
        current.append(name)
        load += cost
    if current:
        groups.append(current)
    return groups


# Both conditions, in the order each batch runs in them.
CONDITIONS = ("a", "b")


class Measured:
    """What one process of repeated runs showed the planner."""

    def __init__(self, walls, seconds, whole):
        self.walls = walls      # {test: [wall ms of each of its runs that ended]}
        self.seconds = seconds  # the process's own time, from its start to its end
        self.whole = whole      # it ran to its end: neither cut by the deadline nor stopped


class Rates:
    """How long one condition takes for its tests, from its runs so far: the factor on
    each test's time in the test command's run, and a process's time beside its tests'.

    Until the runs here add up to `least_seconds` of the suite's time, the first
    factor and start time hold; then the factor is the runs' time here over their time
    in the test command's run, times `safety`, and a process's start is the longest
    measured (its time beyond the runs it reports)."""

    def __init__(self, first_factor, first_startup, safety, least_seconds=1.0):
        self.first_factor, self.first_startup = first_factor, first_startup
        self.safety, self.least_seconds = safety, least_seconds
        self.here = 0.0     # seconds the runs took here
        self.suite = 0.0    # the same runs' seconds in the test command's run
        self.starts = []    # each whole process's time beyond its runs'

    def add(self, measured, suite_seconds):
        took = 0.0
        for test, walls in measured.walls.items():
            for wall in walls:
                took += wall / 1000.0
                self.suite += suite_seconds(test)
        self.here += took
        if measured.whole:
            self.starts.append(max(measured.seconds - took, 0.0))

    def timed(self):
        return self.suite >= self.least_seconds

    def factor(self):
        if not self.timed():
            return self.first_factor
        return self.safety * self.here / self.suite

    def startup(self):
        return max(self.starts) if self.starts else self.first_startup


class Spent:
    def __init__(self):
        self.first = None     # the plan before any run here
        self.repeated = []    # tests that ran every run in both conditions, in their order
        self.left_out = []    # (test, why) of every other candidate
        self.batches = 0


def factors(rates):
    """{condition: factor}: a condition not timed yet is taken to be at least as slow as
    one that is (the busy one is seldom the faster)."""
    timed = [r.factor() for r in rates.values() if r.timed()]
    return {label: r.factor() if r.timed() else max([r.factor()] + timed) for label, r in rates.items()}


def plan_both(candidates, times, settings, rates, seconds):
    """The plan for both conditions at their factors so far: a test costs its runs in
    each, a batch one process in each."""
    return plan(candidates, times, seconds, settings.repeat, sum(factors(rates).values()),
                sum(r.startup() for r in rates.values()), settings.unknown_ms, 2 * settings.batch_seconds)


def first_rates(settings):
    return {label: Rates(settings.safety, settings.startup, settings.measured_safety) for label in CONDITIONS}


def spend(candidates, times, settings, clock, deadline, run, tell=lambda text: None):
    """Spends the time up to `deadline` on the candidates, in their order: plans every
    one whose runs fit the time left at the factors measured so far, runs the plan's
    first batch in each condition, and plans again, until nothing left fits. A process
    whose estimate would pass the deadline is not started.

    `clock()` gives the time on the deadline's scale (seconds); `run(label, tests,
    estimate)` runs the tests `settings.repeat` times in one process of that condition
    and returns its Measured. Returns what was Spent."""
    rates = first_rates(settings)

    def suite_seconds(test):
        ms = times.get(test)
        return (settings.unknown_ms if ms is None else max(ms, 1)) / 1000.0

    spent = Spent()
    pending = list(candidates)
    whole_time = deadline - clock()
    while pending:
        the_plan = plan_both(pending, times, settings, rates, deadline - clock())
        if spent.first is None:
            spent.first = the_plan
        if not the_plan.chosen:
            break
        costs = {name: cost for name, _, _, cost in the_plan.chosen}
        group = batches([c[0] for c in the_plan.chosen], costs, 2 * settings.batch_seconds)[0]
        taken = set(group)
        pending = [c for c in pending if c[0] not in taken]
        spent.batches += 1
        whole = list(group)
        took = []
        for label in CONDITIONS:
            estimate = rates[label].startup() + factors(rates)[label] * settings.repeat * sum(map(suite_seconds, group))
            if clock() + estimate > deadline:
                spent.left_out += [(t, "condition %s: its process would pass the step's time (%.0f s estimated,"
                                       " %.0f s left)" % (label, estimate, deadline - clock())) for t in whole]
                whole = []
                break
            measured = run(label, group, estimate)
            rates[label].add(measured, suite_seconds)
            took.append("%s %.0f s of %.0f s estimated" % (label, measured.seconds, estimate))
            short = [t for t in whole if len(measured.walls.get(t, ())) < settings.repeat]
            spent.left_out += [(t, "condition %s: %d of its %d runs ended (its process stopped or was cut)"
                                % (label, len(measured.walls.get(t, ())), settings.repeat)) for t in short]
            whole = [t for t in whole if t not in short]
        spent.repeated += whole
        tell("batch %d: %d tests; %s; factors now %s" % (
            spent.batches, len(group), ", ".join(took) or "not run",
            ", ".join("%s %.2f" % item for item in sorted(factors(rates).items()))))
    # What the last plan could not take, at the factors measured by then.
    left = max(deadline - clock(), 0.0)
    last = factors(rates)
    for name, _, _ in pending:
        cost = sum(rates[label].startup() + last[label] * settings.repeat * suite_seconds(name) for label in CONDITIONS)
        if cost > whole_time:
            why = "its runs alone (%.0f s estimated) would take longer than the step's %.0f s" % (cost, whole_time)
        else:
            why = "no time left for its runs (%.0f s estimated, %.0f s left)" % (cost, left)
        spent.left_out.append((name, why))
    return spent


# ---------------------------------------------------------------------------------------
# Running

def load_shards_module():
    found = importlib.util.spec_from_file_location("test_shards", os.path.join(ROOT, "scripts", "test-shards.py"))
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


class RunResult:
    def __init__(self):
        self.runs = {}         # test -> [(run number, status, wall ms, processor ms)]
        self.failures = []     # (test, run, wall ms, processor ms, text lines)
        self.stopped = []      # (test or None, run, reason, excerpt lines): they fail the step
        self.cut = []          # (test or None, run, how long it ran): stopped by the deadline, not hung
        self.seeds = []


def run_batch(binary, tests, repeat, first_run, cpus, deadline, hang_seconds, log_path, display_factory,
              result, load_cores=None):
    """Runs the tests `repeat` times, shuffled, pinned to `cpus`; stops at the deadline
    (a time.monotonic() value). Returns False when the deadline stopped it."""
    command = ["taskset", "-c", ",".join(str(c) for c in cpus), binary, "--gtest_color=no",
               "--gtest_filter=" + ":".join(tests), "--gtest_shuffle", "--gtest_repeat=%d" % repeat]
    env = dict(os.environ)
    for key in ("GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_FILTER"):
        env.pop(key, None)

    def go(env):
        lines = []
        state = {"current": None, "since": time.monotonic(), "run": first_run}
        with open(log_path, "w") as log:
            proc = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

            def read():
                buffer = []
                for raw in proc.stdout:
                    line = raw.decode("utf-8", "replace").rstrip("\n")
                    log.write(line + "\n")
                    lines.append(line)
                    m = ITERATION.match(line)
                    if m:
                        state["run"] = first_run + int(m.group(1)) - 1
                        continue
                    m = SEED.match(line)
                    if m:
                        result.seeds.append(int(m.group(1)))
                    m = RUN.match(line)
                    if m:
                        state["current"], state["since"], buffer = m.group(1), time.monotonic(), [line]
                        continue
                    if state["current"] is not None:
                        buffer.append(line)
                    m = DONE.match(line)
                    if m and m.group(2) == state["current"]:
                        wall = int(m.group(3))
                        processor = int(m.group(4)) if m.group(4) is not None else None
                        result.runs.setdefault(m.group(2), []).append((state["run"], m.group(1), wall, processor))
                        if m.group(1) == "FAILED":
                            result.failures.append((m.group(2), state["run"], wall, processor, buffer))
                        state["current"], buffer = None, []

            reader = threading.Thread(target=read, daemon=True)
            reader.start()
            reason = None
            while proc.poll() is None:
                now = time.monotonic()
                if state["current"] is not None and now - state["since"] > hang_seconds:
                    reason = "hung: one run went on for over %d s" % hang_seconds
                elif now > deadline:
                    reason = "deadline"
                if reason:
                    proc.kill()
                    break
                time.sleep(0.2)
            rc = proc.wait()
            reader.join(timeout=10)
        if reason:
            test = state["current"]
            took = time.monotonic() - state["since"]
            if reason == "deadline" and (test is None or took < hang_seconds / 5.0):
                # Cut by the deadline, not hung: a run that went on this briefly says
                # nothing of the test.
                result.cut.append((test, state["run"], took))
            elif reason == "deadline":
                result.stopped.append((test, state["run"], "hung past the step's deadline (in its run for"
                                       " %.0f s)" % took, lines[-60:]))
            else:
                result.stopped.append((test, state["run"], "%s (in it for %.0f s)" % (reason, took), lines[-60:]))
            return False
        if rc != 0:
            current = state["current"]
            failed_here = any(m and m.group(1) == "FAILED" for m in (DONE.match(l) for l in lines))
            if current is not None:
                result.stopped.append((current, state["run"], "ended the process (status %d)" % rc,
                                       excerpt(lines)))
            elif not failed_here:
                result.stopped.append((None, state["run"], "exit status %d after the last test" % rc,
                                       excerpt(lines)))
        return True

    if display_factory is not None:
        try:
            display = display_factory().__enter__()
        except (RuntimeError, OSError) as e:
            say("   no virtual display of its own (%s): the process runs on the display it has" % e)
            return go(env)
        try:
            return go(dict(env, DISPLAY=display.name))
        finally:
            display.__exit__(None, None, None)
    return go(env)


def excerpt(lines, limit=80):
    start = re.compile(r"^(==\d+==ERROR|.*: runtime error: |==\d+==WARNING|Direct leak|"
                       r"terminate called|.*Assertion .* failed|.*Segmentation fault)")
    for i, line in enumerate(lines):
        if start.match(line):
            return lines[i:i + limit]
    return lines[-limit:]


class BusyWorkers:
    """Busy loops pinned to the given cores, as other work of a full machine."""

    def __init__(self, cores):
        self.cores = cores
        self.procs = []

    def __enter__(self):
        code = "import os\nos.sched_setaffinity(0, {%s})\nwhile True:\n    pass\n" % ", ".join(map(str, self.cores))
        for _ in self.cores:
            self.procs.append(subprocess.Popen([sys.executable, "-c", code]))
        return self

    def __exit__(self, *exc):
        for proc in self.procs:
            proc.kill()
        for proc in self.procs:
            proc.wait()


class ConditionRunner:
    """Runs one process of tests in one condition for the planner and keeps every
    condition's results: (a) pinned to one core with nothing else of ours on it, (b) on
    two cores beside two busy workers pinned there too. No process runs past the step's
    deadline."""

    def __init__(self, binary, args, logs, display_factory, deadline):
        cpus = sorted(os.sched_getaffinity(0))
        self.binary, self.args, self.logs = binary, args, logs
        self.display_factory, self.deadline = display_factory, deadline
        self.cores = {"a": [cpus[-1]], "b": cpus[-2:] if len(cpus) >= 2 else cpus}
        self.results = {"a": RunResult(), "b": RunResult()}
        self.processes = {"a": 0, "b": 0}
        self.seconds = {"a": 0.0, "b": 0.0}

    def describe(self, label):
        cores = self.cores[label]
        return "cores %s, %s" % (",".join(map(str, cores)), "beside %d busy workers" % len(cores) if label == "b"
                                 else "nothing else of ours")

    def __call__(self, label, tests, estimate):
        part = RunResult()
        log_path = os.path.join(self.logs, "%s-%d.log" % (label, self.processes[label]))
        self.processes[label] += 1
        start = time.monotonic()
        workers = BusyWorkers(self.cores[label]) if label == "b" else contextlib.nullcontext()
        with workers:
            finished = run_batch(self.binary, tests, self.args.repeat, 1, self.cores[label], self.deadline,
                                 self.args.hang_seconds, log_path, self.display_factory, part)
        seconds = time.monotonic() - start
        self.seconds[label] += seconds
        into = self.results[label]
        for test, runs in part.runs.items():
            into.runs.setdefault(test, []).extend(runs)
        into.failures += part.failures
        into.stopped += part.stopped
        into.cut += part.cut
        # A process's first seed, with the repeats, gives its every order again.
        into.seeds += part.seeds[:1]
        walls = {test: [run[2] for run in runs] for test, runs in part.runs.items()}
        return Measured(walls, seconds, finished and not part.stopped)


def report(label, result):
    """Prints the failures of one condition; True when there were none."""
    for test, run, wall, processor, text in result.failures:
        say("\n---- FAILED in condition %s: %s, run %d, wall %d ms, processor %s" % (
            label, test, run, wall, "?" if processor is None else "%d ms" % processor))
        say("\n".join(text))
    for test, run, reason, lines in result.stopped:
        say("\n---- STOPPED in condition %s: %s, run %d: %s" % (label, test or "the process", run, reason))
        say("\n".join(lines))
    for test, run, took in result.cut:
        say("   the step's deadline cut %s (run %d, %.0f s into it; not counted as hung)"
            % (test or "a process between its tests", run, took))
    if result.seeds:
        say("   shuffle seeds: %s" % ", ".join(map(str, result.seeds)))
    return not result.failures and not result.stopped


# ---------------------------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("binary", nargs="?")
    parser.add_argument("--base", default=None, help="the commit to compare with (default: .ci/landed)")
    parser.add_argument("--budget", type=float, default=600.0, help="seconds for the whole step")
    parser.add_argument("--repeat", type=int, default=10)
    parser.add_argument("--safety", type=float, default=3.0,
                        help="times a test's time in the test command's run, for its time here, until runs here"
                             " are timed")
    parser.add_argument("--measured-safety", type=float, default=1.5,
                        help="times the factor measured here, for the runs still to come")
    parser.add_argument("--startup", type=float, default=5.0,
                        help="seconds to start one test process, until one is timed")
    parser.add_argument("--unknown-ms", type=float, default=3000.0,
                        help="a run's time for a test the test command's logs do not hold")
    parser.add_argument("--batch-seconds", type=float, default=60.0,
                        help="estimated seconds of work per test process")
    parser.add_argument("--hang-seconds", type=float, default=150.0,
                        help="a single run longer than this hangs")
    parser.add_argument("--logs", default=None, help="folder for the step's logs (default <build>/test-repeat-logs)")
    parser.add_argument("--shard-logs", default=None, help="the test command's shard logs (default <build>/test-logs)")
    parser.add_argument("--plan-only", action="store_true", help="print the plan and run nothing")
    parser.add_argument("--self-test", action="store_true", help="run the step's own tests")
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    if not args.binary:
        parser.error("the test binary is needed")

    started = time.monotonic()
    count = {}
    try:
        return step(args, started, count)
    finally:
        took = "%.0f s in all (budget %.0f s)" % (time.monotonic() - started, args.budget)
        if "candidates" in count:
            say("\ntest-repeat: %d of %d candidates repeated (%d runs in each condition); %s"
                % (count["repeated"], count["candidates"], args.repeat, took))
        else:
            say("\ntest-repeat: %s" % took)


# Seconds of the budget kept for the step's own end: a process cut at the deadline,
# its reader and its display stopped, the closing lines.
END_MARGIN = 25.0


def step(args, started, count):
    binary = os.path.abspath(args.binary)
    base, source = find_base(args.base)
    if base is None:
        say("test-repeat: %s: nothing to compare with; no test repeated" % source)
        return 0
    try:
        base_commit = git("rev-parse", "--verify", "--quiet", base + "^{commit}").strip()
        changed, binary_files = changed_files(base_commit)
    except (subprocess.CalledProcessError, FileNotFoundError) as e:
        say("test-repeat: the base %s (%s) is not in this clone or git failed (%s); no test repeated"
            % (base, source, e))
        return 0
    touched_tests = sorted(p for p in changed if p.startswith("tests/"))
    say("test-repeat: against %s (%s): %d changed files, %d under tests/%s"
        % (base_commit[:12], source, len(changed), len(touched_tests),
           "" if not binary_files else " (%d binary or new)" % len(binary_files)))
    if not touched_tests:
        say("no test file changed; no test repeated")
        return 0

    known = sorted(changed)
    tests = [(name, relative(path, known), line) for name, path, line in list_tests(binary)]
    candidates, excluded = select_candidates(tests, changed, binary_files)
    count.update(candidates=len(candidates), repeated=0)
    build = os.path.dirname(binary)
    times = shard_times(args.shard_logs or os.path.join(build, "test-logs"))
    say("%d tests of the change (%d by their own lines, %d of their files, %d through helpers); "
        "times of %d tests from the test command's logs"
        % (len(candidates), sum(1 for c in candidates if c[1] == 1), sum(1 for c in candidates if c[1] == 2),
           sum(1 for c in candidates if c[1] == 3), len(times)))

    # Listing and planning took their time; no process runs past the deadline.
    deadline = started + args.budget - END_MARGIN
    first = plan_both(candidates, times, args, first_rates(args), deadline - time.monotonic())
    say("plan before any run here: %d tests at %g times their time in the test command's run in each condition,"
        " %.0f s estimated of %.0f s left; planned again after every batch, at the factors its runs show"
        % (len(first.chosen), args.safety, first.estimate, deadline - time.monotonic()))
    left_out_file = os.path.join(build, "test-repeat-left-out.txt")
    with open(left_out_file, "w"):
        pass
    if args.plan_only or not first.chosen:
        for name, priority, why, cost in first.chosen:
            say("  take  %-90s %6.1f s  (%s)" % (name, cost, why))
        print_left_out("left out", excluded + first.left_out, left_out_file)
        return 0

    logs = args.logs or os.path.join(build, "test-repeat-logs")
    os.makedirs(logs, exist_ok=True)
    for name in os.listdir(logs):
        if name.endswith(".log"):
            os.remove(os.path.join(logs, name))
    shards = load_shards_module()
    display_factory = shards.VirtualDisplay if shutil_which("Xvfb") else None
    runner = ConditionRunner(binary, args, logs, display_factory, deadline)
    say("conditions: a on %s; b on %s" % (runner.describe("a"), runner.describe("b")))
    spent = spend(candidates, times, args, time.monotonic, deadline, runner, tell=lambda text: say("  " + text))
    count["repeated"] = len(spent.repeated)

    ok = True
    for label in CONDITIONS:
        result = runner.results[label]
        say("\n== condition %s (%s): %d runs in %d processes, %.0f s"
            % (label, runner.describe(label), sum(len(r) for r in result.runs.values()), runner.processes[label],
               runner.seconds[label]))
        ok = report(label, result) and ok
    print_left_out("left out", excluded + spent.left_out, left_out_file)
    if not ok:
        say("\ntest-repeat: FAILED (logs in %s)" % logs)
        return 1
    say("\ntest-repeat: every run passed")
    return 0


def shutil_which(name):
    import shutil
    return shutil.which(name)


def print_left_out(title, items, path, shown=5):
    """Names every test left out in the file at path; the output, the first few."""
    if not items:
        return
    with open(path, "a") as out:
        out.write("%s (%d):\n" % (title, len(items)))
        for name, why in items:
            out.write("  leave %s: %s\n" % (name, why))
    say("%s (%d; all named in %s):" % (title, len(items), path))
    for name, why in items[:shown]:
        say("  leave %s: %s" % (name, why))
    if len(items) > shown:
        say("  ... and %d more" % (len(items) - shown))


# ---------------------------------------------------------------------------------------
# The step's own tests

def self_test():
    import types
    import unittest

    class DiffTest(unittest.TestCase):
        def test_hunks_binary_files_deletions_and_cuts(self):
            text = "\n".join([
                "diff --git a/tests/a/ATest.cpp b/tests/a/ATest.cpp",
                "--- a/tests/a/ATest.cpp",
                "+++ b/tests/a/ATest.cpp",
                "@@ -10,2 +10,3 @@ TEST (A, One)",
                "@@ -40 +41 @@",
                "@@ -60,4 +61,0 @@",
                "diff --git a/tests/data/pic.png b/tests/data/pic.png",
                "Binary files a/tests/data/pic.png and b/tests/data/pic.png differ",
                "diff --git a/tests/old/GoneTest.cpp b/tests/old/GoneTest.cpp",
                "--- a/tests/old/GoneTest.cpp",
                "+++ /dev/null",
                "@@ -1,30 +0,0 @@",
                "diff --git a/tests/data/gone.bin b/tests/data/gone.bin",
                "Binary files a/tests/data/gone.bin and /dev/null differ",
                "diff --git a/tests/b/NewTest.cpp b/tests/b/NewTest.cpp",
                "--- /dev/null",
                "+++ b/tests/b/NewTest.cpp",
                "@@ -0,0 +1,5 @@",
            ])
            changed, binary = parse_diff(text)
            self.assertEqual(changed["tests/a/ATest.cpp"], {10, 11, 12, 41, 61, 62})
            self.assertEqual(binary, {"tests/data/pic.png"})
            self.assertNotIn("tests/old/GoneTest.cpp", changed)
            self.assertNotIn("tests/data/gone.bin", changed)
            self.assertEqual(changed["tests/b/NewTest.cpp"], {1, 2, 3, 4, 5})

    class SelectionTest(unittest.TestCase):
        tests = [
            ("A.First", "tests/a/ATest.cpp", 10),
            ("A.Second", "tests/a/ATest.cpp", 30),
            ("Inst/P.Case/0", "tests/a/ATest.cpp", 50),
            ("Inst/P.Case/1", "tests/a/ATest.cpp", 50),
            ("A.Last", "tests/a/ATest.cpp", 80),
            ("B.Other", "tests/b/BTest.cpp", 5),
            ("ConsoleNoGateway.Link", "tests/a/ATest.cpp", 70),
        ]

        def test_a_test_whose_lines_changed_comes_before_its_neighbours(self):
            # Line 55 lies in the parameterised test: both its instances; line 3 lies
            # before every test (a helper of the file): the others of the file follow.
            candidates, excluded = select_candidates(self.tests, {"tests/a/ATest.cpp": {3, 55}}, set())
            first = [n for n, p, _ in candidates if p == 1]
            second = [n for n, p, _ in candidates if p == 2]
            self.assertEqual(first, ["Inst/P.Case/0", "Inst/P.Case/1"])
            self.assertEqual(second, ["A.First", "A.Second", "A.Last"])
            self.assertEqual([n for n, _ in excluded], ["ConsoleNoGateway.Link"])
            self.assertNotIn("B.Other", [n for n, _, _ in candidates])

        def test_the_last_test_runs_to_the_end_of_its_file_and_a_binary_file_takes_all(self):
            candidates, _ = select_candidates(self.tests, {"tests/a/ATest.cpp": {500}}, set())
            self.assertIn(("A.Last", 1), [(n, p) for n, p, _ in candidates])
            candidates, _ = select_candidates(self.tests, {"tests/b/BTest.cpp": set()}, {"tests/b/BTest.cpp"})
            self.assertEqual([(n, p) for n, p, _ in candidates], [("B.Other", 1)])

    class PlanTest(unittest.TestCase):
        def test_the_plan_takes_in_order_what_fits_and_names_the_rest(self):
            candidates = [("Slow.Body", 1, ""), ("Huge.Body", 1, ""), ("Quick.File", 2, ""),
                          ("Mid.File", 2, ""), ("New.Helper", 3, "")]
            times = {"Slow.Body": 2000, "Huge.Body": 100000, "Quick.File": 100, "Mid.File": 1500}
            p = plan(candidates, times, limit=100.0, repeat=10, safety=3.0, startup=5.0, unknown_ms=3000.0,
                     batch_seconds=60.0)
            # Slow 60 s + start 5 s; Huge alone is 3000 s; Quick 3 s in a second process
            # (5 s more: the first holds 60 s); Mid 45 s does not fit what is left; the
            # unknown one (90 s) does not either.
            self.assertEqual([c[0] for c in p.chosen], ["Slow.Body", "Quick.File"])
            self.assertAlmostEqual(p.estimate, 73.0)
            reasons = dict(p.left_out)
            self.assertIn("alone", reasons["Huge.Body"])
            self.assertIn("no time left", reasons["Mid.File"])
            self.assertIn("no time left", reasons["New.Helper"])

        def test_batches_stay_under_their_size(self):
            per = {"A": 30.0, "B": 40.0, "C": 10.0, "D": 70.0}
            self.assertEqual(batches(["A", "B", "C", "D"], per, 60.0), [["A"], ["B", "C"], ["D"]])

    class PlannerTest(unittest.TestCase):
        """The planner over a timing fixture with a clock of the test's own: each
        simulated process takes a second to start and each run `speed` times the
        test's time in the test command's run (twice that in condition b), and is cut
        at the deadline as the real runner cuts it."""

        budget = 600.0
        settings = types.SimpleNamespace(repeat=10, safety=3.0, measured_safety=1.5, startup=5.0,
                                         unknown_ms=3000.0, batch_seconds=60.0)

        def fixture(self):
            """150 candidates of mixed times (one without a time), behind one too long
            for any plan."""
            sizes = [40, 300, 1200, 5, 2500, 150, 700, 9000]
            candidates = [("Huge.Body", 1, "")] + [("T.N%03d" % i, 2, "") for i in range(150)]
            times = {"Huge.Body": 200000}
            times.update({"T.N%03d" % i: sizes[i % len(sizes)] for i in range(150) if i != 7})
            return candidates, times

        def spend_at(self, speeds):
            """Spends the budget with the runs of batch i at speeds[i] (the last speed
            for every later batch); returns what was spent, the end's time, and every
            process as (its start, its estimate)."""
            candidates, times = self.fixture()
            deadline = self.budget - END_MARGIN
            now, started, batch = [0.0], [], [0]

            def run(label, tests, estimate):
                factor = speeds[min(batch[0], len(speeds) - 1)] * (2 if label == "b" else 1)
                batch[0] += label == "b"
                begin = now[0]
                started.append((begin, estimate))
                t, walls = begin + 1.0, {}
                for _ in range(self.settings.repeat):
                    for test in tests:
                        took = times.get(test, self.settings.unknown_ms) * factor
                        if t + took / 1000.0 > deadline:
                            now[0] = deadline
                            return Measured(walls, deadline - begin, False)
                        t += took / 1000.0
                        walls.setdefault(test, []).append(took)
                now[0] = t
                return Measured(walls, t - begin, True)

            spent = spend(candidates, times, self.settings, lambda: now[0], deadline, run)
            return spent, now[0], started

        def test_faster_runs_widen_the_plan_slower_ones_narrow_it_and_none_passes_the_budget(self):
            candidates, times = self.fixture()
            names = [c[0] for c in candidates]

            def suite_seconds(tests):
                return sum(times.get(t, self.settings.unknown_ms) for t in tests) / 1000.0

            # speeds of the batches, what the runs' width is against the first plan's
            # (the suite's seconds of the tests it takes), whether the budget is spent
            cases = [
                ("a fifth of the suite's time", [0.2], "wider", True),
                ("as long as in the suite", [1.0], "wider", True),
                ("three times the suite's", [3.0], "narrower", True),
                ("fast first, three times slower after", [0.2, 0.6], "wider", True),
                ("too slow for a batch to end", [50.0], "nothing", True),
            ]
            widths = {}
            for what, speeds, width, spends in cases:
                with self.subTest(what):
                    spent, end, started = self.spend_at(speeds)
                    first = suite_seconds(c[0] for c in spent.first.chosen)
                    here = suite_seconds(spent.repeated)
                    widths[what] = here
                    if width == "wider":
                        self.assertGreater(here, first)
                        self.assertGreater(len(spent.repeated), len(spent.first.chosen))
                    elif width == "narrower":
                        self.assertLess(here, first)
                    else:
                        self.assertEqual(spent.repeated, [])
                    # Never past the budget, and no process started that would pass it.
                    self.assertLessEqual(end, self.budget - END_MARGIN)
                    for begin, estimate in started:
                        self.assertLessEqual(begin + estimate, self.budget - END_MARGIN)
                    if spends:
                        self.assertGreater(end, 0.95 * (self.budget - END_MARGIN))
                    # The first batch is the first candidates that fit; every other
                    # candidate is named once, the one too long for any plan with that
                    # reason.
                    if width != "nothing":
                        self.assertEqual(spent.repeated[:3], names[1:4])
                    left = [n for n, _ in spent.left_out]
                    self.assertEqual(sorted(left + spent.repeated), sorted(names))
                    if width != "nothing":
                        self.assertIn("longer than the step's", dict(spent.left_out)["Huge.Body"])
            # Slower later runs narrow what the fast first ones planned.
            self.assertLess(widths["fast first, three times slower after"], widths["a fifth of the suite's time"])

    class TimesTest(unittest.TestCase):
        def test_shard_logs_give_each_tests_longest_time(self):
            with tempfile.TemporaryDirectory() as folder:
                with open(os.path.join(folder, "shard-0.log"), "w") as f:
                    f.write("[       OK ] A.First (120 ms) [processor 80 ms]\n"
                            "[  FAILED  ] Inst/P.Case/1, where GetParam() = (1 ms) (70 ms)\n")
                with open(os.path.join(folder, "shard-0.1.log"), "w") as f:
                    f.write("[       OK ] A.First (300 ms)\n")
                with open(os.path.join(folder, "other.txt"), "w") as f:
                    f.write("[       OK ] B.Other (9 ms)\n")
                self.assertEqual(shard_times(folder), {"A.First": 300, "Inst/P.Case/1": 70})

    class RunnerTest(unittest.TestCase):
        """A stand-in for the test binary (a script printing what GoogleTest prints) run
        through the step's runner: a failure in a later run, a hang, and a run the
        condition's deadline cuts."""

        def run_fake(self, body, deadline_in, hang_seconds):
            with tempfile.TemporaryDirectory() as folder:
                fake = os.path.join(folder, "fake_tests")
                with open(fake, "w") as f:
                    f.write("#!%s\nimport sys, time\nsys.stdout.reconfigure(line_buffering=True)\n%s\n"
                            % (sys.executable, body))
                os.chmod(fake, 0o755)
                result = RunResult()
                finished = run_batch(fake, ["A.One"], 2, 1, [sorted(os.sched_getaffinity(0))[0]],
                                     time.monotonic() + deadline_in, hang_seconds,
                                     os.path.join(folder, "log"), None, result)
                return finished, result

        def test_the_runner_reports_each_run_and_tells_a_hang_from_a_cut(self):
            failing = ("print(\"[ RUN      ] A.One\")\nprint(\"[       OK ] A.One (3 ms) [processor 2 ms]\")\n"
                       "print(\"Repeating all tests (iteration 2) . . .\")\nprint(\"[ RUN      ] A.One\")\n"
                       "print(\"x.cpp:9: Failure\")\nprint(\"[  FAILED  ] A.One (7 ms) [processor 5 ms]\")\n"
                       "sys.exit(1)")
            finished, result = self.run_fake(failing, 60, 60)
            self.assertTrue(finished)
            self.assertEqual([(t, run, wall, cpu) for t, run, wall, cpu, _ in result.failures], [("A.One", 2, 7, 5)])
            self.assertIn("x.cpp:9: Failure", result.failures[0][4])
            self.assertEqual(result.stopped, [])

            hanging = "print(\"[ RUN      ] A.One\")\ntime.sleep(30)"
            finished, result = self.run_fake(hanging, 60, 1)
            self.assertFalse(finished)
            self.assertEqual([(t, run) for t, run, _, _ in result.stopped], [("A.One", 1)])
            self.assertIn("hung", result.stopped[0][2])

            # Cut two seconds in (in its run, or before it began on a slow machine).
            finished, result = self.run_fake(hanging, 2, 100)
            self.assertFalse(finished)
            self.assertEqual(result.stopped, [])
            self.assertEqual(len(result.cut), 1)
            self.assertIn(result.cut[0][0], ("A.One", None))

    suite = unittest.TestSuite()
    for case in (DiffTest, SelectionTest, PlanTest, PlannerTest, TimesTest, RunnerTest):
        suite.addTests(unittest.defaultTestLoader.loadTestsFromTestCase(case))
    return 0 if unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
