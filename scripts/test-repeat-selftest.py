#!/usr/bin/env python3
"""The repeat step's own test (scripts/test-repeat.py), in seconds.

    python3 scripts/test-repeat-selftest.py [--step PATH]

A stand-in for the test binary (a script printing GoogleTest's lines, obeying
--gtest_filter, --gtest_repeat and --gtest_shuffle as the step uses them) runs through
the whole step in a table of cases, with tiny estimates, a short time-out margin and
hangs that sleep for ever: each row asserts the step's exit status and its closing
line. Then the step's selection (which tests a change touches) over a fixture. The
test command runs this before the suite; the exit status is 0 only when every case
passed. `--step` runs the table against another version of the step.
"""

import argparse
import importlib.util
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))

# The stand-in: STANDIN_PLAN holds {"tests": {name: behaviour}, "after": what it does
# after its last test}. A behaviour is "pass", "skip", "slow" (0.6 s a run), or "fail",
# "crash" or "hang" in the second run; "after" is "exit", "hang" or "exit 3".
STANDIN = r'''
import json, os, random, signal, sys, time
plan = json.loads(os.environ["STANDIN_PLAN"])
parent = os.getppid()
def hang():
    # For ever, as far as the step can tell; gone with the step should it die first.
    while os.getppid() == parent:
        time.sleep(0.2)
    sys.exit(9)
args = dict(a.split("=", 1) if "=" in a else (a, "") for a in sys.argv[1:])
names = list(plan["tests"])
if "--gtest_list_tests" in args:
    for suite in dict.fromkeys(n.split(".")[0] for n in names):
        print(suite + ".")
        for n in names:
            if n.startswith(suite + "."):
                print("  " + n.split(".", 1)[1])
    sys.exit(0)
if "--gtest_filter" in args:
    wanted = args["--gtest_filter"].split(":")
    names = [n for n in names if n in wanted]
repeat = int(args.get("--gtest_repeat", "1"))
seed = random.randint(1, 99999)
for run in range(1, repeat + 1):
    if repeat != 1:
        print("\nRepeating all tests (iteration %d) . . .\n" % run)
    order = list(names)
    if "--gtest_shuffle" in args:
        print("Note: Randomizing tests' orders with a seed of %d ." % seed)
        random.Random(seed).shuffle(order)
        seed = seed % 99999 + 1
    print("[==========] Running %d tests from 1 test suite." % len(order), flush=True)
    for n in order:
        does = plan["tests"][n]
        print("[ RUN      ] " + n, flush=True)
        if does == "skip":
            print("[  SKIPPED ] %s (0 ms)" % n)
            continue
        if run == 2 and does == "crash":
            os.kill(os.getpid(), signal.SIGSEGV)
        if run == 2 and does == "hang":
            hang()
        if run == 2 and does == "fail":
            print("StandIn.cpp:12: Failure\nExpected equality of these values")
            print("[  FAILED  ] %s (1 ms) [processor 1 ms]" % n, flush=True)
        elif does == "slow":
            time.sleep(0.6)
            print("[       OK ] %s (600 ms) [processor 1 ms]" % n, flush=True)
        else:
            print("[       OK ] %s (1 ms) [processor 1 ms]" % n, flush=True)
    print("[==========] %d tests from 1 test suite ran. (3 ms total)" % len(order), flush=True)
if plan["after"] == "hang":
    hang()
sys.exit(int(plan["after"].split()[1]) if plan["after"].startswith("exit ") else 0)
'''

# Knobs that make a row take seconds: estimates of a few ms, a time-out of a few
# seconds, three runs.
KNOBS = ["--repeat", "3", "--factors", "1,1", "--timeout-multiple", "2", "--timeout-margin", "3",
         "--batch-seconds", "1", "--budget", "60"]

PASS, SKIP = "[       OK ] %s (10 ms)", "[  SKIPPED ] %s (0 ms)"

# what, the stand-in's tests, what it does after its last test, the test command's
# result lines, extra options, the exit status, the closing line (a pattern)
CASES = [
    ("all pass", {"A.One": "pass", "A.Two": "pass"}, "exit", [PASS % "A.One", PASS % "A.Two"], [], 0,
     r"passed: 2 of 2 candidates repeated 3 times in both conditions \(1 batches, 12 runs passed\); 0 left out"),
    ("one fails", {"A.One": "fail", "A.Two": "pass"}, "exit", [PASS % "A.One", PASS % "A.Two"], [], 1,
     r"FAILED: A\.One failed \(condition a, run 2, seed \d+\); 0 of 2 candidates repeated"),
    ("one crashes", {"A.One": "crash", "A.Two": "pass"}, "exit", [PASS % "A.One", PASS % "A.Two"], [], 1,
     r"FAILED: crashed in A\.One \(condition a, run 2: ended by SIGSEGV\); 0 of 2"),
    ("one hangs inside a test", {"A.One": "hang"}, "exit", [PASS % "A.One"], [], 1,
     r"FAILED: hung in A\.One \(condition a, run 2; time-out \d+ s\); 0 of 1"),
    ("hangs after its last test", {"A.One": "pass"}, "hang", [PASS % "A.One"], [], 1,
     r"FAILED: hung after its last test \(condition a: A\.One; time-out \d+ s\); 0 of 1"),
    ("exits non-zero after its last test", {"A.One": "pass"}, "exit 3", [PASS % "A.One"], [], 1,
     r"FAILED: exit status 3 after its last test \(condition a: A\.One\); 0 of 1"),
    ("every run skipped, as in the test command's run", {"A.One": "skip"}, "exit", [SKIP % "A.One"], [], 0,
     r"passed: 1 of 1 candidates repeated 3 times in both conditions \(1 batches, 0 runs passed, "
     r"6 runs skipped: A\.One 6 \(skipped in the test command's run too\)\); 0 left out"),
    ("every run skipped, though it ran in the test command's run", {"A.One": "skip"}, "exit", [PASS % "A.One"],
     [], 1, r"FAILED: A\.One skipped here but ran in the test command's run; 1 of 1 candidates repeated 3 times"
     r" in both conditions \(1 batches, 0 runs passed, 6 runs skipped: A\.One 6 \(it ran in the test command's"
     r" run\)\)"),
    # The second test's time-outs (2 x 300 s x 3 runs, plus 3 s, in each condition) do
    # not fit the budget: it hangs if started.
    ("a batch that would end past the deadline is not started", {"A.One": "pass", "A.Long": "hang"}, "exit",
     [PASS % "A.One", "[       OK ] A.Long (300000 ms)"], ["--budget", "1000"], 0,
     r"passed: 1 of 2 candidates repeated 3 times in both conditions \(1 batches, 6 runs passed\); 1 left out"),
    # A test that took a second in the test command's run and a millisecond here, then one
    # that takes 0.6 s a run as it did there: the first batch must not shrink the second's
    # time-out (2 x 1.8 s + 1 s) below the 1.8 s its three runs take.
    ("a quick batch does not shorten the next one's time-out",
     {"A.Quick": "pass", "A.Slow": "slow"}, "exit",
     ["[       OK ] A.Quick (1000 ms)", "[       OK ] A.Slow (600 ms)"], ["--timeout-margin", "1"], 0,
     r"passed: 2 of 2 candidates repeated 3 times in both conditions \(2 batches, 12 runs passed\)"),
]


def run_case(step, case):
    what, tests, after, suite_lines, extra, status, pattern = case
    with tempfile.TemporaryDirectory() as folder:
        binary = os.path.join(folder, "standin_tests")
        with open(binary, "w") as f:
            f.write("#!%s\n%s" % (sys.executable, STANDIN))
        os.chmod(binary, 0o755)
        os.makedirs(os.path.join(folder, "test-logs"))
        with open(os.path.join(folder, "test-logs", "shard-0.log"), "w") as f:
            f.write("\n".join(suite_lines) + "\n")
        env = dict(os.environ, STANDIN_PLAN=json.dumps({"tests": tests, "after": after}))
        began = time.monotonic()
        proc = subprocess.Popen([sys.executable, step, binary, "--tests", ",".join(tests)] + KNOBS + extra,
                                env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        try:
            output = proc.communicate(timeout=60)[0].decode("utf-8", "replace")
        except subprocess.TimeoutExpired:
            # An interrupt lets the step end its display and workers; its stand-in
            # follows it.
            proc.send_signal(signal.SIGINT)
            try:
                output = proc.communicate(timeout=10)[0].decode("utf-8", "replace")
            except subprocess.TimeoutExpired:
                proc.kill()
                output = proc.communicate()[0].decode("utf-8", "replace")
            return what, ["the step ran past 60 s"], "(none)", output, time.monotonic() - began
        lines = [l for l in output.splitlines() if l.startswith("test-repeat: ")]
        last = lines[-1] if lines else "(no closing line)"
        problems = []
        if proc.returncode != status:
            problems.append("exit status %d, not %d" % (proc.returncode, status))
        if not re.search(pattern, last):
            problems.append("closing line does not match %r" % pattern)
        if what.startswith("a batch that would end") and os.path.exists(os.path.join(folder, "test-repeat-left-out.txt")):
            with open(os.path.join(folder, "test-repeat-left-out.txt")) as f:
                if "leave A.Long: no time left" not in f.read():
                    problems.append("A.Long is not named as left out for its time")
        return what, problems, last, output, time.monotonic() - began


def check_selection(step):
    """The three tiers of the selection and the namespaces left out, over a fixture."""
    found = importlib.util.spec_from_file_location("test_repeat", step)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    problems = []
    changed, binary = module.parse_diff("\n".join([
        "diff --git a/tests/a/ATest.cpp b/tests/a/ATest.cpp", "--- a/tests/a/ATest.cpp", "+++ b/tests/a/ATest.cpp",
        "@@ -10,2 +10,3 @@ TEST (A, One)", "@@ -40 +41 @@", "@@ -60,4 +61,0 @@",
        "diff --git a/tests/old/GoneTest.cpp b/tests/old/GoneTest.cpp", "--- a/tests/old/GoneTest.cpp",
        "+++ /dev/null", "@@ -1,30 +0,0 @@",
        "diff --git a/tests/data/pic.png b/tests/data/pic.png",
        "Binary files a/tests/data/pic.png and b/tests/data/pic.png differ"]))
    if changed != {"tests/a/ATest.cpp": {10, 11, 12, 41, 61, 62}, "tests/data/pic.png": set()} \
            or binary != {"tests/data/pic.png"}:
        problems.append("the diff reads as %r, %r" % (changed, binary))
    tests = [("A.First", "tests/a/ATest.cpp", 10), ("A.Second", "tests/a/ATest.cpp", 30),
             ("Inst/P.Case/0", "tests/a/ATest.cpp", 50), ("Inst/P.Case/1", "tests/a/ATest.cpp", 50),
             ("ConsoleNoGateway.Link", "tests/a/ATest.cpp", 70), ("B.Other", "tests/b/BTest.cpp", 5)]
    # Line 55 lies in the parameterised test (both its instances first), line 3 before
    # every test: the file's other tests follow; the namespace test is left out.
    kept, excluded = module.select_candidates(tests, {"tests/a/ATest.cpp": {3, 55}}, set())
    got = [(name, tier) for name, tier, _ in kept]
    want = [("Inst/P.Case/0", 1), ("Inst/P.Case/1", 1), ("A.First", 2), ("A.Second", 2)]
    if got != want or [n for n, _ in excluded] != ["ConsoleNoGateway.Link"]:
        problems.append("selection %r, left out %r" % (got, excluded))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--step", default=os.path.join(HERE, "test-repeat.py"))
    args = parser.parse_args()
    began, failed = time.monotonic(), 0
    with ThreadPoolExecutor(max_workers=3) as pool:
        for what, problems, last, output, took in pool.map(lambda c: run_case(args.step, c), CASES):
            print("%s  %s (%.1f s)" % ("ok    " if not problems else "FAILED", what, took))
            if problems:
                failed += 1
                print("    %s\n    closing line: %s\n    output:\n%s" % ("; ".join(problems), last,
                                                                     "\n".join("      " + l for l in output.splitlines())))
    problems = check_selection(args.step)
    print("%s  the selection of a change's tests" % ("ok    " if not problems else "FAILED"))
    for problem in problems:
        print("    " + problem)
    failed += bool(problems)
    print("test-repeat-selftest: %d of %d cases passed in %.0f s" % (len(CASES) + 1 - failed, len(CASES) + 1,
                                                                    time.monotonic() - began))
    return 0 if not failed else 1


if __name__ == "__main__":
    sys.exit(main())
