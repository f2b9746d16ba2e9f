#!/usr/bin/env python3
"""Runs the whole GoogleTest suite in a few processes instead of one per test.

    python3 scripts/test-shards.py BUILD_DIR/pelora_tests [--jobs N] [--timeout S]
                                   [--filter PATTERN] [--logs FOLDER]
                                   [--slowest N] [--slow-limit S] [--load-factor L]
                                   [--own-display]

The tests are split with GoogleTest's own sharding (GTEST_TOTAL_SHARDS and
GTEST_SHARD_INDEX) into a few shards per job, and `--jobs` processes (default: the
number of cores) work through them, so a slow shard does not hold the others up.
Every shard writes its whole output to a log file (`--logs`, default a folder
`test-logs` beside the binary); on the terminal only failures are printed in full.

A test that ends its process (a crash, a sanitizer report, which stops the process
at once, or a shard that runs past `--timeout` seconds) is reported with the end of
its output, and the rest of its shard runs on in a new process, so one fault does
not hide the tests after it. The slowest tests are listed at the end (`--slowest`),
each with its wall time and its processor time (the binary writes the latter after
GoogleTest's own result line: "[       OK ] Suite.Test (5230 ms) [processor 4810 ms]",
its own and its reaped children's).

With `--slow-limit` a test that took longer than that many seconds fails the run when
it waited: when its processor time is under half of its wall time divided by
(`--load-factor` + 1), the share of a core each process gets while that many busy
workers per core run beside it (scripts/test-under-load.sh passes its LOAD_FACTOR;
default 0, an idle machine). A slow test that worked for at least that is listed with
both figures and does not fail the run; nor does one without a processor figure pass.
With `--own-display` every process gets a virtual display of its own (an `Xvfb` the
script starts for it and ends after it): windows of tests running at once in other
processes then cannot take the keyboard focus or the pointer from each other.

The closing count names skipped tests apart from passed ones ("N of M tests passed, K
skipped", and `--summary-file` writes "passed failed skipped"). The exit status is 0
only when every test ran and passed or skipped (and none waited past the limit).
"""

import argparse
import os
import re
import resource
import signal
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

RUN = re.compile(r"^\[ RUN      \] (\S+)")
# A failing parameterised or typed test names its parameter before its time:
# "[  FAILED  ] Inst/Suite.Case/0, where GetParam() = 4 (12 ms)"; the parameter's text
# may hold anything, so the time is the last "(N ms)" of the line.
DONE = re.compile(r"^\[ +(OK|FAILED|SKIPPED) +\] (\S+?)(?:, where (?:TypeParam|GetParam\(\)) = .*)?"
                  r" \((\d+) ms\)(?: \[processor (\d+) ms\])?\s*$")
FINISHED = re.compile(r"^\[==========\] \d+ tests? from \d+ test suites? ran\.")
REPORT_START = re.compile(r"^(==\d+==ERROR|.*: runtime error: |==\d+==WARNING|Direct leak|"
                          r"terminate called|.*Assertion .* failed|.*Segmentation fault)")

print_lock = threading.Lock()


def say(text=""):
    with print_lock:
        print(text, flush=True)


def list_tests(binary, env):
    """The runnable tests in the order GoogleTest runs (and shards) them."""
    out = subprocess.run([binary, "--gtest_list_tests"], env=env, check=True,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True).stdout
    tests, suite = [], None
    for line in out.splitlines():
        if not line.strip():
            continue
        name = line.split("#")[0].rstrip()
        if not line.startswith(" "):
            suite = name.strip()
        elif suite is not None:
            test = name.strip()
            # Disabled tests are neither run nor counted by the sharding.
            if not suite.split("/")[-1].startswith("DISABLED_") and not test.startswith("DISABLED_"):
                tests.append(suite + test)
    return tests


class Outcome:
    def __init__(self):
        self.results = {}        # test -> (status, ms, processor ms or None)
        self.stopped = []        # (test or None, reason, excerpt)
        self.failure_text = {}   # test -> its output lines


def parse_log(lines, outcome):
    """Reads one process's output: results, and the test it was in when it ended."""
    current, buffer, finished = None, [], False
    for line in lines:
        m = RUN.match(line)
        if m:
            current, buffer = m.group(1), [line]
            continue
        if current is not None:
            buffer.append(line)
        m = DONE.match(line)
        if m and m.group(2) == current:
            processor = int(m.group(4)) if m.group(4) is not None else None
            outcome.results[current] = (m.group(1), int(m.group(3)), processor)
            if m.group(1) == "FAILED":
                outcome.failure_text[current] = buffer
            current, buffer = None, []
        elif FINISHED.match(line):
            finished = True
    return current, finished


def judge_slow(results, slow_limit, load_factor):
    """The tests over the limit, split into those that waited (they fail the run) and
    those that worked: a test worked when its processor time is at least half of its
    wall time divided by (load_factor + 1), the share of a core a process gets beside
    load_factor busy workers per core. A test without a processor figure waited."""
    waited, worked = [], []
    for test, (status, ms, processor) in results.items():
        if status == "CRASHED" or ms <= slow_limit * 1000.0:
            continue
        share = ms / (load_factor + 1.0) / 2.0
        (worked if processor is not None and processor >= share else waited).append(test)
    by_time = lambda t: (-results[t][1], t)
    return sorted(waited, key=by_time), sorted(worked, key=by_time)


def seconds(ms):
    return "?" if ms is None else "%.1f s" % (ms / 1000.0)


def excerpt(lines, limit=80):
    """The end of a process's output, from the first sanitizer or crash report on."""
    for i, line in enumerate(lines):
        if REPORT_START.match(line):
            return lines[i:i + limit]
    return lines[-limit:]


OWN_DISPLAY = False


class VirtualDisplay:
    """An Xvfb of one process's own; the server picks a free display number itself
    (-displayfd), so processes started at once never race for one."""

    def __init__(self):
        self.proc = None
        self.name = None

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                                      "-nolisten", "tcp"], pass_fds=(write_end,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip().isdigit():
            self.proc.kill()
            self.proc.wait()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number.strip().decode()
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def run_process(binary, env, timeout, log_path):
    if OWN_DISPLAY:
        with VirtualDisplay() as display:
            return run_process_on(binary, dict(env, DISPLAY=display.name), timeout, log_path)
    return run_process_on(binary, env, timeout, log_path)


def run_process_on(binary, env, timeout, log_path):
    with open(log_path, "w") as log:
        proc = subprocess.Popen([binary, "--gtest_color=no"], env=env, stdout=log,
                                stderr=subprocess.STDOUT)
        try:
            rc = proc.wait(timeout=timeout)
            timed_out = False
        except subprocess.TimeoutExpired:
            proc.kill()
            rc = proc.wait()
            timed_out = True
    with open(log_path, errors="replace") as log:
        lines = log.read().splitlines()
    return rc, timed_out, lines


def run_shard(binary, base_env, tests, index, total, timeout, logs, outcome):
    """Runs one shard; after a test that ends the process, runs the rest of the shard."""
    mine = [t for i, t in enumerate(tests) if i % total == index]
    env = dict(base_env, GTEST_TOTAL_SHARDS=str(total), GTEST_SHARD_INDEX=str(index))
    attempt = 0
    while True:
        log_path = os.path.join(logs, "shard-%d%s.log" % (index, "" if attempt == 0 else ".%d" % attempt))
        rc, timed_out, lines = run_process(binary, env, timeout, log_path)
        part = Outcome()
        current, finished = parse_log(lines, part)
        with print_lock:
            outcome.results.update(part.results)
            outcome.failure_text.update(part.failure_text)
        if rc == 0 and finished and not timed_out:
            return
        if current is None and finished and not timed_out:
            # Every test ran; the process failed afterwards (test failures, or a
            # report at exit such as leaks).
            if any(part.results.get(t, ("",))[0] == "FAILED" for t in part.results):
                if not any(REPORT_START.match(l) for l in lines):
                    return
            with print_lock:
                outcome.stopped.append((None, "exit status %d after the last test (%s)" % (rc, log_path),
                                        excerpt(lines)))
            return
        if timed_out:
            reason = "ran past %d s" % timeout
        elif rc < 0:
            reason = "ended the process (%s)" % signal.Signals(-rc).name
        else:
            reason = "ended the process (exit status %d)" % rc
        with print_lock:
            outcome.stopped.append((current, "%s (%s)" % (reason, log_path), excerpt(lines)))
            if current is not None:
                outcome.results[current] = ("CRASHED", 0, None)
        if current is None or current not in mine:
            return
        rest = [t for t in mine[mine.index(current) + 1:] if t not in outcome.results]
        if not rest:
            return
        mine = rest
        # The rest runs by name, without the sharding variables.
        env = dict(base_env, GTEST_FILTER=":".join(rest))
        env.pop("GTEST_TOTAL_SHARDS", None)
        env.pop("GTEST_SHARD_INDEX", None)
        attempt += 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("binary")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--shards-per-job", type=int, default=4)
    parser.add_argument("--timeout", type=int, default=1800, help="seconds per process")
    parser.add_argument("--filter", default=None, help="a --gtest_filter pattern")
    parser.add_argument("--logs", default=None)
    parser.add_argument("--slowest", type=int, default=10, help="how many of the slowest tests to list")
    parser.add_argument("--slow-limit", type=float, default=None,
                        help="seconds: a test that took longer and waited fails the run")
    parser.add_argument("--load-factor", type=float, default=0.0,
                        help="busy workers per core running beside the suite (for --slow-limit)")
    parser.add_argument("--summary-file", default=None,
                        help="write 'passed failed skipped' there: every test that neither passed nor"
                             " skipped counts as failed")
    parser.add_argument("--own-display", action="store_true",
                        help="give every process a virtual display of its own")
    args = parser.parse_args()
    global OWN_DISPLAY
    OWN_DISPLAY = args.own_display

    binary = os.path.abspath(args.binary)
    logs = args.logs or os.path.join(os.path.dirname(binary), "test-logs")
    os.makedirs(logs, exist_ok=True)
    for name in os.listdir(logs):
        if name.startswith("shard-") and name.endswith(".log"):
            os.remove(os.path.join(logs, name))

    env = dict(os.environ)
    for key in ("GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_FILTER"):
        env.pop(key, None)
    if args.filter:
        env["GTEST_FILTER"] = args.filter

    start = time.time()
    tests = list_tests(binary, env)
    if not tests:
        say("no tests match")
        return 1
    total = max(1, min(len(tests), args.jobs * args.shards_per_job))
    say("%d tests in %d shards, %d at a time; logs in %s" % (len(tests), total, args.jobs, logs))

    outcome = Outcome()
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for f in [pool.submit(run_shard, binary, env, tests, i, total, args.timeout, logs, outcome)
                  for i in range(total)]:
            f.result()

    failed = sorted(t for t, (status, _, _) in outcome.results.items() if status == "FAILED")
    crashed = [s for s in outcome.stopped]
    missing = [t for t in tests if t not in outcome.results]
    passed = sum(1 for status, _, _ in outcome.results.values() if status == "OK")
    skipped = sorted(t for t, (status, _, _) in outcome.results.items() if status == "SKIPPED")

    for test in failed:
        say("\n---- FAILED %s" % test)
        say("\n".join(outcome.failure_text.get(test, [])))
    for test, reason, lines in crashed:
        say("\n---- %s %s" % (test or "the process", reason))
        say("\n".join(lines))

    slowest = sorted(((ms, t, processor) for t, (_, ms, processor) in outcome.results.items()),
                     reverse=True)[:args.slowest]
    say("\nslowest tests (wall time, processor time):")
    for ms, t, processor in slowest:
        say("  %9s %9s  %s" % (seconds(ms), seconds(processor), t))

    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    say("\n%d of %d tests passed, %d skipped, in %.0f s (processor time %.0f s)"
        % (passed, len(tests), len(skipped), time.time() - start, usage.ru_utime + usage.ru_stime))
    for test in skipped:
        say("SKIPPED  %s" % test)
    for test in failed:
        say("FAILED   %s" % test)
    for test, reason, _ in crashed:
        say("STOPPED  %s: %s" % (test or "after the last test", reason))
    too_slow = []
    if args.slow_limit is not None:
        too_slow, working = judge_slow(outcome.results, args.slow_limit, args.load_factor)
        for test in too_slow:
            _, ms, processor = outcome.results[test]
            if processor is None:
                say("SLOW     %s (%s, no processor time written, over %g s)" % (test, seconds(ms), args.slow_limit))
            else:
                say("SLOW     %s (%s, processor %s, under %s: it waited, over %g s)"
                    % (test, seconds(ms), seconds(processor), seconds(ms / (args.load_factor + 1.0) / 2.0),
                       args.slow_limit))
        for test in working:
            _, ms, processor = outcome.results[test]
            say("slow     %s (%s, processor %s, at least %s: it worked, not counted)"
                % (test, seconds(ms), seconds(processor), seconds(ms / (args.load_factor + 1.0) / 2.0)))
    if missing:
        say("%d tests did not run (their shard stopped): %s%s"
            % (len(missing), ", ".join(missing[:10]), " ..." if len(missing) > 10 else ""))
    if args.summary_file:
        with open(args.summary_file, "w") as out:
            out.write("%d %d %d\n" % (passed, len(tests) - passed - len(skipped), len(skipped)))
    return 0 if not failed and not crashed and not missing and not too_slow else 1


if __name__ == "__main__":
    sys.exit(main())
