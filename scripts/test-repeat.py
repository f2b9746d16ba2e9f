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
left out. Each test's time comes from the test command's own run just before (the
shard logs, `<build>/test-logs/`), times the repeats, times a safety factor, plus the
start of the processes; each condition plans at most half its share of the budget
(default 600 s in all), taking tests in that order while their estimate still fits.
Every test left out is named, with the reason, in a file beside the binary
(test-repeat-left-out.txt); the output names the first few and the count, so that the
run's closing lines stay the test command's.

Each condition first runs its tests once and measures them there, then runs them the
rest of the times where the measured time still fits half of what is left. The share
of a condition is a hard limit: a test still running when it passes is named and fails
the step, as does every failure, crash or sanitizer report, printed with the test, its
run, and its wall and processor time. The step prints its own time at the end.

No base found (no `.ci/landed`, a commit the clone does not hold, no git) runs nothing
and says why; so does a change that touches no test.
"""

import argparse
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
                result.stopped.append((test, state["run"], "hung past the condition's deadline (in its run for"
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


def run_condition(label, binary, chosen, times_ms, cpus, busy, share, args, logs, display_factory):
    """Runs one condition: every test once, then the rest of its runs where the time
    measured here fits. Returns (result, [(test, why) left out after the first run])."""
    start = time.monotonic()
    deadline = start + share
    result = RunResult()
    left_after_first = []
    say("\n== condition %s: cores %s%s; share %.0f s" % (
        label, ",".join(map(str, cpus)), ", beside %d busy workers" % len(cpus) if busy else ", nothing else of ours",
        share))
    workers = BusyWorkers(cpus) if busy else None
    if workers:
        workers.__enter__()
    try:
        # Run 1 of every test, measured in this condition.
        per_test = {t: max(times_ms.get(t, args.unknown_ms), 1) / 1000.0 * args.safety for t in chosen}
        for i, group in enumerate(batches(chosen, per_test, args.batch_seconds)):
            if time.monotonic() > deadline:
                for t in group:
                    left_after_first.append((t, "the condition's time ran out before its first run"))
                continue
            run_batch(binary, group, 1, 1, cpus, deadline, args.hang_seconds,
                      os.path.join(logs, "%s-first-%d.log" % (label, i)), display_factory, result)
        first_done = time.monotonic() - start
        say("   run 1 of %d tests: %.0f s" % (len(chosen), first_done))
        if result.stopped:
            for t in chosen:
                left_after_first.append((t, "a run of this condition stopped its process (above)"))
        elif args.repeat > 1:
            # The other runs, where the time measured here fits half of what is left.
            room = (deadline - time.monotonic()) / 2.0
            used = args.startup
            rest = []
            measured = {}
            for t in chosen:
                runs = result.runs.get(t)
                if not runs:
                    left_after_first.append((t, "its first run did not end"))
                    continue
                seconds = max(r[2] for r in runs) / 1000.0 * args.measured_safety + 0.05
                cost = seconds * (args.repeat - 1)
                if any(r[1] == "FAILED" for r in runs):
                    left_after_first.append((t, "it failed its first run"))
                    continue
                if used + cost > room:
                    left_after_first.append((t, "its first run here took %.1f s: its %d further runs"
                                                " (%.0f s estimated) do not fit the %.0f s left in the plan"
                                                % (seconds / args.measured_safety, args.repeat - 1, cost,
                                                   room - used)))
                    continue
                used += cost
                measured[t] = cost
                rest.append(t)
            for i, group in enumerate(batches(rest, measured, args.batch_seconds)):
                if time.monotonic() > deadline:
                    for t in group:
                        left_after_first.append((t, "the condition's time ran out before it"))
                    continue
                run_batch(binary, group, args.repeat - 1, 2, cpus, deadline, args.hang_seconds,
                          os.path.join(logs, "%s-rest-%d.log" % (label, i)), display_factory, result)
    finally:
        if workers:
            workers.__exit__(None, None, None)
    runs = sum(len(r) for r in result.runs.values())
    say("   %d runs in %.0f s (share %.0f s)" % (runs, time.monotonic() - start, share))
    return result, left_after_first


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
        say("   the condition's deadline cut %s (run %d, %.0f s into it; not counted as hung)"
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
                        help="times a test's time in the test command's run, for its time here")
    parser.add_argument("--measured-safety", type=float, default=1.5,
                        help="times a test's first run here, for its further runs")
    parser.add_argument("--startup", type=float, default=5.0, help="seconds to start one test process")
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
    try:
        return step(args, started)
    finally:
        say("\ntest-repeat: %.0f s in all (budget %.0f s)" % (time.monotonic() - started, args.budget))


def step(args, started):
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
    build = os.path.dirname(binary)
    times = shard_times(args.shard_logs or os.path.join(build, "test-logs"))
    say("%d tests of the change (%d by their own lines, %d of their files, %d through helpers); "
        "times of %d tests from the test command's logs"
        % (len(candidates), sum(1 for c in candidates if c[1] == 1), sum(1 for c in candidates if c[1] == 2),
           sum(1 for c in candidates if c[1] == 3), len(times)))

    # Listing and planning took their time; the rest is the two conditions' shares.
    margin = 15.0
    left = args.budget - (time.monotonic() - started) - margin
    share = left / 2.0
    the_plan = plan(candidates, times, share / 2.0, args.repeat, args.safety, args.startup, args.unknown_ms,
                    args.batch_seconds)
    say("plan per condition: %d tests, %.0f s estimated of %.0f s planned (share %.0f s)"
        % (len(the_plan.chosen), the_plan.estimate, share / 2.0, share))
    for name, priority, why, cost in the_plan.chosen:
        say("  take  %-90s %6.1f s  (%s)" % (name, cost, why))
    left_out_file = os.path.join(build, "test-repeat-left-out.txt")
    with open(left_out_file, "w"):
        pass
    print_left_out("left out", excluded + the_plan.left_out, left_out_file)
    if args.plan_only or not the_plan.chosen:
        return 0

    logs = args.logs or os.path.join(build, "test-repeat-logs")
    os.makedirs(logs, exist_ok=True)
    for name in os.listdir(logs):
        if name.endswith(".log"):
            os.remove(os.path.join(logs, name))
    shards = load_shards_module()
    display_factory = shards.VirtualDisplay if shutil_which("Xvfb") else None
    cpus = sorted(os.sched_getaffinity(0))
    one = [cpus[-1]]
    two = cpus[-2:] if len(cpus) >= 2 else cpus

    chosen = [c[0] for c in the_plan.chosen]
    ok = True
    for label, cores, busy in (("a", one, False), ("b", two, True)):
        remaining = args.budget - (time.monotonic() - started) - margin
        condition_share = remaining if label == "b" else min(share, remaining / 2.0)
        result, later = run_condition(label, binary, chosen, times, cores, busy, condition_share, args, logs,
                                      display_factory)
        ok = report(label, result) and ok
        print_left_out("condition %s: not repeated" % label, later, left_out_file)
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
    for case in (DiffTest, SelectionTest, PlanTest, TimesTest, RunnerTest):
        suite.addTests(unittest.defaultTestLoader.loadTestsFromTestCase(case))
    return 0 if unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
